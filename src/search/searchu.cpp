// The decisions taken inside a node: how far to extend or reduce a move,
// which moves are futile, and the history, killer and counter-move memory
// that move ordering reads.
//
// A node's decisions, in the order the machine takes them (the constants are
// in search.h, depths in quarter plies), and what each has been measured to
// be worth in games. Games are at 10 s + 0.1 s, one core an engine, balanced
// openings (bench/data/openings.pgn) with both colours, against the search
// without the step; score with Elo and its 95% interval:
//   static null move     off the PV, not in check, at most 3 plies left: the
//                        node returns its static score when that beats beta
//                        by 100 centipawns a ply left.
//   null move            off the PV, not in check, the static score at least
//                        beta, a piece besides king and pawns: a search
//                        NULL_REDUCTION (3 plies) + a quarter of the plies
//                        left + a ply per 200 cp above beta (3 at most) and a
//                        ply shallower, a zero window at beta; a fail high
//                        ends the node (a mate in it counts as beta), being
//                        mated in it extends every move (`threat`); a
//                        refutation connected to the reduced move that led
//                        here fails the node high at once, so that move is
//                        searched again unreduced.
//                        These two and late-move pruning, one step: 400
//                        games 56.5%, +45 [+18, +74].
//   internal deepening   no hash move at a PV node, IID_MIN_DEPTH (1 ply) or
//                        more left: a search IID_REDUCTION (2 plies)
//                        shallower gives the move to try first; a cut node
//                        without one is searched a ply shallower instead
//                        from IIR_MIN_DEPTH (4 plies) on.
//                        The cut-node reduction: see the aspiration window.
//   futility             a move after the first at a node with at most
//                        FUTILITY_DEPTH (1 ply) left (2 after a reduced
//                        move, however far reduced) is not searched when its
//                        capture cannot bring the material within
//                        FUTILITY_MARGIN (100) of alpha.              not measured
//                        Futility to 4 plies by the static score, with
//                        pruning of moves the exchange says lose and an
//                        "improving" signal, was tried and not kept: 341
//                        games 52.5%, +17 [-12, +47].
//   late-move pruning    off the PV, not in check, at most 3 plies left, a
//                        move searched and not all mated: a quiet move that
//                        gives no check and was not picked early (hash,
//                        threat, killers, counter move) is not searched once
//                        3 + plies^2 moves have been made.
//                        With the static null move (above).
//   extensions           check 3 (unless the exchange says it loses
//                        material), the only reply to check 4, a mate threat 4,
//                        a pawn to the seventh rank 3; MAX_EXTENSION (1 ply)
//                        at most.                                     not measured
//                        No extension of losing checks: see the aspiration
//                        window.
//   late-move reduction  from the LMR_FIRST_MOVE-th (3rd) move, unextended,
//                        LMR_MIN_DEPTH (2 plies) or more left: a quiet move
//                        about 0.75 + ln(plies) ln(number) / 2.25 plies
//                        shallower, a ply less for killers, the counter move
//                        and at PV nodes, by history from half a ply more to
//                        a ply and a half less; a capture that loses or
//                        evens material LMR_REDUCTION (1 ply), one that wins
//                        none; always a ply left, again at full depth if it
//                        beats alpha.
//                        400 games 53.9%, +27 [-0, +55].
// At the root (searchroot.cpp):
//   aspiration window    from the fifth iteration the first root move is
//                        searched within 25 cp of the last score, widened
//                        on the failing side, twice as far each time.
//                        With the cut-node reduction and no extension of
//                        losing checks, one step kept as a time saver (a
//                        third fewer nodes to the same depth, not worse in
//                        games): 443 games 51.9%, +13 [-13, +39].
#include <array>
#include <cmath>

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

// The move just made loses material by exchange, as its ordering score says:
// a capture scored below an even one, a quiet move below the quiet band
// (whose history share is smaller than any loss). Moves picked before the
// list was scored (hash and threat moves) and killers count as sound.
static int loses_by_exchange(MOVE move) {
    const int32_t score = order_score(move);
    if ((board.game_entry - 1)->captured != EMPTY) return score < ORDER_EVEN_CAPTURE;
    return score < ORDER_QUIET;
}

