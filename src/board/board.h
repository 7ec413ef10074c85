// The board and move machinery: the position record `board`, the chess codes,
// bitboard primitives, attack tables, move generation, make/unmake, exchange
// evaluation, the self-check and perft.
#pragma once

#include <cstdint>

using BITBOARD = uint64_t;
using MOVE = uint32_t;
using VALUE = int16_t;

constexpr int WHITE = 0, BLACK = 1;
constexpr int PAWN = 0, KNIGHT = 1, BISHOP = 2, ROOK = 3, QUEEN = 4, KING = 5, EMPTY = 6;
constexpr int NO_SQUARE = 64;
constexpr int CASTLE_WK = 1, CASTLE_BK = 2, CASTLE_WQ = 4, CASTLE_BQ = 8;
constexpr int MAX_PLY = 128;
// The game history: a GUI may send games of thousands of plies (shuffles
// no one claims a draw for), and the search needs MAX_PLY more.
constexpr int GAME_STACK_SIZE = 4096;
constexpr int MOVE_STACK_SIZE = 16384;
constexpr int LINE_RANK = 0, LINE_A1H8 = 1, LINE_A8H1 = 2, LINE_FILE = 3;

// Field extraction from a MOVE word; bits 15-31 carry an ordering score that
// every consumer masks off.
constexpr int move_to(MOVE m) { return int(m & 63); }
constexpr int move_from(MOVE m) { return int((m >> 6) & 63); }
constexpr int move_promote(MOVE m) { return int((m >> 12) & 7); }
// The move alone, its ordering score cut off.
constexpr MOVE bare_move(MOVE m) { return m & 0x7fff; }
constexpr MOVE make_move_word(int from, int to, int promote = 0) {
    return MOVE(to | (from << 6) | (promote << 12));
}
// The rook's squares when the king castles from king_from to king_to (two
// files either way): from its corner to the square the king crosses.
struct ROOK_SQUARES {
    int from, to;
};
constexpr ROOK_SQUARES castling_rook(int king_from, int king_to) {
    return king_to > king_from ? ROOK_SQUARES{king_from + 3, king_from + 1}
                               : ROOK_SQUARES{king_from - 4, king_from - 1};
}

#include "eval/records.h"
#include "search/records.h"

struct GAME_ENTRY {
    MOVE move;
    uint8_t captured;
    int32_t ep_square;
    int32_t castle_rights;
    int32_t fifty_count;
    uint64_t hashkey;
    uint64_t pawn_hashkey;
};

struct SPLIT_POINT;

// The one position record of a process. Fields in this order; the later
// regions hold the process's own search state.
struct BOARD {
    BITBOARD piece_bb[6];
    BITBOARD color_bb[2];
    BITBOARD occupied_bb;
    uint8_t piece[64];
    int8_t color[64];
    int32_t king_square[2];
    int32_t piece_count[2];
    int8_t side_tm;
    int8_t side_ntm;
    int32_t ep_square;
    int32_t castle_rights;
    int32_t fifty_count;
    uint64_t hashkey;
    int32_t move_number;
    GAME_ENTRY* game_entry;
    GAME_ENTRY game_stack[GAME_STACK_SIZE];
    MOVE move_stack[MOVE_STACK_SIZE];
    MOVE pv[MAX_PLY][MAX_PLY];
    SEARCH_BLOCK search_stack[MAX_PLY];
    MOVE threat_move[MAX_PLY + 1];
    EVAL_INFO eval_info[MAX_PLY];
    PAWN_ENTRY pawn_entry;
    int32_t id;
    int32_t split_ply_stack[MAX_PLY];
    int32_t* split_ply;
    SPLIT_POINT* split_point_stack[MAX_PLY + 1];
    SPLIT_POINT** split_point;
};

extern BOARD board;

// ---- vocabulary tables (init) ----
extern const char piece_char[14];            // "PNBRQK\0pnbrqk\0"
extern const char piece_str[6][7];
extern const char color_str[2][6];
extern const int32_t castle_rights_mask[64];
extern const int pawn_dir[2];
extern const uint8_t pawn_promote_rank[2];

