// Playing a move on the board: every view and both keys are updated
// incrementally, the destroyed state goes onto the game history, and a move
// that leaves the mover's king attacked is taken back at once.
#include "board/board.h"

// Whether an enemy slider attacks the king on k along the line through the
// vacated square from. Most moves leave no line of the king's, and most
// that do leave one no enemy slider stands on: both are settled by masks,
// before any attack lookup.
static inline int uncovers_attack(int k, int from, int c) {
    BITBOARD enemy = board.color_bb[c], queens = board.piece_bb[QUEEN];
    if (bishop_rays_bb[k] & mask_bb[from]) {
        BITBOARD sliders = bishop_rays_bb[k] & enemy & (board.piece_bb[BISHOP] | queens);
        return sliders && (bishop_attacks(k, board.occupied_bb) & sliders) != 0;
    }
    if (rook_rays_bb[k] & mask_bb[from]) {
        BITBOARD sliders = rook_rays_bb[k] & enemy & (board.piece_bb[ROOK] | queens);
        return sliders && (rook_attacks(k, board.occupied_bb) & sliders) != 0;
    }
    return 0;
}

int make_move(MOVE m) {
    // The history must also hold the deepest search line; a move that would
    // not fit is refused like an illegal one.
    GAME_ENTRY* entry = board.game_entry;
    if (entry >= board.game_stack + GAME_STACK_SIZE) return 0;

    const int tm = board.side_tm, ntm = tm ^ 1;
    entry->hashkey = board.hashkey;
    entry->move = m;
    entry->ep_square = board.ep_square;
    entry->castle_rights = board.castle_rights;
    entry->fifty_count = board.fifty_count;
    entry->pawn_hashkey = board.pawn_entry.pawn_hashkey;
    board.move_number += tm;   // counts up when Black moves (BLACK is 1)

    if (m == 0) {
        board.hashkey ^= zobrist_ep[board.ep_square] ^ zobrist_stm;
        board.fifty_count = 0;
        board.ep_square = NO_SQUARE;
        board.side_tm = int8_t(ntm);
        board.side_ntm = int8_t(tm);
        entry->captured = EMPTY;
        board.game_entry = entry + 1;
        return 1;
    }

    // Not in check before the move (as check_squares found for this very
    // position), a move other than a king move or an en-passant capture can
    // only expose the king along the line it leaves.
    const CHECK_ENTRY& known = check_cache[entry - board.game_stack];
    bool safe_before = known.checkers == 0 && known.hashkey == board.hashkey && known.occupied == board.occupied_bb;

    int from = move_from(m), to = move_to(m), promote = move_promote(m);
    int mover = board.piece[from], captured = board.piece[to];
    entry->captured = uint8_t(captured);
    board.game_entry = entry + 1;
    int count = board.fifty_count + 1;
    uint64_t key = board.hashkey;

    // Castling rights fall away through the mask whenever a king or rook
    // leaves its home square or a rook is captured there.
    int rights = board.castle_rights & castle_rights_mask[from] & castle_rights_mask[to];
    if (rights != board.castle_rights) {
        key ^= zobrist_castle[board.castle_rights] ^ zobrist_castle[rights];
        board.castle_rights = rights;
    }
    key ^= zobrist_stm;
    if (board.ep_square != NO_SQUARE) key ^= zobrist_ep[board.ep_square];

    BITBOARD to_bb = mask_bb[to], from_to = mask_bb[from] | to_bb;
    if (captured != EMPTY) {
        board.color_bb[ntm] ^= to_bb;
        board.piece_bb[captured] ^= to_bb;
        uint64_t z = zobrist_piece[ntm][captured][to];
        key ^= z;
        if (captured == PAWN) board.pawn_entry.pawn_hashkey ^= z;
        else board.piece_count[ntm]--;
        count = 0;
        board.occupied_bb ^= mask_bb[from];
    } else {
        board.occupied_bb ^= from_to;
    }
    board.color_bb[tm] ^= from_to;
    board.piece_bb[mover] ^= from_to;
    board.piece[from] = EMPTY;
    board.color[from] = EMPTY;
    board.color[to] = int8_t(tm);
    key ^= zobrist_piece[tm][mover][from] ^ zobrist_piece[tm][mover][to];

    int old_ep = board.ep_square;
    board.ep_square = NO_SQUARE;
    if (mover == PAWN) {
        board.pawn_entry.pawn_hashkey ^= zobrist_piece[tm][PAWN][from] ^ zobrist_piece[tm][PAWN][to];
        board.fifty_count = 0;
        int t = to - pawn_dir[tm];
        board.piece[to] = PAWN;
        if ((to - from == 16 || from - to == 16) && (pawn_caps_bb[tm][t] & board.piece_bb[PAWN] & board.color_bb[ntm])) {
            // Only a square an enemy pawn can take on counts, so the key
            // carries an en-passant term only when the capture exists.
            board.ep_square = t;
            key ^= zobrist_ep[t];
        } else if (to == old_ep) {
            safe_before = false;
            BITBOARD t_bb = mask_bb[t];
            board.occupied_bb ^= t_bb;
            board.color_bb[ntm] ^= t_bb;
            board.piece_bb[PAWN] ^= t_bb;
            board.piece[t] = EMPTY;
            board.color[t] = EMPTY;
            uint64_t z = zobrist_piece[ntm][PAWN][t];
            key ^= z;
            board.pawn_entry.pawn_hashkey ^= z;
        } else if (promote != 0) {
            board.piece_bb[PAWN] ^= to_bb;
            board.piece_bb[promote] |= to_bb;
            board.piece[to] = uint8_t(promote);
            board.piece_count[tm]++;
            key ^= zobrist_piece[tm][PAWN][to] ^ zobrist_piece[tm][promote][to];
            board.pawn_entry.pawn_hashkey ^= zobrist_piece[tm][PAWN][to];
        }
    } else {
        board.fifty_count = count;
        board.piece[to] = uint8_t(mover);
        if (mover == KING) {
            board.king_square[tm] = to;
            int diff = to - from;
            if (diff == 2 || diff == -2) {
                const auto [rook_from, rook_to] = castling_rook(from, to);
                BITBOARD rook_bb = mask_bb[rook_from] | mask_bb[rook_to];
                board.occupied_bb ^= rook_bb;
                board.color_bb[tm] ^= rook_bb;
                board.piece_bb[ROOK] ^= rook_bb;
                board.piece[rook_from] = EMPTY;
                board.color[rook_from] = EMPTY;
                board.piece[rook_to] = ROOK;
                board.color[rook_to] = int8_t(tm);
                key ^= zobrist_piece[tm][ROOK][rook_from] ^ zobrist_piece[tm][ROOK][rook_to];
            }
        }
    }
    board.hashkey = key;

    board.side_tm = int8_t(ntm);
    board.side_ntm = int8_t(tm);
    if (safe_before && mover != KING ? uncovers_attack(board.king_square[tm], from, ntm)
                                     : is_attacked(board.king_square[tm], ntm)) {
        unmake_move();
        return 0;
    }
    return 1;
}
