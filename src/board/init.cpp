// Start-up of the engine's board side: streams and defaults, the fixed square
// tables, the Zobrist keys and the hash tables; the position set-up from FEN
// and the routines that rebuild the sets and keys from the square arrays.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "globals.h"
#include "search/search.h"

BOARD board;

const char piece_char[14] = "PNBRQK\0pnbrqk";
const char piece_str[6][7] = {"pawn", "knight", "bishop", "rook", "queen", "king"};
const char color_str[2][6] = {"white", "black"};

// ANDed into the rights for origin and destination of every move.
const int32_t castle_rights_mask[64] = {
    -5, -1, -1, -1, -6, -1, -1, -2,
    -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1,
    -9, -1, -1, -1, -11, -1, -1, -3,
};
const int pawn_dir[2] = {8, -8};
const uint8_t pawn_promote_rank[2] = {7, 0};

BITBOARD mask_bb[64];
BITBOARD knight_moves_bb[64];
BITBOARD king_moves_bb[64];
BITBOARD pawn_caps_bb[2][64];
BITBOARD in_between_bb[64][64];
BITBOARD castle_ks_mask[2];
BITBOARD castle_qs_mask[2];
uint64_t zobrist_piece[2][6][64];
uint64_t zobrist_ep[65];
uint64_t zobrist_castle[16];
uint64_t zobrist_stm;

static const char start_fen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

constexpr BITBOARD NOT_A = 0xFEFEFEFEFEFEFEFEull;
constexpr BITBOARD NOT_H = 0x7F7F7F7F7F7F7F7Full;
constexpr BITBOARD NOT_AB = 0xFCFCFCFCFCFCFCFCull;
constexpr BITBOARD NOT_GH = 0x3F3F3F3F3F3F3F3Full;
constexpr BITBOARD RANKS_1_8 = 0xFF000000000000FFull;

void initialize_data() {
    protocol = PROTOCOL_CONSOLE;
    input_stream = stdin;
    output_stream = stdout;
    // Without a log the engine still runs: every writer checks log_stream.
    log_stream = fopen("logfile.txt", "at+");
    setbuf(input_stream, nullptr);
    setbuf(output_stream, nullptr);
    if (log_stream) setbuf(log_stream, nullptr);

    fprintf(output_stream, "YARVO Version %s\n\n", version_str);
    if (log_stream) fprintf(log_stream, "YARVO Version %s\n\n", version_str);

    post = 1;
    hard = 1;
    set_time_control(0, 300000, 0);
    nodes_per_check = 10000;

    for (int s = 0; s < 64; s++) mask_bb[s] = BITBOARD(1) << s;

    BITBOARD all = ~BITBOARD(0);
    for (int s = 0; s < 64; s++) {
        BITBOARD b = mask_bb[s];
        knight_moves_bb[s] = ((b << 17) & NOT_A) | ((b << 15) & NOT_H)
                           | ((b << 10) & NOT_AB) | ((b << 6) & NOT_GH)
                           | ((b >> 6) & NOT_AB) | ((b >> 10) & NOT_GH)
                           | ((b >> 15) & NOT_A) | ((b >> 17) & NOT_H);
        BITBOARD row = b | ((b << 1) & NOT_A) | ((b >> 1) & NOT_H);
        king_moves_bb[s] = (row | (row << 8) | (row >> 8)) & ~b;

        // Rays from s and from t in opposite directions meet only when both
        // squares lie on that line, and then exactly on the span between them.
        BITBOARD ray_s[8] = {
            fill_up(b, all), fill_down(b, all), fill_left(b, all), fill_right(b, all),
            fill_up_left(b, all), fill_down_right(b, all), fill_up_right(b, all), fill_down_left(b, all),
        };
        for (int t = 0; t < 64; t++) {
            BITBOARD bt = mask_bb[t];
            BITBOARD ray_t[8] = {
                fill_down(bt, all), fill_up(bt, all), fill_right(bt, all), fill_left(bt, all),
                fill_down_right(bt, all), fill_up_left(bt, all), fill_down_left(bt, all), fill_up_right(bt, all),
            };
            BITBOARD between = 0;
            for (int d = 0; d < 8; d++) between |= ray_s[d] & ray_t[d];
            in_between_bb[s][t] = between & ~(b | bt);
        }

        BITBOARD above = b << 8, below = b >> 8;
        pawn_caps_bb[WHITE][s] = ((above << 1) & NOT_A) | ((above >> 1) & NOT_H);
        pawn_caps_bb[BLACK][s] = ((below << 1) & NOT_A) | ((below >> 1) & NOT_H);
    }

    castle_ks_mask[WHITE] = mask_bb[5] | mask_bb[6];
    castle_ks_mask[BLACK] = mask_bb[61] | mask_bb[62];
    castle_qs_mask[WHITE] = mask_bb[1] | mask_bb[2] | mask_bb[3];
    castle_qs_mask[BLACK] = mask_bb[57] | mask_bb[58] | mask_bb[59];

    // The draw order is fixed: book files store positions by these keys.
    for (int i = 0; i < 1000; i++) random_hashkey();
    for (int c = WHITE; c <= BLACK; c++)
        for (int p = PAWN; p <= KING; p++)
            for (int s = 0; s < 64; s++) zobrist_piece[c][p][s] = random_hashkey();
    for (int s = 0; s < 64; s++) zobrist_ep[s] = random_hashkey();
    zobrist_ep[NO_SQUARE] = 0;
    for (int r = 0; r < 16; r++) zobrist_castle[r] = random_hashkey();
    zobrist_stm = random_hashkey();

    hash_alloc(hash_size);
    qsearch_hash_alloc(qsearch_hash_size);
    pawn_hash_alloc(pawn_hash_size);
    eval_hash_alloc(eval_hash_size);
}