// ---- start-up tables and keys (init, rand) ----
extern BITBOARD mask_bb[64];
extern BITBOARD knight_moves_bb[64];
extern BITBOARD king_moves_bb[64];
extern BITBOARD pawn_caps_bb[2][64];
extern BITBOARD in_between_bb[64][64];
extern BITBOARD castle_ks_mask[2];
extern BITBOARD castle_qs_mask[2];
extern uint64_t zobrist_piece[2][6][64];
extern uint64_t zobrist_ep[65];
extern uint64_t zobrist_castle[16];
extern uint64_t zobrist_stm;

extern uint64_t random_buffer[32];
extern int rp1, rp2;

void initialize_data();
// Sets up the position of a FEN text, or the start position for null. A text
// that is no legal position sets up the start position instead and gives 0;
// its reason is kept in fen_error ("" after a good set-up) and printed unless
// `report` is 0.
int initialize_board(const char* fen, int report = 1);
extern char fen_error[80];
void initialize_bitboards();
void initialize_hashkey();
uint64_t random_hashkey();

// ---- bitboard primitives and slider tables (bit) ----
extern BITBOARD attack_mask[64][4];
extern BITBOARD attack_bb[64][4][64];
// The squares a bishop or a rook on s would attack on an empty board: a slider
// off these lines cannot attack s, whatever stands between.
extern BITBOARD bishop_rays_bb[64];
extern BITBOARD rook_rays_bb[64];
extern const int lsb_64_table[64];

// Lowest set bit; 63 for an empty set, as the table-driven scan gives.
inline int first_square(BITBOARD b) { return b ? __builtin_ctzll(b) : 63; }
// Highest set bit; 0 for an empty set.
inline int last_square(BITBOARD b) { return b ? 63 - __builtin_clzll(b) : 0; }
inline int pop_count(BITBOARD b) { return __builtin_popcountll(b); }

BITBOARD fill_up(BITBOARD gen, BITBOARD pro);
BITBOARD fill_down(BITBOARD gen, BITBOARD pro);
BITBOARD fill_left(BITBOARD gen, BITBOARD pro);
BITBOARD fill_right(BITBOARD gen, BITBOARD pro);
BITBOARD fill_up_left(BITBOARD gen, BITBOARD pro);
BITBOARD fill_up_right(BITBOARD gen, BITBOARD pro);
BITBOARD fill_down_left(BITBOARD gen, BITBOARD pro);
BITBOARD fill_down_right(BITBOARD gen, BITBOARD pro);
BITBOARD smear_up(BITBOARD b);
BITBOARD smear_down(BITBOARD b);
extern BITBOARD (*const smear_forward[2])(BITBOARD);
extern BITBOARD (*const fill_forward[2])(BITBOARD, BITBOARD);

BITBOARD fill_attacks_knight(BITBOARD set);
BITBOARD fill_attacks_bishop(BITBOARD set, BITBOARD occupied);
BITBOARD fill_attacks_rook(BITBOARD set, BITBOARD occupied);
BITBOARD flood_fill_king(BITBOARD start, BITBOARD barrier, int limit);

void initialize_attacks();

// Occupancy index of a line: two masked halves folded by one 32-bit multiply.
inline int line_index(int s, int line, BITBOARD occ) {
    BITBOARD m = occ & attack_mask[s][line];
    uint32_t lo = uint32_t(m), hi = uint32_t(m >> 32);
    if (line == LINE_FILE) return int(((lo | (hi << 3)) * 0x01041041u) >> 26);
    return int(((lo | hi) * 0x02020202u) >> 26);
}
inline BITBOARD horizontal_attacks(int s, BITBOARD occ) { return attack_bb[s][LINE_RANK][line_index(s, LINE_RANK, occ)]; }
inline BITBOARD diagA1H8_attacks(int s, BITBOARD occ) { return attack_bb[s][LINE_A1H8][line_index(s, LINE_A1H8, occ)]; }
inline BITBOARD diagA8H1_attacks(int s, BITBOARD occ) { return attack_bb[s][LINE_A8H1][line_index(s, LINE_A8H1, occ)]; }
inline BITBOARD vertical_attacks(int s, BITBOARD occ) { return attack_bb[s][LINE_FILE][line_index(s, LINE_FILE, occ)]; }
inline BITBOARD bishop_attacks(int s, BITBOARD occ) { return diagA1H8_attacks(s, occ) | diagA8H1_attacks(s, occ); }
inline BITBOARD rook_attacks(int s, BITBOARD occ) { return horizontal_attacks(s, occ) | vertical_attacks(s, occ); }
BITBOARD attacks_bb(int type, int s);

