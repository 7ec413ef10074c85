// The decisions taken inside a node: how far to extend or reduce a move,
// which moves are futile, and the history, killer and counter-move memory
// that move ordering reads.
#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

int32_t check_extension = 3;
int32_t one_rep_extension = 4;
int32_t threat_extension = 4;
int32_t passed_pawn_extension = 3;

int32_t check_extensions_done = 0;
int32_t one_rep_extensions_done = 0;
int32_t threat_extensions_done = 0;
int32_t passed_pawn_extensions_done = 0;

uint32_t history_table[2][4096];
uint32_t history_counter = 1;
MOVE killer_move[MAX_PLY][2];
MOVE counter_move[2][4096];

// The block above `block` holds the move that led to it; the root child's
// parent is the caller's bottom block, whose move is 0.
static inline MOVE previous_move(const SEARCH_BLOCK* block) { return (block - 1)->move; }

int32_t extend(SEARCH_BLOCK* block) {
    int32_t e = 0;
    if (in_check()) {
        check_extensions_done++;
        e = check_extension;
    }
    // The list holds only the generated evasions, so an evasion played as hash
    // or threat move (before generation) never counts as the single reply.
    if (block->checkers && block->last_move - block->first_move == 1) {
        one_rep_extensions_done++;
        e += one_rep_extension;
    }
    if (block->threat) {
        threat_extensions_done++;
        e += threat_extension;
    }
    const int to = move_to(block->move);
    if (board.piece[to] == PAWN && (to >> 3) == (board.side_ntm == WHITE ? 6 : 1)) {
        passed_pawn_extensions_done++;
        e += passed_pawn_extension;
    }
    return e < 4 ? e : 4;
}

int should_reduce(SEARCH_BLOCK* block, MOVE) {
    return block->moves > 2 && block->extension == 0 && block->depth > 7;
}

int32_t null_reduction() { return 12; }

int move_is_futile(SEARCH_BLOCK* block, MOVE move) {
    if (block->moves <= 0 || block->depth + block->extension > 4) return 0;
    return material_balance() + piece_value[board.piece[move_to(move)]] + 100 < block->alpha;
}

int moves_are_connected(MOVE first, MOVE second) {
    if (first == 0 || second == 0) return 0;
    const int first_from = move_from(first), first_to = move_to(first);
    const int second_from = move_from(second), second_to = move_to(second);
    if (second_from == first_to || second_to == first_from) return 1;
    return (mask_bb[first_from] & in_between_bb[second_from][second_to]) != 0;
}

void heuristic(MOVE move, SEARCH_BLOCK* block) {
    const int side = board.side_tm;
    uint32_t h = history_table[side][move & 0xfff] + uint32_t(block->depth * block->depth);
    history_table[side][move & 0xfff] = h;
    uint32_t c = h > history_counter ? h : history_counter;
    if (c > 65536) {
        for (auto& row : history_table)
            for (auto& entry : row) entry >>= 6;
        c >>= 6;
    }
    history_counter = c;
    if (board.piece[move_to(move)] == EMPTY) {
        killer_move[block->ply][1] = bare_move(move);
        counter_move[side][previous_move(block) & 0xfff] = bare_move(move);
    }
}

void heuristic_pv(MOVE move, SEARCH_BLOCK* block) {
    if (board.piece[move_to(move)] == EMPTY) killer_move[block->ply][0] = bare_move(move);
}
