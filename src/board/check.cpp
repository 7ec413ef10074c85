// Questions about the position on the board: attackers of a square, check,
// pins, own-king safety of a pseudo-legal move, whether a stored move fits the
// position, repetitions, and positions no sequence of moves can mate in.
#include "board/board.h"

// Sliders off the square's lines are dropped before the table lookups, so a
// square no slider of c lines up with costs none.
BITBOARD attack_squares(int s, int c) {
    const BITBOARD own = board.color_bb[c], occ = board.occupied_bb;
    const BITBOARD queens = board.piece_bb[QUEEN];
    BITBOARD a = ((pawn_caps_bb[c ^ 1][s] & board.piece_bb[PAWN])
                | (knight_moves_bb[s] & board.piece_bb[KNIGHT])
                | (king_moves_bb[s] & board.piece_bb[KING])) & own;
    const BITBOARD diagonal = (board.piece_bb[BISHOP] | queens) & own & bishop_rays_bb[s];
    if (diagonal) a |= bishop_attacks(s, occ) & diagonal;
    const BITBOARD straight = (board.piece_bb[ROOK] | queens) & own & rook_rays_bb[s];
    if (straight) a |= rook_attacks(s, occ) & straight;
    return a;
}

CHECK_ENTRY check_cache[GAME_STACK_SIZE + 1];

// The answer is also kept for the position's history depth: make_move reads
// it to know that the mover was not in check, which spares its own test.
BITBOARD check_squares() {
    BITBOARD checkers = attack_squares(board.king_square[board.side_tm], board.side_ntm);
    CHECK_ENTRY& known = check_cache[board.game_entry - board.game_stack];
    known.hashkey = board.hashkey;
    known.occupied = board.occupied_bb;
    known.checkers = checkers;
    return checkers;
}

BITBOARD attacked_squares(int c) {
    constexpr BITBOARD NOT_A = 0xFEFEFEFEFEFEFEFEull, NOT_H = 0x7F7F7F7F7F7F7F7Full;
    const BITBOARD own = board.color_bb[c], occ = board.occupied_bb;
    const BITBOARD pawns = board.piece_bb[PAWN] & own;
    BITBOARD a = c == WHITE ? ((pawns << 7) & NOT_H) | ((pawns << 9) & NOT_A)
                            : ((pawns >> 9) & NOT_H) | ((pawns >> 7) & NOT_A);
    a |= king_moves_bb[board.king_square[c]];
    for (BITBOARD b = board.piece_bb[KNIGHT] & own; b; b &= b - 1) a |= knight_moves_bb[first_square(b)];
    const BITBOARD queens = board.piece_bb[QUEEN] & own;
    for (BITBOARD b = (board.piece_bb[BISHOP] & own) | queens; b; b &= b - 1) a |= bishop_attacks(first_square(b), occ);
    for (BITBOARD b = (board.piece_bb[ROOK] & own) | queens; b; b &= b - 1) a |= rook_attacks(first_square(b), occ);
    return a;
}

// Cheap piece kinds first, and out at the first attacker.
int is_attacked(int s, int c) {
    BITBOARD own = board.color_bb[c];
    if (pawn_caps_bb[c ^ 1][s] & board.piece_bb[PAWN] & own) return 1;
    if (knight_moves_bb[s] & board.piece_bb[KNIGHT] & own) return 1;
    if (king_moves_bb[s] & board.piece_bb[KING] & own) return 1;
    BITBOARD occ = board.occupied_bb;
    BITBOARD queens = board.piece_bb[QUEEN] & own;
    // Sliders off the square's lines are dropped before the table lookups,
    // which are the expensive part of the test.
    BITBOARD diagonal = ((board.piece_bb[BISHOP] & own) | queens) & bishop_rays_bb[s];
    if (diagonal && (bishop_attacks(s, occ) & diagonal)) return 1;
    BITBOARD straight = ((board.piece_bb[ROOK] & own) | queens) & rook_rays_bb[s];
    if (straight && (rook_attacks(s, occ) & straight)) return 1;
    return 0;
}

int in_check() {
    return is_attacked(board.king_square[board.side_tm], board.side_ntm);
}

int is_pinned(int s, int c) {
    int k = board.king_square[c];
    BITBOARD occ = board.occupied_bb;
    BITBOARD without = occ & ~mask_bb[s];
    BITBOARD enemy = board.color_bb[c ^ 1];
    BITBOARD d = bishop_attacks(k, occ);
    if (d & mask_bb[s]) {
        BITBOARD uncovered = bishop_attacks(k, without) & ~d;
        return (uncovered & enemy & (board.piece_bb[BISHOP] | board.piece_bb[QUEEN])) != 0;
    }
    BITBOARD r = rook_attacks(k, occ);
    if (!(r & mask_bb[s])) return 0;
    BITBOARD uncovered = rook_attacks(k, without) & ~r;
    return (uncovered & enemy & (board.piece_bb[ROOK] | board.piece_bb[QUEEN])) != 0;
}

