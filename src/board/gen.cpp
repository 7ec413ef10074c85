// Pseudo-legal move generators for the side to move: all moves, captures,
// quiet checks and check evasions. Pawn moves are made set-wise; the orders
// below are part of the engine's behaviour (move lists, perft divides).
#include "board/board.h"

constexpr BITBOARD NOT_A = 0xFEFEFEFEFEFEFEFEull;
constexpr BITBOARD NOT_H = 0x7F7F7F7F7F7F7F7Full;
constexpr BITBOARD RANK_3 = 0x0000000000FF0000ull;
constexpr BITBOARD RANK_6 = 0x0000FF0000000000ull;
constexpr BITBOARD RANKS_1_8 = 0xFF000000000000FFull;

// Moves every square by n (positive towards rank 8).
static inline BITBOARD shift(BITBOARD b, int n) { return n > 0 ? b << n : b >> -n; }

// Left captures go towards the a-file and right ones towards the h-file; the
// masks drop the squares a shift would wrap onto the far edge file.
static inline BITBOARD left_caps(BITBOARD pawns, int tm) { return shift(pawns, pawn_dir[tm] - 1) & NOT_H; }
static inline BITBOARD right_caps(BITBOARD pawns, int tm) { return shift(pawns, pawn_dir[tm] + 1) & NOT_A; }

static inline MOVE* add_left_promotions(MOVE* list, int from, int to) {
    *list++ = make_move_word(from, to, KNIGHT);
    *list++ = make_move_word(from, to, BISHOP);
    *list++ = make_move_word(from, to, ROOK);
    *list++ = make_move_word(from, to, QUEEN);
    return list;
}

static inline MOVE* add_promotions(MOVE* list, int from, int to) {
    *list++ = make_move_word(from, to, QUEEN);
    *list++ = make_move_word(from, to, KNIGHT);
    *list++ = make_move_word(from, to, ROOK);
    *list++ = make_move_word(from, to, BISHOP);
    return list;
}

// Pawn moves onto targets, the origin lying offset squares behind each;
// promotions as four moves in the order of the `left` flag.
static inline MOVE* add_pawn_moves(MOVE* list, BITBOARD targets, int offset, int left) {
    BITBOARD promo = targets & RANKS_1_8;
    for (BITBOARD b = targets; b; b &= b - 1) {
        int to = first_square(b);
        int from = to - offset;
        if (promo & mask_bb[to]) list = left ? add_left_promotions(list, from, to) : add_promotions(list, from, to);
        else *list++ = make_move_word(from, to);
    }
    return list;
}

// The same without the pinned pawns, for evasions.
static inline MOVE* add_unpinned_pawn_moves(MOVE* list, BITBOARD targets, int offset, int left, int tm) {
    BITBOARD promo = targets & RANKS_1_8;
    for (BITBOARD b = targets; b; b &= b - 1) {
        int to = first_square(b);
        int from = to - offset;
        if (is_pinned(from, tm)) continue;
        if (promo & mask_bb[to]) list = left ? add_left_promotions(list, from, to) : add_promotions(list, from, to);
        else *list++ = make_move_word(from, to);
    }
    return list;
}

static inline MOVE* add_moves_from(MOVE* list, int from, BITBOARD targets) {
    for (; targets; targets &= targets - 1) *list++ = make_move_word(from, first_square(targets));
    return list;
}

// Pieces of the side to move, knights to king, each type onto its own
// squares of targets (indexed by piece type; an empty set adds nothing).
static inline MOVE* add_piece_moves(MOVE* list, BITBOARD own, const BITBOARD (&targets)[6]) {
    BITBOARD occ = board.occupied_bb;
    for (BITBOARD b = board.piece_bb[KNIGHT] & own; b; b &= b - 1) {
        int s = first_square(b);
        list = add_moves_from(list, s, knight_moves_bb[s] & targets[KNIGHT]);
    }
    for (BITBOARD b = board.piece_bb[BISHOP] & own; b; b &= b - 1) {
        int s = first_square(b);
        list = add_moves_from(list, s, bishop_attacks(s, occ) & targets[BISHOP]);
    }
    for (BITBOARD b = board.piece_bb[ROOK] & own; b; b &= b - 1) {
        int s = first_square(b);
        list = add_moves_from(list, s, rook_attacks(s, occ) & targets[ROOK]);
    }
    for (BITBOARD b = board.piece_bb[QUEEN] & own; b; b &= b - 1) {
        int s = first_square(b);
        list = add_moves_from(list, s, (bishop_attacks(s, occ) | rook_attacks(s, occ)) & targets[QUEEN]);
    }
    if (targets[KING]) {
        for (BITBOARD b = board.piece_bb[KING] & own; b; b &= b - 1) {
            int s = first_square(b);
            list = add_moves_from(list, s, king_moves_bb[s] & targets[KING]);
        }
    }
    return list;
}

