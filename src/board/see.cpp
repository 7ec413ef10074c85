// Static exchange evaluation: the material balance of a capture sequence on
// one square, each side taking with its least valuable attacker and free to
// stop when going on would lose. The board is only read.
#include "board/board.h"
#include "eval/eval.h"

// Every capture removes a piece from the occupancy, so a square can see at
// most 63 captures after the first move; the list holds them all and the loop
// still stops if it were ever full.
constexpr int SWAP_LIST_SIZE = 66;

// The line through to on which q (another square on one of to's lines) stands.
static inline int line_of(int to, int q) {
    if ((to ^ q) < 8) return LINE_RANK;
    if (((to ^ q) & 7) == 0) return LINE_FILE;
    return (q >> 3) - (q & 7) == (to >> 3) - (to & 7) ? LINE_A1H8 : LINE_A8H1;
}

// The first capture: its gain, and the value then standing on the square.
static inline int first_gain(int to, int from, int* on_square) {
    int to_rank = to >> 3;
    if (board.piece[from] == PAWN && (to_rank == 0 || to_rank == 7)) {
        *on_square = piece_value[QUEEN] - piece_value[PAWN];
        return piece_value[board.piece[to]] + *on_square;
    }
    *on_square = piece_value[board.piece[from]];
    return piece_value[board.piece[to]];
}

int see(int to, int from) {
    int gain[SWAP_LIST_SIZE];
    int on_square;
    gain[0] = first_gain(to, from, &on_square);
    int n = 1;

    // The sliders that see the square, kept per line: a piece leaving the
    // square's lines changes only the one line it stood on, so only that
    // line is looked up again. Seen through the occupancy without the mover,
    // they already hold every slider the full board shows as an attacker.
    const BITBOARD queens = board.piece_bb[QUEEN];
    const BITBOARD line_sliders[4] = {board.piece_bb[ROOK] | queens, board.piece_bb[BISHOP] | queens,
                                      board.piece_bb[BISHOP] | queens, board.piece_bb[ROOK] | queens};
    BITBOARD occ = board.occupied_bb & ~mask_bb[from];
    BITBOARD line_seen[4];
    for (int line = 0; line < 4; line++)
        line_seen[line] = attack_bb[to][line][line_index(to, line, occ)] & line_sliders[line];
    BITBOARD s = line_seen[0] | line_seen[1] | line_seen[2] | line_seen[3];
    const BITBOARD pawns = board.piece_bb[PAWN];
    const BITBOARD others = (knight_moves_bb[to] & board.piece_bb[KNIGHT]) | (king_moves_bb[to] & board.piece_bb[KING]);
    BITBOARD attackers[2], seen[2];
    attackers[WHITE] = ((pawn_caps_bb[BLACK][to] & pawns) | others | s) & board.color_bb[WHITE];
    attackers[BLACK] = ((pawn_caps_bb[WHITE][to] & pawns) | others | s) & board.color_bb[BLACK];
    seen[WHITE] = attackers[WHITE];
    seen[BLACK] = attackers[BLACK];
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
        // back. A knight stands on none of the square's lines.
        if (code != KNIGHT) {
            const int line = line_of(to, first_square(q));
            line_seen[line] = attack_bb[to][line][line_index(to, line, occ)] & line_sliders[line];
            s = line_seen[0] | line_seen[1] | line_seen[2] | line_seen[3];
            for (int c = WHITE; c <= BLACK; c++) {
                BITBOARD mine = s & board.color_bb[c];
                attackers[c] |= mine & ~seen[c];
                seen[c] |= mine;
            }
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

// With no enemy piece reaching the square on the board as it stands, the
// exchange ends with the first capture, unless the mover's leaving opens a
// line to it: that needs the mover on one of the square's lines, and then
// only that line is looked at.
int see_mapped(int to, int from, BITBOARD attacked) {
    if (attacked & mask_bb[to]) return see(to, from);
    if ((bishop_rays_bb[to] | rook_rays_bb[to]) & mask_bb[from]) {
        const int line = line_of(to, from);
        const BITBOARD queens = board.piece_bb[QUEEN];
        const BITBOARD sliders = (line == LINE_RANK || line == LINE_FILE ? board.piece_bb[ROOK] : board.piece_bb[BISHOP]) | queens;
        const BITBOARD occ = board.occupied_bb & ~mask_bb[from];
        if (attack_bb[to][line][line_index(to, line, occ)] & sliders & board.color_bb[board.side_ntm]) return see(to, from);
    }
    int on_square;
    return first_gain(to, from, &on_square);
}