void initialize_bitboards() {
    for (int p = PAWN; p <= KING; p++) board.piece_bb[p] = 0;
    board.color_bb[WHITE] = board.color_bb[BLACK] = 0;
    board.occupied_bb = 0;
    board.piece_count[WHITE] = board.piece_count[BLACK] = 0;
    for (int s = 0; s < 64; s++) {
        int c = board.color[s];
        if (c == EMPTY) continue;
        int p = board.piece[s];
        board.occupied_bb |= mask_bb[s];
        board.color_bb[c] |= mask_bb[s];
        board.piece_bb[p] |= mask_bb[s];
        if (p != PAWN) board.piece_count[c]++;
    }
    for (int c = WHITE; c <= BLACK; c++)
        board.king_square[c] = first_square(board.piece_bb[KING] & board.color_bb[c]);
}

void initialize_hashkey() {
    uint64_t key = 0, pawn_key = 0;
    for (BITBOARD occ = board.occupied_bb; occ; occ &= occ - 1) {
        int s = first_square(occ);
        uint64_t z = zobrist_piece[board.color[s]][board.piece[s]][s];
        key ^= z;
        if (board.piece[s] == PAWN) pawn_key ^= z;
    }
    if (board.side_tm == BLACK) key ^= zobrist_stm;
    key ^= zobrist_castle[board.castle_rights] ^ zobrist_ep[board.ep_square];
    board.hashkey = key;
    board.pawn_entry.pawn_hashkey = pawn_key;
}

static int holds(int s, int c, int p) { return board.color[s] == c && board.piece[s] == p; }

// Rights whose king or rook is not at home would make the king's two-square
// step conjure or lose a rook, so they are dropped.
static void drop_unsupported_rights() {
    int rights = board.castle_rights;
    if (!holds(4, WHITE, KING)) rights &= ~(CASTLE_WK | CASTLE_WQ);
    if (!holds(60, BLACK, KING)) rights &= ~(CASTLE_BK | CASTLE_BQ);
    if (!holds(7, WHITE, ROOK)) rights &= ~CASTLE_WK;
    if (!holds(0, WHITE, ROOK)) rights &= ~CASTLE_WQ;
    if (!holds(63, BLACK, ROOK)) rights &= ~CASTLE_BK;
    if (!holds(56, BLACK, ROOK)) rights &= ~CASTLE_BQ;
    board.castle_rights = rights;
}

// An en-passant capture removes the pawn behind the square, so the square is
// kept only where the side that just moved can have made a double step onto
// the square in front of it.
static void drop_unsupported_ep() {
    int ep = board.ep_square;
    if (ep == NO_SQUARE) return;
    int mover = board.side_ntm;
    int rank = ep >> 3;
    int pawn_sq = ep - pawn_dir[board.side_tm];      // where the double-stepped pawn stands
    int origin = ep + pawn_dir[board.side_tm];       // where it came from
    int ok = rank == (mover == WHITE ? 2 : 5)
          && holds(pawn_sq, mover, PAWN)
          && board.color[ep] == EMPTY && board.color[origin] == EMPTY;
    if (!ok) board.ep_square = NO_SQUARE;
}

// Positions that the move machinery cannot play from: the text of the refusal,
// or null.
static const char* illegal_position() {
    constexpr const char* no_king[2] = {"no white king", "no black king"};
    for (int c = WHITE; c <= BLACK; c++) {
        BITBOARD own = board.color_bb[c];
        int kings = pop_count(board.piece_bb[KING] & own);
        if (kings == 0) return no_king[c];
        if (kings > 1) return "more than one king of a side";
        if (pop_count(board.piece_bb[PAWN] & own) > 8) return "more than 8 pawns of a side";
    }
    if (board.piece_bb[PAWN] & RANKS_1_8) return "pawn on first or last rank";
    int tm = board.side_tm, ntm = board.side_ntm;
    if (is_attacked(board.king_square[ntm], tm)) return "side not to move in check";
    if (pop_count(attack_squares(board.king_square[tm], tm ^ 1)) > 2) return "more than two checkers";
    return nullptr;
}

