// The static evaluation: weight tables and the parameter table that exposes
// them, the tapered evaluation with its cache, pawn structure with its cache,
// king safety and endgame terms.
#pragma once

#include <cstdint>
#include "board/board.h"

constexpr int MAX_PHASE = 128;

struct EVAL_PARAMETER {
    int16_t* values;
    int32_t dimensions;
    int32_t size1;
    int32_t size2;
};

// The design's 25 rows, then the terms added after them.
constexpr int EVAL_PARAMETER_COUNT = 29;

// ---- weights (initeval) ----
extern int16_t piece_value[7];
extern int16_t piece_endgame_value[7];
extern int16_t piece_square_value[2][6][64];
extern int16_t development_value[5];
extern int16_t early_queen_value;
extern int16_t passed_pawn_value[8];
extern int16_t connected_pp_value;
extern int16_t weak_pawn_value;
extern int16_t doubled_pawn_value;
extern int16_t bishop_pair_value;
extern int16_t rook_on_seventh_value[2];
extern int16_t rook_open_file_value[4];
extern int16_t mobility_value[6][32];
extern int16_t safe_mobility_value[6][32];
extern int16_t king_shelter_value[2][41];
extern int16_t king_safety_att_value[41];
extern int16_t king_safety_block_value[21];
extern int16_t king_safety_def_percentage[41];
extern int16_t king_safety_att_weight[6];
extern int16_t king_safety_block_weight[2];
extern int16_t king_safety_def_weight[6];
extern int16_t lost_castling_value[2];
extern int16_t trapped_rook_value;
extern int16_t king_bishop_square_value[64];
extern int16_t king_endgame_square_value[64];
extern int16_t side_tm_value;
extern int16_t bishop_trapped_value;
// [0: the side to move's, 1: the other side's][pieces threatened - 1, at most 3]
extern int16_t threat_value[2][3];
// How much of the endgame score (in 128ths) the side ahead in it loses when
// it has no pawn or one: [its pawns][its pieces' lead over the other side's,
// counting a minor piece 3, a rook 5 and a queen 9: none or less, up to 3,
// up to 5, more]. Without pawns a minor piece more does not win.
extern int16_t drawish_endgame_value[2][4];
// The same for a side ahead with two pawns or more when each side has one
// bishop and the two stand on squares of opposite colours: [0: no other
// piece on the board, 1: other pieces too].
extern int16_t opposite_bishops_value[2];
int drawish_endgame_share(int strong);

extern EVAL_PARAMETER eval_parameter[EVAL_PARAMETER_COUNT + 1];
extern EVAL_PARAMETER best_params[EVAL_PARAMETER_COUNT + 1];

extern BITBOARD development_mask[2];
extern BITBOARD trapped_rook_mask[2][8];
extern const uint8_t shelter_file[4];

void initialize_eval();
// Re-derives black's half of the piece-square table from white's.
void mirror_piece_square_values();
void initialize_params(EVAL_PARAMETER* set);
void copy_params(const EVAL_PARAMETER* source, EVAL_PARAMETER* target);
void free_params(EVAL_PARAMETER* set);
void print_params(const EVAL_PARAMETER* set);
// evalparam with its words (the command word first) and their count.
void set_eval_param(char** words, int count);

// ---- tuner (tune) ----
struct PGN_GAME;
void tune_pgn(const char* path);
void modify_eval(EVAL_PARAMETER* table, int failures);
int tune_pgn_func(void* data, PGN_GAME* game);

// ---- fit to game results (fit) ----
// Appends the quiet positions of the decided and drawn games of a PGN file,
// each with its game's result, to a text file.
void fit_data(const char* pgn_path, const char* out_path);
// Fits the weights of the parameter table to a file of positions and results;
// the positions of a second file (none when null), games the fit does not
// learn from, are scored beside.
constexpr int FIT_PASSES = 10;
constexpr int FIT_PROCESSES = 1;
constexpr int FIT_MAX_PROCESSES = 64;
void fit_weights_to(const char* path, int passes, int processes, const char* others_path);

// ---- caches (layouts shared with the hash tables) ----
struct EVAL_ENTRY {
    uint64_t hashkey;
    EVAL_INFO info;
};

extern PAWN_ENTRY* pawn_hash_table;
extern EVAL_ENTRY* eval_hash_table;
extern KEY_INDEX pawn_hash_index, eval_hash_index;   // slots of the two caches
extern uint32_t pawn_hash_size;
extern uint32_t eval_hash_size;
extern uint64_t pawn_hash_probes, pawn_hash_hits;
extern uint64_t eval_hash_probes, eval_hash_hits;

// ---- board geometry the terms share ----
constexpr BITBOARD FILE_A_BB = 0x0101010101010101ull;
constexpr BITBOARD FILE_H_BB = 0x8080808080808080ull;
constexpr BITBOARD RANK_1_BB = 0x00000000000000FFull;
constexpr BITBOARD RANK_8_BB = 0xFF00000000000000ull;
constexpr BITBOARD LIGHT_SQUARES_BB = 0x55AA55AA55AA55AAull;

// One rank towards the opponent of colour c (white up, black down), and back.
inline BITBOARD shift_forward(BITBOARD b, int c) { return c == WHITE ? b << 8 : b >> 8; }
inline BITBOARD shift_backward(BITBOARD b, int c) { return c == WHITE ? b >> 8 : b << 8; }
// One file towards a (west) or h (east), nothing wrapping round the edge.
inline BITBOARD shift_west(BITBOARD b) { return (b & ~FILE_A_BB) >> 1; }
inline BITBOARD shift_east(BITBOARD b) { return (b & ~FILE_H_BB) << 1; }
// Relative rank of a square for colour c: 0 is that colour's home rank.
inline int relative_rank(int square, int c) { return (square ^ (56 * c)) >> 3; }

// ---- evaluation terms (eval, pawns, king) ----
VALUE evaluate(EVAL_INFO* info);
VALUE material_balance();
int can_mate(int colour);
VALUE evaluate_pawns();
VALUE evaluate_passed_pawns(int colour);
VALUE evaluate_king_safety(int colour);
VALUE evaluate_endgame();
int16_t evaluate_mobility(BITBOARD attacks, int type, int colour);
int16_t evaluate_knight(int square, int colour);
int16_t evaluate_bishop(int square, int colour);
int16_t evaluate_rook(int square, int colour);
int16_t evaluate_queen(int square, int colour);

// What the pieces attack, gathered by the piece terms as they go, for the
// term that weighs both sides' attacks at once (threats).
struct EVAL_ATTACKS {
    BITBOARD by[2][6];        // squares attacked by a colour's pieces of a type
    BITBOARD all[2];          // by any of them, once every piece has been seen
};
extern EVAL_ATTACKS eval_attacks;
// Pieces (not pawns or the king) of a colour attacked by a lesser enemy
// piece, or attacked and not defended; needs the attacks of both sides.
int threatened_pieces(int colour);
VALUE evaluate_threats(int colour);