// ---- attack, check and legality queries (check) ----
BITBOARD attack_squares(int s, int c);
BITBOARD check_squares();
// The checkers check_squares last found at each history depth, with the
// position they belong to.
struct CHECK_ENTRY {
    uint64_t hashkey;
    BITBOARD occupied;
    BITBOARD checkers;
};
extern CHECK_ENTRY check_cache[GAME_STACK_SIZE + 1];
// Every square colour c attacks: pawn diagonals, leaper targets and slider
// lines up to and including the first piece.
BITBOARD attacked_squares(int c);
int is_attacked(int s, int c);
int in_check();
int is_pinned(int s, int c);
int is_legal(MOVE m);
void check_legality(MOVE* first, MOVE*& end);
int move_is_valid(MOVE m);
int is_repetition(int count);
// A position no sequence of legal moves can end in mate.
int insufficient_material();

// ---- move generation (gen) ----
MOVE* generate_moves(MOVE* list);
MOVE* generate_captures(MOVE* list);
MOVE* generate_checks(MOVE* list);
MOVE* generate_evasions(MOVE* list, BITBOARD checkers);
// All legal moves of the position, in generation order; used by the root,
// the game-result check, the move parser and the console commands.
MOVE* generate_legal_moves(MOVE* list);

// ---- make and unmake ----
int make_move(MOVE m);
void unmake_move();

// ---- static exchange evaluation ----
int see(int to, int from);
// see(to, from), given every square the side not to move attacks
// (attacked_squares): quicker when many moves of one position are valued.
int see_mapped(int to, int from, BITBOARD attacked);

// ---- self-check and perft ----
void verify();
uint64_t perft(int depth, MOVE* list);

// ---- the engine's own consistency checks ----
// A failed check prints its diagnosis and ends the program with status 0, as
// a user expects; a test binary installs `failed_check_hook` to end with a
// failure instead (the hook does not return).
extern void (*failed_check_hook)();
[[noreturn]] void end_after_failed_check();
[[noreturn]] void assert_failed(const char* unit, int line, const char* text);
#define ASSERT(c) ((c) ? (void)0 : assert_failed(__FILE_NAME__, __LINE__, #c))

// A table's slot for a key: key % size exactly, without a divide on the hot
// path. A power-of-two size takes a mask, any other size a multiply by a
// precomputed reciprocal. Each table keeps one record, rebuilt whenever its
// size is found changed, so the size globals stay the only truth.
struct KEY_INDEX {
    uint64_t size;    // the size the fields below were made for (0: none yet)
    uint64_t mask;    // size - 1 when size is a power of two
    uint64_t magic;   // the reciprocal, 0 when the mask is used
    int32_t shift;
};
void key_index_build(KEY_INDEX& index, uint64_t size);
inline uint64_t key_index(KEY_INDEX& index, uint64_t key, uint64_t size) {
    if (index.size != size) [[unlikely]] key_index_build(index, size);
    if (index.magic == 0) return key & index.mask;
    // Quotient by the round-up reciprocal (exact for every 64-bit key), then
    // the remainder.
    uint64_t t = uint64_t((unsigned __int128)key * index.magic >> 64);
    uint64_t q = (t + ((key - t) >> 1)) >> index.shift;
    return key - q * size;
}
