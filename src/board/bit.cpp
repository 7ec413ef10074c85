// Bitboard arithmetic: directional fills, smears, set-wise attacks for the
// evaluation, and the slider tables, indexed per line by a 32-bit multiply of
// the line's occupancy.
#include "board/board.h"

// For each square and line, the occupancy bits that can change a slider's attacks: the line
// without its far-end squares, at most six bits. line_index folds them into 0 to 63, the last
// index of attack_bb.
BITBOARD attack_mask[64][4];
BITBOARD attack_bb[64][4][64];
BITBOARD bishop_rays_bb[64];
BITBOARD rook_rays_bb[64];

// Indexed by the folded de Bruijn-style product of b ^ (b - 1); kept for the
// table-driven scan that first_square replaces with a builtin of equal result.
const int lsb_64_table[64] = {
    63, 30, 3, 32, 59, 14, 11, 33, 60, 24, 50, 9, 55, 19, 21, 34,
    61, 29, 2, 53, 51, 23, 41, 18, 56, 28, 1, 43, 46, 27, 0, 35,
    62, 31, 58, 4, 5, 49, 54, 6, 15, 52, 12, 40, 7, 42, 45, 16,
    25, 57, 48, 13, 10, 39, 8, 44, 20, 47, 38, 22, 17, 37, 36, 26,
};

// File a is bit 0 of each rank byte and file h bit 7. A shift to the right that wraps lands on
// file a, one to the left on file h, so masking the destination removes it.
constexpr BITBOARD NOT_A = 0xFEFEFEFEFEFEFEFEull;
constexpr BITBOARD NOT_H = 0x7F7F7F7F7F7F7F7Full;
constexpr BITBOARD NOT_AB = 0xFCFCFCFCFCFCFCFCull;
constexpr BITBOARD NOT_GH = 0x3F3F3F3F3F3F3F3Full;

// Kogge-Stone occluded fills: three doubling steps cover a ray of up to seven
// squares. The wrap mask is applied to the propagators once, so no step can
// carry a ray across from one edge file to the other.
BITBOARD fill_up(BITBOARD gen, BITBOARD pro) {
    // The result keeps the starting squares and stops before a blocker: from a1 with a piece on a4
    // it is a1, a2 and a3. Callers that want attacks step once more to take in the blocker's
    // square.
    gen |= pro & (gen << 8);
    // A propagator now survives only if the square behind it is open too, which lets the next
    // shift jump two squares without leaping over a piece.
    pro &= pro << 8;
    gen |= pro & (gen << 16);
    pro &= pro << 16;
    gen |= pro & (gen << 32);
    return gen;
}

BITBOARD fill_down(BITBOARD gen, BITBOARD pro) {
    gen |= pro & (gen >> 8);
    pro &= pro >> 8;
    gen |= pro & (gen >> 16);
    pro &= pro >> 16;
    gen |= pro & (gen >> 32);
    return gen;
}

BITBOARD fill_right(BITBOARD gen, BITBOARD pro) {
    pro &= NOT_A;
    gen |= pro & (gen << 1);
    pro &= pro << 1;
    gen |= pro & (gen << 2);
    pro &= pro << 2;
    gen |= pro & (gen << 4);
    return gen;
}

BITBOARD fill_left(BITBOARD gen, BITBOARD pro) {
    pro &= NOT_H;
    gen |= pro & (gen >> 1);
    pro &= pro >> 1;
    gen |= pro & (gen >> 2);
    pro &= pro >> 2;
    gen |= pro & (gen >> 4);
    return gen;
}

BITBOARD fill_up_right(BITBOARD gen, BITBOARD pro) {
    pro &= NOT_A;
    gen |= pro & (gen << 9);
    pro &= pro << 9;
    gen |= pro & (gen << 18);
    pro &= pro << 18;
    gen |= pro & (gen << 36);
    return gen;
}

BITBOARD fill_up_left(BITBOARD gen, BITBOARD pro) {
    pro &= NOT_H;
    gen |= pro & (gen << 7);
    pro &= pro << 7;
    gen |= pro & (gen << 14);
    pro &= pro << 14;
    gen |= pro & (gen << 28);
    return gen;
}

