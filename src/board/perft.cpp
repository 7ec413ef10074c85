// Perft: the number of legal move sequences of a given length, counted by
// walking the whole tree with the generators and make/unmake, to check them
// against known totals.
#include "board/board.h"

// Own pieces standing alone between the own king and an enemy slider.
static BITBOARD pinned_pieces(int tm) {
    int k = board.king_square[tm];
    BITBOARD enemy = board.color_bb[tm ^ 1], occ = board.occupied_bb;
    BITBOARD queens = board.piece_bb[QUEEN];
    BITBOARD snipers = ((rook_attacks(k, 0) & (board.piece_bb[ROOK] | queens))
                      | (bishop_attacks(k, 0) & (board.piece_bb[BISHOP] | queens))) & enemy;
    BITBOARD pinned = 0;
    for (; snipers; snipers &= snipers - 1) {
        BITBOARD between = in_between_bb[k][first_square(snipers)] & occ;
        if (between && !(between & (between - 1))) pinned |= between;
    }
    return pinned & board.color_bb[tm];
}

// The last ply is counted without making its moves: out of check, a move of a
// piece that is neither the king nor pinned, and not an en-passant capture,
// cannot expose the own king; the others go through is_legal, which answers
// as make_move would. Interior plies are made and taken back.
static uint64_t count_leaves(MOVE* list, MOVE* end, BITBOARD checkers) {
    int tm = board.side_tm;
    uint64_t count = 0;
    if (checkers || !(board.piece_bb[KING] & board.color_bb[tm])) {
        for (MOVE* m = list; m < end; m++) count += is_legal(*m);
        return count;
    }
    BITBOARD careful = pinned_pieces(tm) | (board.piece_bb[KING] & board.color_bb[tm]);
    if (board.ep_square != NO_SQUARE) careful |= board.piece_bb[PAWN] & board.color_bb[tm];
    for (MOVE* m = list; m < end; m++) {
        if (mask_bb[move_from(*m)] & careful) count += is_legal(*m);
        else count++;
    }
    return count;
}

uint64_t perft(int depth, MOVE* list) {
    BITBOARD checkers = check_squares();
    MOVE* end = checkers ? generate_evasions(list, checkers) : generate_moves(list);
    if (depth <= 1) return count_leaves(list, end, checkers);
    uint64_t count = 0;
    for (MOVE* m = list; m < end; m++) {
        if (!make_move(*m)) continue;
        count += perft(depth - 1, end);
        unmake_move();
    }
    return count;
}
