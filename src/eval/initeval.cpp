// The evaluation's weights with their defaults, the parameter table through
// which the console and the tuner see them, parameter sets, and the masks the
// evaluation terms derive from the board geometry once at start-up.
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "frontend/frontend.h"

// ---- weights ----

// Fitted to game results (`fit`); the hand-set ones they replaced are
// weights/hand-set.ini.

int16_t piece_value[7] = {106, 394, 397, 605, 1202, 10000, 0};
int16_t piece_endgame_value[7] = {110, 400, 400, 620, 1200, 10000, 0};

// White's half is the parameter; black's half is its vertical mirror,
// derived at start-up and whenever white's half changes.
int16_t piece_square_value[2][6][64] = {{
    {   // pawn
          0,   0,   0,   0,   0,   0,   0,   0,
          3,  -6, -13, -13,  -5,   0,   5, -17,
         -1,   6,   0,   6,  -3,   4,  -3, -10,
          0,   1,  -1,  20,  16,   0,   2,   2,
         -2,  -3,   8,   2,   3,  -4,   1,   3,
          2,   0,   5,   0,   2,   0,  -1,   0,
          0,   1,   1,  -1,   1,   1,  -1,   0,
          0,   0,   0,   0,   0,   0,   0,   0,
    },
    {   // knight
         -6,  -6,  -2,   1,   0,  -3,  -4,  -6,
         -5,  -3,  -1,   4,   5,   0,  -2,  -5,
          0,  -3, -11,   6,   9,  -4,   2,  -5,
         -4,   0,   8,  10,   9,   8,   0,  -6,
         -2,   3,   8,  11,  12,  11,  -4,   0,
         -2,   0,   5,  10,   6,   4,  -1,  -2,
         -5,  -3,  -1,   0,   0,   0,  -3,  -5,
         -9,  -4,  -2,  -1,  -1,  -2,  -4,  -6,
    },
    {   // bishop
         -1,  -3,  -4,  -8,  -8,  -3,  -2,   0,
         -1,  15,   2,  -2,  -3,   1,   7,  -4,
         -4,   4,   6,  -6,  -5,   3,   1,  -7,
         -5,  -3,   0,   5,  11,  -1,  -4,  -8,
         -8,  -2,   0,  10,   7,   0,  -2,  -6,
         -4,   1,   4,   1,   1,   3,   0,  -3,
         -3,   2,  -1,  -1,  -2,   2,   2,  -3,
          0,  -2,  -4,  -7,  -7,  -4,  -2,   0,
    },
    {   // rook
         -4, -10,  -3,  -1,   2,   9,   1, -12,
          1,   0,   1,  -1,  -2,  -1,   1,   0,
         -1,   0,   0,   0,   1,   2,   2,   1,
          0,  -1,   1,  -1,  -1,   1,   0,  -1,
          2,   1,   1,   2,   0,   0,   0,   0,
          0,   1,   1,   1,  -1,   0,   0,   0,
          1,   0,   2,   0,   1,   1,   1,   0,
          1,   0,   1,   0,   0,   0,   0,   0,
    },
    {   // queen
         -1,   1,   2,  -3,  -3,   1,  -1,  -1,
          0,   0,  -3,  -2,   2,   2,  -1,   0,
          0,   1,   0,   5,  -1,  -1,   1,  -1,
         -3,   0,   2,   3,   0,   1,  -2,   0,
          0,   0,   0,   0,   2,   0,  -1,   0,
          0,  -1,   1,  -1,   0,   1,   1,   1,
         -1,  -2,   0,   0,   0,   0,   0,   0,
          0,   0,   0,   0,   0,   0,   0,   0,
    },
    {   // king
          0,   0,   8,   0,   0,   0,   8,   0,
         -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,
         -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,
         -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,
         -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,
         -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,
         -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,
         -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8,
    },
}};