BITBOARD fill_down_right(BITBOARD gen, BITBOARD pro) {
    pro &= NOT_A;
    gen |= pro & (gen >> 7);
    pro &= pro >> 7;
    gen |= pro & (gen >> 14);
    pro &= pro >> 14;
    gen |= pro & (gen >> 28);
    return gen;
}

BITBOARD fill_down_left(BITBOARD gen, BITBOARD pro) {
    pro &= NOT_H;
    gen |= pro & (gen >> 9);
    pro &= pro >> 9;
    gen |= pro & (gen >> 18);
    pro &= pro >> 18;
    gen |= pro & (gen >> 36);
    return gen;
}

// Like fill_up with nothing in the way: the set itself plus every square above it on the same
// files, reached in jumps of one, two and four ranks.
BITBOARD smear_up(BITBOARD b) {
    b |= b << 8;
    b |= b << 16;
    b |= b << 32;
    return b;
}

BITBOARD smear_down(BITBOARD b) {
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
    return b;
}

// Indexed by colour: WHITE, 0, moves up the board and BLACK, 1, down.
BITBOARD (*const smear_forward[2])(BITBOARD) = {smear_up, smear_down};
BITBOARD (*const fill_forward[2])(BITBOARD, BITBOARD) = {fill_up, fill_down};

// One step in a direction, with the wrap mask of that direction.
static BITBOARD step_up(BITBOARD b) { return b << 8; }
// Whole-rank shifts push bits off the end of the word at the board's edge, so up and down need no
// wrap mask.
static BITBOARD step_down(BITBOARD b) { return b >> 8; }
static BITBOARD step_right(BITBOARD b) { return (b << 1) & NOT_A; }
static BITBOARD step_left(BITBOARD b) { return (b >> 1) & NOT_H; }
static BITBOARD step_up_right(BITBOARD b) { return (b << 9) & NOT_A; }
static BITBOARD step_up_left(BITBOARD b) { return (b << 7) & NOT_H; }
static BITBOARD step_down_right(BITBOARD b) { return (b >> 7) & NOT_A; }
static BITBOARD step_down_left(BITBOARD b) { return (b >> 9) & NOT_H; }

// Works on all knights at once, so it does not tell how many attack a square. Jumps of two files
// can wrap onto two edge files and need the wider masks: g1 is 6, and 6 + 10 = 16 is a3, which
// NOT_AB clears.
BITBOARD fill_attacks_knight(BITBOARD set) {
    return ((set << 17) & NOT_A) | ((set << 15) & NOT_H)
         | ((set << 10) & NOT_AB) | ((set << 6) & NOT_GH)
         | ((set >> 6) & NOT_AB) | ((set >> 10) & NOT_GH)
         | ((set >> 15) & NOT_A) | ((set >> 17) & NOT_H);
}

// Each fill ends on the last empty square and the extra step adds the first piece met, whichever
// its colour. Callers must mask out own pieces if they want moves.
BITBOARD fill_attacks_bishop(BITBOARD set, BITBOARD occupied) {
    BITBOARD empty = ~occupied;
    return step_up_right(fill_up_right(set, empty))
         | step_up_left(fill_up_left(set, empty))
         | step_down_right(fill_down_right(set, empty))
         | step_down_left(fill_down_left(set, empty));
}

BITBOARD fill_attacks_rook(BITBOARD set, BITBOARD occupied) {
    BITBOARD empty = ~occupied;
    return step_up(fill_up(set, empty))
         | step_down(fill_down(set, empty))
         | step_right(fill_right(set, empty))
         | step_left(fill_left(set, empty));
}