// The same squares for every piece type, the king's included or not.
static inline MOVE* add_piece_moves(MOVE* list, BITBOARD own, BITBOARD targets, int with_king) {
    const BITBOARD by_type[6] = {0, targets, targets, targets, targets, with_king ? targets : 0};
    return add_piece_moves(list, own, by_type);
}

static inline int can_castle_kingside(int tm, int ntm) {
    int k = board.king_square[tm];
    return (board.castle_rights & (1 << tm)) && !(board.occupied_bb & castle_ks_mask[tm])
        && !is_attacked(k, ntm) && !is_attacked(k + 1, ntm) && !is_attacked(k + 2, ntm);
}

static inline int can_castle_queenside(int tm, int ntm) {
    int k = board.king_square[tm];
    return (board.castle_rights & (4 << tm)) && !(board.occupied_bb & castle_qs_mask[tm])
        && !is_attacked(k, ntm) && !is_attacked(k - 1, ntm) && !is_attacked(k - 2, ntm);
}

MOVE* generate_moves(MOVE* list) {
    int tm = board.side_tm, ntm = board.side_ntm, dir = pawn_dir[tm];
    BITBOARD own = board.color_bb[tm], occ = board.occupied_bb;
    BITBOARD pawns = board.piece_bb[PAWN] & own;

    BITBOARD targets = board.color_bb[ntm];
    if (board.ep_square != NO_SQUARE) targets |= mask_bb[board.ep_square];
    list = add_pawn_moves(list, left_caps(pawns, tm) & targets, dir - 1, 1);
    list = add_pawn_moves(list, right_caps(pawns, tm) & targets, dir + 1, 0);

    BITBOARD single = shift(pawns, dir) & ~occ;
    list = add_pawn_moves(list, single, dir, 0);
    BITBOARD dbl = shift(single & (tm == WHITE ? RANK_3 : RANK_6), dir) & ~occ;
    list = add_pawn_moves(list, dbl, 2 * dir, 0);

    list = add_piece_moves(list, own, ~own, 1);

    if (board.castle_rights) {
        int k = board.king_square[tm];
        if (can_castle_kingside(tm, ntm)) *list++ = make_move_word(k, k + 2);
        if (can_castle_queenside(tm, ntm)) *list++ = make_move_word(k, k - 2);
    }
    return list;
}

// Only the queen is generated for promotions here: the search's capture phase
// treats under-promotions as quiet moves.
static inline MOVE* add_queening_moves(MOVE* list, BITBOARD targets, int offset) {
    BITBOARD promo = targets & RANKS_1_8;
    for (BITBOARD b = targets; b; b &= b - 1) {
        int to = first_square(b);
        *list++ = make_move_word(to - offset, to, (promo & mask_bb[to]) ? QUEEN : 0);
    }
    return list;
}

MOVE* generate_captures(MOVE* list) {
    int tm = board.side_tm, ntm = board.side_ntm, dir = pawn_dir[tm];
    BITBOARD own = board.color_bb[tm], enemy = board.color_bb[ntm];
    BITBOARD pawns = board.piece_bb[PAWN] & own;

    BITBOARD targets = enemy;
    if (board.ep_square != NO_SQUARE) targets |= mask_bb[board.ep_square];
    list = add_queening_moves(list, left_caps(pawns, tm) & targets, dir - 1);
    list = add_queening_moves(list, right_caps(pawns, tm) & targets, dir + 1);
    list = add_queening_moves(list, shift(pawns, dir) & ~board.occupied_bb & RANKS_1_8, dir);

    return add_piece_moves(list, own, enemy, 1);
}