int32_t extend(SEARCH_BLOCK* block) {
    int32_t e = 0;
    // A check that gives material away is searched as any other move.
    if (in_check() && !loses_by_exchange(block->move)) {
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
    return e < MAX_EXTENSION ? e : MAX_EXTENSION;
}

// Late-move reductions of quiet moves, in quarter plies, by the plies left
// and the move's number at the node: about 0.75 + ln(plies) ln(number) / 2.25
// plies, so the reduction grows slowly with both.
static const auto late_move_reductions = [] {
    std::array<std::array<uint8_t, 64>, 64> table{};
    for (int plies = 1; plies < 64; plies++)
        for (int number = 1; number < 64; number++)
            table[plies][number] =
                uint8_t(std::lround(PLY * (0.75 + std::log(plies) * std::log(number) / 2.25)));
    return table;
}();

int32_t reduction(SEARCH_BLOCK* block, MOVE move) {
    if (block->moves < LMR_FIRST_MOVE || block->extension != 0 || block->depth < LMR_MIN_DEPTH) return 0;
    const int32_t score = order_score(move);
    const int quiet = (board.game_entry - 1)->captured == EMPTY && move_promote(move) == 0;
    int32_t r;
    if (!quiet) {
        // A capture the exchange says wins material is searched in full;
        // the others lose a ply, as every late move once did.
        if (score >= ORDER_WINNING_CAPTURE || move_promote(move)) return 0;
        r = LMR_REDUCTION;
    } else {
        const int plies = block->depth / PLY < 63 ? block->depth / PLY : 63;
        const int number = block->moves < 63 ? block->moves : 63;
        r = late_move_reductions[plies][number];
        // Killers, the counter move and the hash and threat moves were
        // picked first for a reason; so was the principal variation.
        if (score >= ORDER_KILLER_2) r -= PLY;
        if (block->node_type == NODE_PV) r -= PLY;
        // History in 0..64 of the best: a well-tried move loses up to a
        // ply and a half less, one never tried half a ply more.
        const int32_t history =
            int32_t(uint64_t(history_table[board.side_ntm][move & 0xfff]) * HISTORY_SHARE / history_counter);
        r += (16 - history) / 8;
    }
    // The reduced search keeps at least one ply.
    if (r > block->depth - LMR_MIN_DEPTH) r = block->depth - LMR_MIN_DEPTH;
    return r > 0 ? r : 0;
}

// No margin or bound is taken from a mate score.
static inline int is_mate_bound(int32_t v) { return v > MATE_BOUND || v < -MATE_BOUND; }

int static_null_move(SEARCH_BLOCK* block) {
    if (block->node_type == NODE_PV || block->checkers || block->depth > 3 * PLY || is_mate_bound(block->beta))
        return 0;
    // 100 centipawns a ply left.
    return block->static_score - 25 * block->depth >= block->beta;
}

int null_move_allowed(SEARCH_BLOCK* block) {
    return block->node_type != NODE_PV && !block->checkers && block->static_score >= block->beta &&
           !is_mate_bound(block->beta) &&
           // A piece besides the king (piece_count counts it): a position
           // where passing would be the best move (zugzwang) is then rare.
           board.piece_count[board.side_tm] > 1;
}

// Three plies, a quarter more for every ply left, and up to three more the
// further the static score stands above beta (one per 200 centipawns).
int32_t null_reduction(SEARCH_BLOCK* block) {
    int32_t above = (block->static_score - block->beta) / 50;
    if (above > 3 * PLY) above = 3 * PLY;
    return NULL_REDUCTION + block->depth / 4 + above;
}

int move_is_late(SEARCH_BLOCK* block, MOVE move) {
    if (block->node_type == NODE_PV || block->checkers || block->depth > 3 * PLY) return 0;
    if (block->best_score <= -MATE_BOUND) return 0;
    const int plies = block->depth / PLY > 0 ? block->depth / PLY : 1;
    if (block->moves <= 3 + plies * plies) return 0;
    // Only quiet moves that give no check and were not picked early.
    if (order_score(move) >= ORDER_KILLER_2) return 0;
    return (board.game_entry - 1)->captured == EMPTY && move_promote(move) == 0 && !in_check();
}

// block->extension still holds the extension of the node's previous move.
int move_is_futile(SEARCH_BLOCK* block, MOVE move) {
    // The previous move's reduction widens the test by one ply at most,
    // however far that move was reduced.
    const int32_t previous = block->extension > -PLY ? block->extension : -PLY;
    if (block->moves <= 0 || block->depth + previous > FUTILITY_DEPTH) return 0;
    return material_balance() + piece_value[board.piece[move_to(move)]] + FUTILITY_MARGIN < block->alpha;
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
