// Static exchange evaluation: the material balance of a capture sequence on
// one square, each side taking with its least valuable attacker and free to
// stop when going on would lose. The board is only read.
#include "board/board.h"
#include "eval/eval.h"

// Every capture removes a piece from the occupancy, so a square can see at
// most 63 captures after the first move; the list holds them all and the loop
// still stops if it were ever full.
constexpr int SWAP_LIST_SIZE = 66;

static inline BITBOARD sliders_seeing(int to, BITBOARD occ) {
    BITBOARD queens = board.piece_bb[QUEEN];
    return (bishop_attacks(to, occ) & (board.piece_bb[BISHOP] | queens))
         | (rook_attacks(to, occ) & (board.piece_bb[ROOK] | queens));
}

int see(int to, int from) {
    int gain[SWAP_LIST_SIZE];
    int mover = board.piece[from];
    int on_square;
    int to_rank = to >> 3;
    if (mover == PAWN && (to_rank == 0 || to_rank == 7)) {
        on_square = piece_value[QUEEN] - piece_value[PAWN];
        gain[0] = piece_value[board.piece[to]] + on_square;
    } else {
        gain[0] = piece_value[board.piece[to]];
        on_square = piece_value[mover];
    }
    int n = 1;

    BITBOARD occ = board.occupied_bb & ~mask_bb[from];
    BITBOARD s = sliders_seeing(to, occ);
    BITBOARD attackers[2], seen[2];
    for (int c = WHITE; c <= BLACK; c++) {
        attackers[c] = attack_squares(to, c) | (s & board.color_bb[c]);
        seen[c] = attackers[c];
    }
    attackers[board.side_tm] &= ~mask_bb[from];
    int side = board.side_ntm;

    while (attackers[side] && n < SWAP_LIST_SIZE) {
        int code = PAWN;
        while (!(attackers[side] & board.piece_bb[code])) code++;
        BITBOARD q = attackers[side] & board.piece_bb[code];
        q &= 0 - q;
        attackers[side] &= ~q;
        occ &= ~q;

        // A slider behind the piece that just captured now sees the square;
        // the seen sets keep pieces that have already captured from coming
        // back.
        s = sliders_seeing(to, occ);
        for (int c = WHITE; c <= BLACK; c++) {
            BITBOARD mine = s & board.color_bb[c];
            attackers[c] |= mine & ~seen[c];
            seen[c] |= mine;
        }
        side ^= 1;
        gain[n] = on_square - gain[n - 1];
        on_square = piece_value[code];
        n++;
    }

    while (--n > 0) {
        if (-gain[n] < gain[n - 1]) gain[n - 1] = -gain[n];
    }
    return gain[0];
}