int16_t development_value[5] = {15, 2, -2, -5, -15};
int16_t early_queen_value = -30;
int16_t passed_pawn_value[8] = {0, 102, 75, 38, 26, 8, 6, 0};
int16_t connected_pp_value = 30;
int16_t weak_pawn_value = -29;
int16_t doubled_pawn_value = -19;
int16_t bishop_pair_value = 26;
int16_t rook_on_seventh_value[2] = {0, 17};
// Indexed by (own pawns on the file) + 2 (enemy pawns on the file): an open
// file is best, a half-open one (enemy pawns only) next, a closed one worst.
int16_t rook_open_file_value[4] = {9, 0, 6, -18};

int16_t mobility_value[6][32] = {
    {0},
    {-21, -16, -21, -20, -6, -4, -5, 2, 6},
    {-19, -12, -10, -5, 6, -1, 1, 5, 3, 4, 11, 8, 17, 15},
    {-26, -9, -13, -7, -3, -1, -6, 5, 10, 12, 10, 14, 18, 21, 9},
    {-20, -20, -20, -18, -18, -18, -18, -15, -18, -11, -8, -9, -1, 0, 4, 8, 9, 11, 13, 14, 16, 16,
     18, 18, 19, 19, 20, 20},
    {0},
};

int16_t safe_mobility_value[6][32] = {
    {0},
    {-40, -32, -22, -19, -9, -5, -1, 2, 8},
    {-70, -42, -27, -10, -13, -1, 5, 4, 8, 10, 12, 17, 20, 20},
    {-20, -16, -22, -9, -12, 3, 4, 12, 5, 10, 6, 16, 14, 18, 13},
    {-30, -29, -27, -25, -23, -20, -16, -14, -9, -7, -7, -6, -7, 2, 0, 3, 2, 3, 7, 10, 13, 15, 20,
     25, 28, 30, 32, 33},
    {0},
};

int16_t king_shelter_value[2][41] = {
    {30, 21, 13, 6, 1, -4, -8, -11, -13, -15, -17, -18, -19, -19, -20, -20, -20, -21, -21, -22,
     -23, -25, -27, -29, -32, -36, -41, -46, -53, -61, -70},
    {22, 26, 17, -1, 7, -6, -1, 0, -7, -9, -11, -1, -14, -16, -17, -21, -18, -19, -19, -19, -20,
     -21, -21, -25, -22, -23, -23, -24, -26, -27, -29, -31, -33, -36, -39, -30, -47, -52, -57, -63,
     -63},
};

int16_t king_safety_att_value[41] = {
    93, 96, 94, 86, 88, 76, 69, 65, 53, 48, 39, 29, 20, 12, 8, 6, 5, 4, 3, 2, 1, 0, -2, -4, -7,
    -10, -14, -18, -24, -30, -38, -48, -60, -70, -82, -95, -110, -130, -160, -200, -250,
};
int16_t king_safety_block_value[21] = {
    40, 32, 25, 19, 14, 10, 7, 5, 3, 1, 0, -1, -3, -5, -7, -10, -14, -19, -25, -32, -40,
};
int16_t king_safety_def_percentage[41] = {
    150, 144, 138, 133, 129, 124, 121, 117, 114, 112, 109, 107, 106, 104, 103, 102, 101, 101, 100,
    100, 100, 100, 100, 99, 99, 98, 97, 96, 94, 93, 91, 88, 86, 83, 79, 76, 71, 67, 62, 56, 50,
};
int16_t king_safety_att_weight[6] = {0, 1, 1, 3, 7, 0};
int16_t king_safety_block_weight[2] = {2, 5};
int16_t king_safety_def_weight[6] = {4, 2, 2, 4, 7, 0};
int16_t lost_castling_value[2] = {-14, -39};
int16_t trapped_rook_value = -38;