// Only the occupancy and the captured piece's sets matter to attacks on the
// mover's king, so the mover's own sets are left alone.
int is_legal(MOVE m) {
    int from = move_from(m), to = move_to(m);
    int mover = board.piece[from], captured = board.piece[to];
    int tm = board.side_tm, ntm = board.side_ntm;
    BITBOARD saved_occ = board.occupied_bb;
    BITBOARD saved_ntm = board.color_bb[ntm];
    BITBOARD saved_captured = captured != EMPTY ? board.piece_bb[captured] : 0;
    BITBOARD saved_pawns = board.piece_bb[PAWN];
    int saved_king = board.king_square[tm];

    BITBOARD occ;
    if (captured != EMPTY) {
        board.color_bb[ntm] &= ~mask_bb[to];
        board.piece_bb[captured] &= ~mask_bb[to];
        occ = board.occupied_bb;
    } else {
        occ = board.occupied_bb | mask_bb[to];
    }
    occ &= ~mask_bb[from];
    if (mover == KING) {
        board.king_square[tm] = to;
        if (to - from == 2 || from - to == 2) {
            const ROOK_SQUARES rook = castling_rook(from, to);
            occ ^= mask_bb[rook.from] | mask_bb[rook.to];
        }
    }
    if (mover == PAWN && to == board.ep_square) {
        int victim = to - pawn_dir[tm];
        occ &= ~mask_bb[victim];
        board.color_bb[ntm] &= ~mask_bb[victim];
        board.piece_bb[PAWN] &= ~mask_bb[victim];
    }
    board.occupied_bb = occ;
    int check = in_check();

    board.occupied_bb = saved_occ;
    board.color_bb[ntm] = saved_ntm;
    board.piece_bb[PAWN] = saved_pawns;
    if (captured != EMPTY) board.piece_bb[captured] = saved_captured;
    board.king_square[tm] = saved_king;
    return !check;
}

// Holes are filled from the end of the list, so legal moves keep their order
// except for those moved into the holes.
void check_legality(MOVE* first, MOVE*& end) {
    MOVE* cursor = first;
    while (cursor < end) {
        if (is_legal(*cursor)) {
            cursor++;
        } else {
            end--;
            *cursor = *end;
        }
    }
}

MOVE* generate_legal_moves(MOVE* list) {
    MOVE* end = generate_moves(list);
    check_legality(list, end);
    return end;
}

int move_is_valid(MOVE m) {
    int from = move_from(m), to = move_to(m), p = move_promote(m);
    int tm = board.side_tm, ntm = board.side_ntm;
    if (bare_move(m) == 0 || from == to) return 0;
    if (board.color[from] != tm || board.color[to] == tm) return 0;
    int mover = board.piece[from];
    // Bits 12-14 of a move from a table may hold anything; only real
    // promotion pieces may reach make_move.
    if (p != 0 && (mover != PAWN || p > QUEEN)) return 0;

    int file_step = (to & 7) - (from & 7);
    if (mover == KING && (file_step == 2 || file_step == -2)) {
        if (to - from == 2) {
            return (board.castle_rights & (1 << tm)) && !(board.occupied_bb & castle_ks_mask[tm])
                && !is_attacked(from, ntm) && !is_attacked(from + 1, ntm) && !is_attacked(from + 2, ntm);
        }
        if (from - to == 2) {
            return (board.castle_rights & (4 << tm)) && !(board.occupied_bb & castle_qs_mask[tm])
                && !is_attacked(from, ntm) && !is_attacked(from - 1, ntm) && !is_attacked(from - 2, ntm);
        }
        return 0;
    }
    if (mover != PAWN) return (attacks_bb(mover, from) & mask_bb[to]) != 0;

    int flip = tm * 56;
    int rel_from = flip ^ from, rel_to = flip ^ to;
    if (pawn_caps_bb[tm][from] & mask_bb[to]) {
        if (board.color[to] != ntm && to != board.ep_square) return 0;
    } else {
        if ((to & 7) != (from & 7) || board.color[to] != EMPTY) return 0;
        int ranks = (rel_to >> 3) - (rel_from >> 3);
        if (ranks == 2) {
            return (rel_from >> 3) == 1 && board.color[(from + to) / 2] == EMPTY && p == 0;
        }
        if (ranks != 1) return 0;
    }
    if (p != 0) return (rel_to >> 3) == 7;
    return (rel_to >> 3) != 7;
}

int is_repetition(int count) {
    int occurrences = 1;
    uint64_t key = board.hashkey;
    int reach = board.fifty_count;
    int available = int(board.game_entry - board.game_stack);
    if (reach > available) reach = available;
    for (int back = 4; back <= reach; back += 2) {
        if ((board.game_entry - back)->hashkey == key && ++occurrences >= count) return 1;
    }
    return 0;
}

// The rules' dead positions, as GUIs and arbiters judge a draw by material:
// bare kings, one minor piece against a bare king, or bishops alone that all
// stand on squares of one colour. Anything more can still be mated with the
// loser's help (a knight against a knight blocks its own king's flight), so
// the game goes on; the search bounds such scores by its own rule.
int insufficient_material() {
    constexpr BITBOARD DARK_SQUARES = 0xAA55AA55AA55AA55ull;
    if (board.piece_bb[PAWN] | board.piece_bb[ROOK] | board.piece_bb[QUEEN]) return 0;
    const BITBOARD knights = board.piece_bb[KNIGHT], bishops = board.piece_bb[BISHOP];
    if (pop_count(knights | bishops) <= 1) return 1;
    if (knights) return 0;
    return (bishops & DARK_SQUARES) == 0 || (bishops & ~DARK_SQUARES) == 0;
}