// The placement field must describe eight ranks of eight squares each: a
// rank cut short, or a board of four ranks, is no position at all. Checked
// as each rank ends; `last` is 1 at the end of the field.
static int placement_error(int rank, int file, int last, char* error, int size) {
    if (file != 8) snprintf(error, size, "FEN parse error: rank %i has %i squares, not 8\n", rank + 1, file);
    else if (last && rank == 1) snprintf(error, size, "FEN parse error: rank 1 missing\n");
    else if (last && rank > 1) snprintf(error, size, "FEN parse error: ranks 1-%i missing\n", rank);
    else return 0;
    return 1;
}

static long clamp_long(long v, long lo, long hi) { return v < lo ? lo : v > hi ? hi : v; }

// Reads the string into the board; on failure writes the message into error
// and returns 0. The board may then be half-built: the caller sets up the
// start position over it.
static int parse_fen(const char* fen, char* error, int size) {
    for (int s = 0; s < 64; s++) {
        board.piece[s] = EMPTY;
        board.color[s] = EMPTY;
    }
    board.castle_rights = 0;
    board.ep_square = NO_SQUARE;
    board.fifty_count = 0;
    board.move_number = 1;
    board.side_tm = WHITE;
    board.side_ntm = BLACK;

    int field = 1, rank = 7, file = 0, blanks = 0;
    int number_read = 0;    // fields 5 and 6 take one number each
    for (const char* p = fen; *p; p++) {
        char ch = *p;
        if (ch == ' ') {
            if (field == 1 && placement_error(rank, file, 1, error, size)) return 0;
            field++;
            blanks++;
            number_read = 0;
            continue;
        }
        switch (field) {
        case 1: {
            if (ch == '/') {
                if (placement_error(rank, file, 0, error, size)) return 0;
                rank--;
                file = 0;
            }
            if (file > 7 || rank < 0) {
                snprintf(error, size, "FEN parse error: square off board\n");
                return 0;
            }
            const char* w = strchr("PNBRQK", ch);
            const char* b = strchr("pnbrqk", ch);
            if (w || b) {
                int s = rank * 8 + file;
                board.piece[s] = uint8_t(w ? w - "PNBRQK" : b - "pnbrqk");
                board.color[s] = int8_t(w ? WHITE : BLACK);
                file++;
            } else if (ch >= '1' && ch <= '8') {
                file += ch - '0';
                // A run of empty squares may end at the h-file, never past it.
                if (file > 8) {
                    snprintf(error, size, "FEN parse error: square off board\n");
                    return 0;
                }
            }
            break;
        }
        case 2:
            if (ch == 'w' || ch == 'W') board.side_tm = WHITE;
            else if (ch == 'b' || ch == 'B') board.side_tm = BLACK;
            else {
                snprintf(error, size, "FEN parse error: bad side to move char '%c'\n", ch);
                return 0;
            }
            board.side_ntm = int8_t(board.side_tm ^ 1);
            break;
        case 3: {
            const char* r = strchr("KkQq", ch);
            if (r) board.castle_rights |= 1 << (r - "KkQq");
            else if (ch != '-') {
                snprintf(error, size, "FEN parse error: bad castle status char '%c'\n", ch);
                return 0;
            }
            break;
        }
        case 4:
            if (ch >= 'a' && ch <= 'h' && p[1] >= '1' && p[1] <= '8') {
                board.ep_square = (p[1] - '1') * 8 + (ch - 'a');
                p++;
            } else if (ch != '-') {
                snprintf(error, size, "FEN parse error: bad ep square '%c%c'\n", ch, p[1]);
                return 0;
            }
            break;
        case 5:
        case 6:
            if (!number_read) {
                long v = strtol(p, nullptr, 10);
                if (field == 5) board.fifty_count = int32_t(clamp_long(v, 0, 100000));
                else board.move_number = int32_t(clamp_long(v, 1, 1000000));
                number_read = 1;
            }
            break;
        default:
            break;
        }
    }
    if (blanks < 2) {
        snprintf(error, size, "FEN parse error: not enough information\n");
        return 0;
    }

    initialize_bitboards();
    drop_unsupported_rights();
    drop_unsupported_ep();
    if (const char* why = illegal_position()) {
        snprintf(error, size, "FEN parse error: illegal position (%s)\n", why);
        return 0;
    }
    return 1;
}

char fen_error[80] = "";

int initialize_board(const char* fen, int report) {
    game_over = 0;
    game_result = RESULT_NONE;
    search_age = 0;
    if (fen == nullptr) {
        yarvo_side = BLACK;
        fen = start_fen;
    } else {
        yarvo_side = EMPTY;
    }

    char error[sizeof fen_error];
    if (!parse_fen(fen, error, sizeof error)) {
        initialize_board(nullptr);
        memcpy(fen_error, error, sizeof fen_error);
        if (report) print("%s", error);
        return 0;
    }
    initialize_hashkey();
    reset_clocks();
    board.game_entry = board.game_stack;
    fen_error[0] = 0;
    return 1;
}
