// Pawn structure: doubled and weak pawns, passed pawns, squares safe from
// enemy pawns, pawn files and king shelter, computed once per pawn skeleton
// and kept in the pawn cache; and the passed-pawn term, which sees the pieces.
#include <algorithm>

#include "eval/eval.h"

// Squares attacked by colour c's pawns towards the a-file (west) and the
// h-file (east).
static inline BITBOARD pawn_attacks_west(BITBOARD pawns, int c) { return shift_west(shift_forward(pawns, c)); }
static inline BITBOARD pawn_attacks_east(BITBOARD pawns, int c) { return shift_east(shift_forward(pawns, c)); }

// Shelter of one wing: the product over its files of how far the pawn
// nearest home has gone (1 on the second rank, 2, 4, then 6; 6 for none),
// read as an index into the shelter row.
static int16_t wing_shelter(BITBOARD pawns, int c, int w) {
    int n = 1;
    for (int f = shelter_file[2 * w]; f <= shelter_file[2 * w + 1]; f++) {
        BITBOARD on_file = pawns & (FILE_A_BB << f);
        int factor = 6;
        if (on_file) {
            int k = c == WHITE ? (first_square(on_file) >> 3) - 1 : 6 - (last_square(on_file) >> 3);
            // A pawn on its own first rank cannot stand in a legal position;
            // it counts as unmoved.
            factor = k <= 0 ? 1 : k == 1 ? 2 : k == 2 ? 4 : 6;
        }
        n *= factor;
    }
    int index = n > 40 ? 40 : n - 1;
    return king_shelter_value[1][index];
}

VALUE evaluate_pawns() {
    PAWN_ENTRY& pe = board.pawn_entry;
    pawn_hash_probes++;
    PAWN_ENTRY* entry = &pawn_hash_table[key_index(pawn_hash_index, pe.pawn_hashkey, pawn_hash_size)];
    if (entry->pawn_hashkey != 0 && entry->pawn_hashkey == pe.pawn_hashkey) {
        pawn_hash_hits++;
        pe = *entry;
        return VALUE(pe.score[board.side_tm] - pe.score[board.side_ntm]);
    }

    const BITBOARD all_pawns = board.piece_bb[PAWN];
    BITBOARD pawns[2], west[2], east[2], attacked[2], front[2];
    pe.score[WHITE] = pe.score[BLACK] = 0;
    pe.passed = 0;
    pe.doubled = 0;

    for (int c = WHITE; c <= BLACK; c++) {
        BITBOARD p = all_pawns & board.color_bb[c];
        pawns[c] = p;
        west[c] = pawn_attacks_west(p, c);
        east[c] = pawn_attacks_east(p, c);
        attacked[c] = west[c] | east[c];
        front[c] = smear_forward[c](p);

        BITBOARD files = front[c];
        files |= files >> 32;
        files |= files >> 16;
        files |= files >> 8;
        pe.pawn_files[c] = uint8_t(files);

        BITBOARD doubled = p & shift_forward(front[c], c);
        pe.doubled |= doubled;
        pe.score[c] = int16_t(pe.score[c] + doubled_pawn_value * pop_count(doubled));

        int on_light = pop_count(p & LIGHT_SQUARES_BB);
        int on_dark = pop_count(p) - on_light;
        pe.bishop_pawns[c][0] = int8_t(on_dark * on_dark);
        pe.bishop_pawns[c][1] = int8_t(on_light * on_light);
    }

    BITBOARD control[2];
    for (int c = WHITE; c <= BLACK; c++) {
        int d = c ^ 1;
        BITBOARD enemy_span = shift_backward(front[d], c);
        pe.passed |= pawns[c] & ~(front[d] | shift_west(enemy_span) | shift_east(enemy_span));
        // Squares c's pawns hold: attacked only by c, or twice by c and not
        // twice by d.
        control[c] = (attacked[c] & ~attacked[d]) | (west[c] & east[c] & ~(west[d] & east[d]));
        pe.safe[c] = ~attacked[d];
        pe.shelter[c][0] = wing_shelter(pawns[c], c, 0);
        pe.shelter[c][1] = wing_shelter(pawns[c], c, 1);
    }

    // A pawn is weak when the square ahead is empty but held by enemy pawns
    // and no own pawn defends it or can come to defend it by safe steps.
    for (int c = WHITE; c <= BLACK; c++) {
        int d = c ^ 1;
        BITBOARD reach = fill_forward[c](pawns[c], ~all_pawns & ~control[d]);
        BITBOARD support = pawn_attacks_west(reach, c) | pawn_attacks_east(reach, c);
        BITBOARD blocked = shift_backward(control[d] & ~all_pawns, c);
        BITBOARD weak = pawns[c] & blocked & ~support;
        pe.score[c] = int16_t(pe.score[c] + weak_pawn_value * pop_count(weak));
    }

    *entry = pe;
    return VALUE(pe.score[board.side_tm] - pe.score[board.side_ntm]);
}

VALUE evaluate_passed_pawns(int colour) {
    const int c = colour, d = colour ^ 1;
    BITBOARD passed = board.pawn_entry.passed & board.color_bb[c];
    if (!passed) return 0;

    BITBOARD own_pawns = board.piece_bb[PAWN] & board.color_bb[c];
    BITBOARD heavy = (board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & board.color_bb[c];
    BITBOARD behind = shift_forward(fill_forward[c](heavy, ~board.occupied_bb), c);
    const int dir = pawn_dir[c];
    int16_t total = 0;

    for (; passed; passed &= passed - 1) {
        int sq = first_square(passed);
        int idx = 7 - relative_rank(sq, c);
        int m = (behind & mask_bb[sq]) ? 2 : 1;

        // Walk the path while it is empty and not lost to the enemy; the
        // bound keeps a pawn on its last rank (a bad set-up) on the board.
        for (int s = sq + dir; s >= 0 && s < 64; s += dir) {
            if (board.occupied_bb & mask_bb[s]) break;
            if (is_attacked(s, d) && !is_attacked(s, c)) break;
            if (relative_rank(s, c) == 7) {
                m = 4;
                break;
            }
            m = std::min(m + 1, 3);
        }

        BITBOARD beside = shift_west(mask_bb[sq]) | shift_east(mask_bb[sq]);
        if (own_pawns & (beside | shift_backward(beside, c))) {
            total = int16_t(total + connected_pp_value);
            m += 1;
        }
        total = int16_t(total + passed_pawn_value[idx] * m);
    }
    return total;
}