// The enemy king's square as a light-square bishop sees it: the light
// corners h1 and a8, where bishop and knight mate, score most.
int16_t king_bishop_square_value[64] = {
    -41, -31, -20, -10,  11,  19,  24,  38,
    -30, -25, -15,  -4,   5,  10,  25,  26,
    -19, -15,  -4,  -1,  -2,   5,  14,  19,
    -10,  -6,   0,   0,   0,  -3,   5,   9,
     10,   5,   0,   0,  -2,   0,  -5,  -9,
     20,  15,   6,  -2,   0,  -6, -12, -20,
     30,  25,  14,   4,  -6, -13, -16, -29,
     40,  30,  20,   9, -10, -17, -23, -24,
};

int16_t king_endgame_square_value[64] = {
    -19, -18, -15, -13, -13, -19, -16, -30,
    -18, -15, -10,  -9,  -7, -10, -17, -17,
    -16, -10,   0,   3,   5,   2, -10, -15,
    -14, -10,   1,   6,  10,   3,  -9, -13,
    -14, -10,   1,   6,  10,   3,  -9, -13,
    -16, -10,   0,   3,   5,   2, -10, -15,
    -18, -15, -10,  -9,  -7, -10, -17, -17,
    -19, -18, -15, -13, -13, -19, -16, -30,
};

int16_t side_tm_value = -4;
int16_t bishop_trapped_value = -100;

