// Move ordering: hands the search a node's moves one at a time, best first,
// generating lazily so that a node cut off by its hash or threat move never
// pays for move generation.
#include "board/board.h"
#include "search/search.h"

constexpr uint32_t SCORE_MASK = 0x1ffff;

constexpr int32_t SEVENTH_RANK_PAWN_BONUS = 500;

static inline MOVE with_score(MOVE m, int32_t score) {
    // A score below 0 (only an illegal king move can lose that much) sorts last
    // instead of wrapping to the top of the 17-bit field.
    if (score < 0) score = 0;
    if (score > int32_t(SCORE_MASK)) score = int32_t(SCORE_MASK);
    return bare_move(m) | MOVE(score) << SCORE_SHIFT;
}

static inline void remove_entry(SEARCH_BLOCK* block, MOVE* entry) { *entry = *--block->last_move; }

// Scores one entry; attacked, when given, holds every square the side not to
// move attacks, which spares most exchange evaluations of a full list.
static int score_entry(SEARCH_BLOCK* block, MOVE* entry, const BITBOARD* attacked) {
    const MOVE m = bare_move(*entry);
    const int side = board.side_tm;
    if (block->ply > 0 && m == counter_move[side][(block - 1)->move & 0xfff]) {
        *entry = with_score(m, ORDER_COUNTER_MOVE);
        return 0;
    }
    if (m == killer_move[block->ply][0]) {
        *entry = with_score(m, ORDER_KILLER_1);
        return 0;
    }
    if (m == killer_move[block->ply][1]) {
        *entry = with_score(m, ORDER_KILLER_2);
        return 0;
    }
    const int from = move_from(m), to = move_to(m);
    const int s = attacked ? see_mapped(to, from, *attacked) : see(to, from);
    int32_t score;
    if (board.piece[to] == EMPTY) score = ORDER_QUIET + s;
    else if (s > 0) score = ORDER_WINNING_CAPTURE + s;
    else if (s == 0) score = ORDER_EVEN_CAPTURE;
    else score = ORDER_LOSING_CAPTURE + s;
    score += int32_t(uint64_t(history_table[side][m & 0xfff]) * HISTORY_SHARE / history_counter);
    if (board.piece[from] == PAWN && (to >> 3) == (side == WHITE ? 6 : 1) && s >= 0)
        score += SEVENTH_RANK_PAWN_BONUS;
    *entry = with_score(m, score);
    return s;
}

int score_move(SEARCH_BLOCK* block, MOVE* entry) { return score_entry(block, entry, nullptr); }

void score_moves(SEARCH_BLOCK* block) {
    if (block->checkers) block->last_move = generate_evasions(block->first_move, block->checkers);
    else block->last_move = generate_moves(block->first_move);
    const MOVE hash_move = bare_move(block->hash_move);
    const MOVE threat_move = bare_move(board.threat_move[block->ply]);
    const BITBOARD attacked = attacked_squares(board.side_ntm);
    MOVE* entry = block->first_move;
    while (entry < block->last_move) {
        const MOVE m = bare_move(*entry);
        if (m == hash_move || m == threat_move) {
            remove_entry(block, entry);
            continue;
        }
        score_entry(block, entry, &attacked);
        entry++;
    }
    block->next_move = block->first_move;
}

// The quiescence filter: exchanges that lose material, or that cannot lift
// the stand-pat score near alpha, are dropped.
static void filter_moves(SEARCH_BLOCK* block, MOVE hash_move) {
    MOVE* entry = block->first_move;
    while (entry < block->last_move) {
        const MOVE m = bare_move(*entry);
        if (hash_move != 0 && m == hash_move) {
            *entry = m | SCORE_MASK << SCORE_SHIFT;
            entry++;
            continue;
        }
        const int s = see(move_to(m), move_from(m));
        if (s < 0 || s + block->best_score + 100 < block->alpha) {
            remove_entry(block, entry);
            continue;
        }
        *entry = with_score(m, s);
        entry++;
    }
    block->next_move = block->first_move;
}

void score_caps(SEARCH_BLOCK* block) {
    block->last_move = generate_captures(block->first_move);
    filter_moves(block, bare_move(block->hash_move));
}

void score_checks(SEARCH_BLOCK* block) {
    block->last_move = generate_checks(block->first_move);
    filter_moves(block, 0);
}

static MOVE pick_move(SEARCH_BLOCK* block) {
    MOVE* next = block->next_move;
    if (next >= block->last_move) return 0;
    MOVE* best = next;
    for (MOVE* entry = next + 1; entry < block->last_move; entry++)
        if ((*entry >> SCORE_SHIFT) > (*best >> SCORE_SHIFT)) best = entry;
    const MOVE m = *best;
    *best = *next;
    *next = m;
    block->next_move = next + 1;
    return m;
}

MOVE select_move(SEARCH_BLOCK* block) {
    MOVE m;
    switch (block->select_state) {
    case SELECT_HASH_MOVE:
        block->select_state = SELECT_THREAT_MOVE;
        m = with_score(block->hash_move, ORDER_HASH_MOVE);
        if (move_is_valid(m)) return m;
        [[fallthrough]];
    case SELECT_THREAT_MOVE:
        block->select_state = SELECT_GENERATE;
        // A threat move that is also the hash move has been searched already.
        m = with_score(board.threat_move[block->ply], ORDER_THREAT_MOVE);
        if (bare_move(m) != bare_move(block->hash_move) && move_is_valid(m)) return m;
        [[fallthrough]];
    case SELECT_GENERATE:
        block->select_state = SELECT_PICK;
        score_moves(block);
        break;
    case SELECT_CAPTURES:
        block->select_state = SELECT_PICK;
        score_caps(block);
        break;
    case SELECT_CHECKS:
        block->select_state = SELECT_PICK;
        score_checks(block);
        break;
    default:
        break;
    }
    return pick_move(block);
}
