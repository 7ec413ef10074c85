// The king terms: how strongly enemy pawns and sliders bear on the king's
// neighbourhood, its pawn shelter, a rook it shuts in, castling lost in the
// centre; and for the endgame, where the enemy king stands and how little
// room it keeps inside the lines of the own rooks.
#include <algorithm>

#include "eval/eval.h"

VALUE evaluate_king_safety(int colour) {
    const int c = colour, d = colour ^ 1;
    const int k = board.king_square[c];
    const int f = k & 7;
    const BITBOARD enemy = board.color_bb[d];

    BITBOARD zone = mask_bb[k] | king_moves_bb[k];
    // The squares enemy pawns attack are exactly those not safe for c.
    BITBOARD pawn_attacks = ~board.pawn_entry.safe[c];
    // Lines from the zone through empty squares up to the first piece met.
    BITBOARD diag = fill_attacks_bishop(zone, board.occupied_bb);
    BITBOARD orth = fill_attacks_rook(zone, board.occupied_bb);

    int count = king_safety_att_weight[PAWN] * pop_count(zone & pawn_attacks)
              + king_safety_att_weight[BISHOP] * pop_count(diag & board.piece_bb[BISHOP] & enemy)
              + king_safety_att_weight[ROOK] * pop_count(orth & board.piece_bb[ROOK] & enemy)
              + king_safety_att_weight[QUEEN] * pop_count((diag | orth) & board.piece_bb[QUEEN] & enemy);
    count = std::clamp(count, 0, 40);
    int16_t v = king_safety_att_value[count];

    for (int w = 0; w < 2; w++)
        if (f >= shelter_file[2 * w] && f <= shelter_file[2 * w + 1])
            v = int16_t(v + board.pawn_entry.shelter[c][w]);

    if (f != 4) {
        if ((k >> 3) == 7 * c && (trapped_rook_mask[c][f] & board.piece_bb[ROOK] & board.color_bb[c]))
            v = int16_t(v + trapped_rook_value);
    } else {
        int rights = ((board.castle_rights >> c) & 1) + ((board.castle_rights >> (c + 2)) & 1);
        if (rights == 0) v = int16_t(v + lost_castling_value[1]);
        else if (rights == 1) v = int16_t(v + lost_castling_value[0]);
        // A king still in the centre may castle either way.
        v = int16_t(v + board.pawn_entry.shelter[c][0] / 2);
        v = int16_t(v + board.pawn_entry.shelter[c][1] / 2);
    }
    return v;
}

static int16_t endgame_king_terms(int c) {
    const int d = c ^ 1;
    const BITBOARD own = board.color_bb[c];
    int16_t e = 0;

    // A lone bishop drives the enemy king to a corner of its own colour;
    // the table is laid out for a light-square bishop.
    BITBOARD bishops = board.piece_bb[BISHOP] & own;
    if (bishops && !(bishops & (bishops - 1))) {
        int index = board.king_square[d];
        if ((LIGHT_SQUARES_BB & bishops) == 0) index ^= 56;
        e = int16_t(e + king_bishop_square_value[index]);
    }

    BITBOARD rooks = board.piece_bb[ROOK] & own;
    if (rooks) {
        BITBOARD reach = fill_attacks_rook(rooks, board.occupied_bb) | rooks;
        BITBOARD region = flood_fill_king(mask_bb[board.king_square[d]], reach, 0);
        // Every square the enemy king can still reach costs: the rooks
        // gain by fencing it in.
        e = int16_t(e - pop_count(region));
    }

    return int16_t(e + king_endgame_square_value[board.king_square[c]]);
}

VALUE evaluate_endgame() {
    return VALUE(endgame_king_terms(board.side_tm) - endgame_king_terms(board.side_ntm));
}