MOVE* generate_checks(MOVE* list) {
    int tm = board.side_tm, ntm = board.side_ntm, dir = pawn_dir[tm];
    BITBOARD own = board.color_bb[tm], occ = board.occupied_bb, empty = ~occ;
    BITBOARD pawns = board.piece_bb[PAWN] & own;
    int k = board.king_square[ntm];

    BITBOARD pawn_checks = pawn_caps_bb[ntm][k];
    BITBOARD single = shift(pawns, dir) & empty;
    list = add_pawn_moves(list, single & pawn_checks & ~RANKS_1_8, dir, 0);
    BITBOARD dbl = shift(single & (tm == WHITE ? RANK_3 : RANK_6), dir) & empty;
    list = add_pawn_moves(list, dbl & pawn_checks, 2 * dir, 0);

    // The empty squares from which each piece type would attack the king.
    BITBOARD bishop_checks = bishop_attacks(k, occ) & empty, rook_checks = rook_attacks(k, occ) & empty;
    const BITBOARD checks[6] = {0, knight_moves_bb[k] & empty, bishop_checks, rook_checks,
                                bishop_checks | rook_checks, 0};
    list = add_piece_moves(list, own, checks);

    if (board.castle_rights) {
        int kk = board.king_square[tm];
        if (can_castle_kingside(tm, ntm)) {
            BITBOARD after = occ ^ (mask_bb[kk] | mask_bb[kk + 1] | mask_bb[kk + 2] | mask_bb[kk + 3]);
            if (rook_attacks(kk + 1, after) & mask_bb[k]) *list++ = make_move_word(kk, kk + 2);
        }
        if (can_castle_queenside(tm, ntm)) {
            BITBOARD after = occ ^ (mask_bb[kk - 4] | mask_bb[kk - 2] | mask_bb[kk - 1] | mask_bb[kk]);
            if (rook_attacks(kk - 1, after) & mask_bb[k]) *list++ = make_move_word(kk, kk - 2);
        }
    }
    return list;
}

MOVE* generate_evasions(MOVE* list, BITBOARD checkers) {
    int tm = board.side_tm, ntm = board.side_ntm, dir = pawn_dir[tm];
    BITBOARD own = board.color_bb[tm], occ = board.occupied_bb;
    int k = board.king_square[tm];

    // Three or more checkers cannot arise from play (set-up refuses them);
    // if they ever did, only king moves could help, as in double check.
    if (pop_count(checkers) < 2) {
        ASSERT(pop_count(checkers) > 0 && pop_count(checkers) <= 2);
        int c = first_square(checkers);
        BITBOARD pawns = board.piece_bb[PAWN] & own;
        BITBOARD blocks = in_between_bb[k][c];

        // The en-passant capture answers the check exactly when it takes the
        // checking pawn or lands on the checking line; make_move settles the
        // rest (pins through both pawns on one rank).
        BITBOARD targets = checkers;
        int ep = board.ep_square;
        if (ep != NO_SQUARE && (c == ep - dir || (blocks & mask_bb[ep]))) targets |= mask_bb[ep];
        list = add_unpinned_pawn_moves(list, left_caps(pawns, tm) & targets, dir - 1, 1, tm);
        list = add_unpinned_pawn_moves(list, right_caps(pawns, tm) & targets, dir + 1, 0, tm);

        if (blocks) {
            BITBOARD single = shift(pawns, dir) & ~occ;
            list = add_unpinned_pawn_moves(list, single & blocks, dir, 0, tm);
            BITBOARD dbl = shift(single & (tm == WHITE ? RANK_3 : RANK_6), dir) & ~occ;
            list = add_unpinned_pawn_moves(list, dbl & blocks, 2 * dir, 0, tm);
        }
        list = add_piece_moves(list, own, checkers | blocks, 0);
    }

    // Lifting the king lets a slider's attack run through its square, so a
    // step back along the checking line is seen as attacked.
    if (board.piece_bb[KING] & own) {
        BITBOARD lifted = occ & ~mask_bb[k];
        for (BITBOARD b = king_moves_bb[k] & ~own; b; b &= b - 1) {
            int s = first_square(b);
            board.occupied_bb = lifted | mask_bb[s];
            int attacked = is_attacked(s, ntm);
            board.occupied_bb = occ;
            if (!attacked) *list++ = make_move_word(k, s);
        }
    }
    return list;
}