int16_t threat_value[2][3] = {{0, 0, 0}, {0, 0, 0}};
int16_t drawish_endgame_value[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
int16_t opposite_bishops_value[2] = {0, 0};

// ---- the parameter table ----

// The row number is the public parameter number of evalparam and the tuner;
// rows no term reads stay so that the numbering holds.
EVAL_PARAMETER eval_parameter[EVAL_PARAMETER_COUNT + 1] = {
    {piece_value, 1, 7, 0},
    {&piece_square_value[WHITE][0][0], 2, 6, 64},
    {development_value, 1, 5, 0},
    {&early_queen_value, 0, 0, 0},
    {passed_pawn_value, 1, 8, 0},
    {&connected_pp_value, 0, 0, 0},
    {&weak_pawn_value, 0, 0, 0},
    {&doubled_pawn_value, 0, 0, 0},
    {&bishop_pair_value, 0, 0, 0},
    {rook_on_seventh_value, 1, 2, 0},
    {rook_open_file_value, 1, 4, 0},
    {&mobility_value[0][0], 2, 6, 32},
    {&safe_mobility_value[0][0], 2, 6, 32},
    {&king_shelter_value[0][0], 2, 2, 41},
    {king_safety_att_value, 1, 41, 0},
    {king_safety_block_value, 1, 21, 0},
    {king_safety_def_percentage, 1, 41, 0},
    {king_safety_att_weight, 1, 6, 0},
    {king_safety_block_weight, 1, 2, 0},
    {king_safety_def_weight, 1, 6, 0},
    {lost_castling_value, 1, 2, 0},
    {&trapped_rook_value, 0, 0, 0},
    {king_bishop_square_value, 1, 64, 0},
    {king_endgame_square_value, 1, 64, 0},
    {&side_tm_value, 0, 0, 0},
    {&threat_value[0][0], 2, 2, 3},
    {piece_endgame_value, 1, 7, 0},
    {&drawish_endgame_value[0][0], 2, 2, 4},
    {opposite_bishops_value, 1, 2, 0},
    {nullptr, 0, 0, 0},
};

EVAL_PARAMETER best_params[EVAL_PARAMETER_COUNT + 1];

// ---- derived masks ----

BITBOARD development_mask[2];
BITBOARD trapped_rook_mask[2][8];
const uint8_t shelter_file[4] = {5, 7, 0, 3};

static int element_count(const EVAL_PARAMETER& row) {
    if (row.dimensions == 0) return 1;
    if (row.dimensions == 1) return row.size1;
    return row.size1 * row.size2;
}

void mirror_piece_square_values() {
    for (int p = PAWN; p <= KING; p++)
        for (int s = 0; s < 64; s++)
            piece_square_value[BLACK][p][s] = piece_square_value[WHITE][p][s ^ 56];
}

void initialize_eval() {
    mirror_piece_square_values();

    development_mask[WHITE] = mask_bb[1] | mask_bb[2] | mask_bb[5] | mask_bb[6];
    development_mask[BLACK] = mask_bb[57] | mask_bb[58] | mask_bb[61] | mask_bb[62];

    // A rook between its king and the near corner (or on the corner's pawn
    // square) cannot get out while the king stays there.
    for (int c = WHITE; c <= BLACK; c++) {
        int home = 7 * c;
        for (int f = 0; f < 8; f++) {
            BITBOARD king_bb = mask_bb[home * 8 + f];
            if (f <= 2)
                trapped_rook_mask[c][f] = fill_left(king_bb, ~BITBOARD(0)) | mask_bb[(56 * c) ^ 8];
            else if (f >= 5)
                trapped_rook_mask[c][f] = fill_right(king_bb, ~BITBOARD(0)) | mask_bb[(56 * c) ^ 15];
            else
                trapped_rook_mask[c][f] = 0;
        }
    }
}

// ---- parameter sets ----

void initialize_params(EVAL_PARAMETER* set) {
    int i = 0;
    for (; eval_parameter[i].values != nullptr; i++) {
        set[i].dimensions = eval_parameter[i].dimensions;
        set[i].size1 = eval_parameter[i].size1;
        set[i].size2 = eval_parameter[i].size2;
        set[i].values = static_cast<int16_t*>(calloc(size_t(element_count(set[i])), sizeof(int16_t)));
    }
    set[i] = EVAL_PARAMETER{nullptr, 0, 0, 0};
}

void copy_params(const EVAL_PARAMETER* source, EVAL_PARAMETER* target) {
    for (int i = 0; source[i].values != nullptr && target[i].values != nullptr; i++)
        memcpy(target[i].values, source[i].values, size_t(element_count(source[i])) * sizeof(int16_t));
    if (target == eval_parameter) mirror_piece_square_values();
}

void free_params(EVAL_PARAMETER* set) {
    for (int i = 0; set[i].values != nullptr; i++) free(set[i].values);
}

void print_params(const EVAL_PARAMETER* set) {
    for (int i = 0; set[i].values != nullptr; i++) {
        print("evalparam %i ", i);
        if (set[i].dimensions == 0) {
            print("%i\n", int(set[i].values[0]));
            continue;
        }
        int n = element_count(set[i]);
        for (int k = 0; k < n; k++) print(" %i", int(set[i].values[k]));
        print("\n");
    }
}

// ---- the evalparam command ----

// A decimal number as atoi reads it (leading blanks, a sign, digits up to the
// first non-digit, none gives 0), but without overflow: the result is the
// number modulo 2^64, so its low 16 bits are the exact number's; `huge` tells
// that its magnitude passed 2^31.
static uint64_t read_decimal(const char* word, bool* huge) {
    *huge = false;
    if (word == nullptr) return 0;
    const char* p = word;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + uint64_t(*p - '0');
        if (v > 0x80000000u) *huge = true;
    }
    return negative ? ~v + 1 : v;
}

void set_eval_param(char** words, int count) {
    if (count < 3) {
        print("Usage: evalparam param_number value(s)...\n");
        return;
    }
    bool huge;
    int64_t number = int64_t(read_decimal(words[1], &huge));
    if (huge || number < 0 || number >= EVAL_PARAMETER_COUNT) {
        print("Invalid parameter number.\n");
        return;
    }
    EVAL_PARAMETER& row = eval_parameter[number];
    int n = row.dimensions == 0 ? 1 : element_count(row);
    if (row.dimensions != 0 && count - 2 != n) {
        print("Invalid parameter count.\n");
        return;
    }
    for (int k = 0; k < n; k++)
        row.values[k] = int16_t(uint16_t(read_decimal(words[k + 2], &huge)));
    if (row.values == &piece_square_value[WHITE][0][0]) mirror_piece_square_values();
}