// The squares a king could reach from start in at most limit moves without entering barrier; limit
// 0 means until nothing new is found. A start square inside barrier drops out in the first round,
// though its neighbours are still reached.
BITBOARD flood_fill_king(BITBOARD start, BITBOARD barrier, int limit) {
    // After the first round the set can only grow, and by at least one square each time, so 65
    // rounds are enough for 64 squares.
    if (limit == 0) limit = 65;
    BITBOARD cur = start;
    for (;;) {
        // Widening sideways first makes the vertical steps cover the diagonals as well: e4 becomes
        // d4 to f4, then the full block d3 to f5.
        BITBOARD side = cur | step_left(cur) | step_right(cur);
        BITBOARD next = (side | step_up(side) | step_down(side)) & ~barrier;
        limit--;
        if (next == cur || limit <= 0) return next;
        cur = next;
    }
}

// Reads mask_bb, so that table must be filled first. For each square the masks are set before the
// line loop, because line_index reads them.
void initialize_attacks() {
    constexpr BITBOARD RANK_1 = 0xFFull, RANK_8 = 0xFF00000000000000ull;
    constexpr BITBOARD INNER_FILES = NOT_A & NOT_H;
    for (int s = 0; s < 64; s++) {
        BITBOARD sq = mask_bb[s];
        BITBOARD all = ~BITBOARD(0);
        BITBOARD rank = fill_left(sq, all) | fill_right(sq, all);
        BITBOARD diag1 = fill_up_right(sq, all) | fill_down_left(sq, all);
        BITBOARD diag2 = fill_up_left(sq, all) | fill_down_right(sq, all);
        BITBOARD file = fill_up(sq, all) | fill_down(sq, all);
        // A piece on the far end of a line changes nothing, as the ray reaches that square either
        // way. The slider's own square may stay in the mask; both its states get an entry with the
        // same attacks.
        attack_mask[s][LINE_RANK] = rank & INNER_FILES;
        attack_mask[s][LINE_A1H8] = diag1 & ~(RANK_1 | RANK_8);
        attack_mask[s][LINE_A8H1] = diag2 & ~(RANK_1 | RANK_8);
        attack_mask[s][LINE_FILE] = file & ~(RANK_1 | RANK_8);

        for (int line = 0; line < 4; line++) {
            BITBOARD mask = attack_mask[s][line];
            BITBOARD subset = 0;
            // The body must run before the test, since the first subset is empty. Some masks are
            // empty too, such as the A8H1 line of a1, and still need entry 0.
            do {
                BITBOARD empty = ~subset;
                BITBOARD a = 0;
                switch (line) {
                case LINE_RANK:
                    a = step_right(fill_right(sq, empty)) | step_left(fill_left(sq, empty));
                    break;
                case LINE_A1H8:
                    a = step_up_right(fill_up_right(sq, empty)) | step_down_left(fill_down_left(sq, empty));
                    break;
                case LINE_A8H1:
                    a = step_up_left(fill_up_left(sq, empty)) | step_down_right(fill_down_right(sq, empty));
                    break;
                default:
                    a = step_up(fill_up(sq, empty)) | step_down(fill_down(sq, empty));
                    break;
                }
                // For a1 on its rank with a piece on d1, the subset is 8, the index 4 and the
                // stored attacks 0x0E: b1, c1 and d1.
                attack_bb[s][line][line_index(s, line, subset)] = a;
                // Subtracting the mask steps through its subsets in rising order and returns to 0
                // after the full one: mask 10 gives 0, 2, 8, 10, then 0.
                subset = (subset - mask) & mask;
            } while (subset != 0);
        }
        // The fills include the starting square, which a piece does not attack. The edge squares
        // stay in, unlike in attack_mask.
        bishop_rays_bb[s] = (diag1 | diag2) & ~sq;
        rook_rays_bb[s] = (rank | file) & ~sq;
    }
}

// Uses the current board's occupancy, and own pieces count as attacked. PAWN gives an empty set,
// because pawn attacks depend on a colour that is not passed in.
BITBOARD attacks_bb(int type, int s) {
    BITBOARD occ = board.occupied_bb;
    switch (type) {
    case KNIGHT: return knight_moves_bb[s];
    case BISHOP: return bishop_attacks(s, occ);
    case ROOK: return rook_attacks(s, occ);
    case QUEEN: return bishop_attacks(s, occ) | rook_attacks(s, occ);
    case KING: return king_moves_bb[s];
    default: return 0;
    }
}
