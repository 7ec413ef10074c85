// Taking back the most recent move from its history entry. The keys come from
// the entry rather than being undone, and the entry is left in place so that
// the move above game_entry can be replayed.
#include "board/board.h"

// Also called by make_move itself to reject a move that leaves the king attacked, so it relies on
// game_entry being advanced and the sides swapped by then. With an empty history it changes
// nothing.
void unmake_move() {
    if (board.game_entry <= board.game_stack) return;
    GAME_ENTRY* entry = --board.game_entry;
    board.hashkey = entry->hashkey;
    board.castle_rights = entry->castle_rights;
    board.ep_square = entry->ep_square;
    board.fifty_count = entry->fifty_count;
    board.pawn_entry.pawn_hashkey = entry->pawn_hashkey;

    // The sides are still swapped here, so the side not to move is the one that made the move.
    int tm = board.side_ntm, ntm = tm ^ 1;
    board.side_tm = int8_t(tm);
    board.side_ntm = int8_t(ntm);
    if (tm == BLACK) board.move_number--;

    MOVE m = entry->move;
    // A null move moved no piece, so the fields restored above are enough.
    if (m == 0) return;

    int from = move_from(m), to = move_to(m), promote = move_promote(m);
    BITBOARD to_bb = mask_bb[to], from_to = mask_bb[from] | to_bb;
    int mover = board.piece[to];
    // The pawn is put back on the target square first, so that the from_to toggle below carries it
    // home like any other mover.
    if (promote != 0) {
        board.piece_bb[promote] ^= to_bb;
        board.piece_bb[PAWN] ^= to_bb;
        board.piece_count[tm]--;
        mover = PAWN;
    }
    board.piece_bb[mover] ^= from_to;
    board.color_bb[tm] ^= from_to;
    BITBOARD occ = board.occupied_bb | mask_bb[from];
    board.piece[from] = uint8_t(mover);
    board.color[from] = int8_t(tm);

    int captured = entry->captured;
    if (captured != EMPTY) {
        // This must follow the mover's toggle: when rook takes rook both share one set, and the
        // toggle would clear a bit restored earlier.
        board.piece_bb[captured] |= to_bb;
        board.color_bb[ntm] |= to_bb;
        board.piece[to] = uint8_t(captured);
        board.color[to] = int8_t(ntm);
        if (captured != PAWN) board.piece_count[ntm]++;
    } else {
        occ &= ~to_bb;
        board.piece[to] = EMPTY;
        board.color[to] = EMPTY;
    }

    if (mover == PAWN) {
        // ep_square is already the value from before the move, so a pawn landing on it captured en
        // passant: White going 35 to 44 took the pawn on 36.
        if (to == board.ep_square) {
            int t = to - pawn_dir[tm];
            BITBOARD t_bb = mask_bb[t];
            board.piece[t] = PAWN;
            board.color[t] = int8_t(ntm);
            occ |= t_bb;
            board.color_bb[ntm] |= t_bb;
            board.piece_bb[PAWN] |= t_bb;
        }
    } else if (mover == KING) {
        board.king_square[tm] = from;
        int diff = to - from;
        // A king step of two files is castling: 4 to 6 brings the rook back from 5 to 7.
        if (diff == 2 || diff == -2) {
            const auto [rook_from, rook_to] = castling_rook(from, to);
            BITBOARD rook_bb = mask_bb[rook_from] | mask_bb[rook_to];
            occ ^= rook_bb;
            board.color_bb[tm] ^= rook_bb;
            board.piece_bb[ROOK] ^= rook_bb;
            board.piece[rook_to] = EMPTY;
            board.color[rook_to] = EMPTY;
            board.piece[rook_from] = ROOK;
            board.color[rook_from] = int8_t(tm);
        }
    }
    board.occupied_bb = occ;
}
