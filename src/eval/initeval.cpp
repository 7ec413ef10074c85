// The evaluation's weights with their defaults, the parameter table through
// which the console and the tuner see them, parameter sets, and the masks the
// evaluation terms derive from the board geometry once at start-up.
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "frontend/frontend.h"

// ---- weights ----

// Fitted to the results of strong games (`fit` on two million positions of
// stockfish's games against itself); the ones fitted to the engine's own
// games before them are weights/self-play.ini, the hand-set ones
// weights/hand-set.ini.

int16_t piece_value[7] = {106, 394, 397, 605, 1202, 10000, 0};
int16_t piece_endgame_value[7] = {174, 506, 568, 770, 1500, 10000, 0};

// White's half is the parameter; black's half is its vertical mirror,
// derived at start-up and whenever white's half changes.
int16_t piece_square_value[2][6][64] = {{
    {   // pawn
         50,  50,  50,  50,  50,  50,  50,  50,
          7,  23,  -6, -10,  10,  62,  65, -36,
          2,  26,  10,   9,  17,  47,  51, -25,
         10,  41,  19,  21,  24,  61,  63,  -1,
         17,  48,  17,  48,  46,  67,  61,  15,
         83, 125,  91,  78,  74, 132,  92,  66,
        197, 171, 136,  79, 141,  92,  45,  26,
         50,  50,  50,  50,  50,  50,  50,  50,
    },
    {   // knight
         27,  67,  47,  71,  70,  47,  53,  74,
         45,  55,  23,  47,  45,  52,  62,  62,
         19,  39,  38,  55,  71,  28,  75,  25,
         88,  59,  55,  72,  80,  92, 109, 102,
        110,  63,  77, 131,  93, 124,  89, 129,
         82, 120,  75, 101, 138, 160, 104,  95,
         74,  65, 108, 109,  77,  57,  34, 113,
         36,  79,  73,  74,  91,  56,  76,  54,
    },
    {   // bishop
         92,  90,  49,  36,  49,  52, 108,  91,
         77,  55,  80,  35,  43,  65,  81,  49,
         47,  59,  79,  63,  57,  64,  61,  80,
         37,  56,  48,  76,  71,  41,  63,  56,
         -2,  58,  43, 112,  71, 119,  59,  43,
         53,  54,  57,  89, 102,  89, 144,  64,
         22,  28,  40,  59,  65,  52,   9,  52,
         28,  47,  82,  82,  32,  19,  35,  55,
    },
    {   // rook
        -277, -258, -253, -248, -245, -265, -247, -290,
        -273, -271, -271, -238, -247, -258, -285, -310,
        -279, -263, -267, -254, -247, -273, -253, -270,
        -255, -226, -240, -222, -237, -238, -218, -237,
        -213, -196, -191, -203, -191, -181, -221, -204,
        -186, -182, -179, -179, -136, -182, -172, -196,
        -198, -206, -210, -189, -195, -237, -229, -197,
        -125, -154, -164, -146, -174, -149, -129, -167,
    },
    {   // queen
        112, 118, 101, 110, 117,  78,  75, 108,
        113, 135, 121, 126, 124, 134, 124,  82,
        123, 137, 135, 120, 119, 132, 150, 155,
        123, 126, 119, 118, 139, 153, 165, 151,
        135, 119, 126, 121, 151, 179, 163, 165,
        116, 153, 144, 158, 169, 244, 231, 213,
         87,  87, 118, 153, 128, 166, 142, 206,
        153, 179, 162, 179, 219, 169, 177, 201,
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

int16_t development_value[5] = {-10, -11, -12, -35, -5};
int16_t early_queen_value = -21;
int16_t passed_pawn_value[8] = {0, 102, 54, 22, 4, -5, -8, 0};
int16_t connected_pp_value = 37;
int16_t weak_pawn_value = -13;
int16_t doubled_pawn_value = -49;
int16_t bishop_pair_value = 70;
int16_t rook_on_seventh_value[2] = {200, 217};
// Indexed by (own pawns on the file) + 2 (enemy pawns on the file): an open
// file is best, a half-open one (enemy pawns only) next, a closed one worst.
int16_t rook_open_file_value[4] = {87, 77, 92, 77};

int16_t mobility_value[6][32] = {
    {0},
    {-40, 1, 17, 26, 35, 35, 34, 33, 33},
    {10, 12, 21, 18, 23, 27, 31, 31, 32, 32, 32, 31, 12, 24},
    {16, 7, 7, -3, -5, -4, -3, -1, 0, 4, 2, 1, 1, -1, -6},
    {10, 38, 40, 18, 12, 2, 6, -8, -15, -15, -15, -15, -11, -12, -14, -8, 2, 2, 10, 10, 26, 21, 32,
     24, 35, 52, 24, 34},
    {0},
};

int16_t safe_mobility_value[6][32] = {
    {0},
    {-68, -34, -21, 13, 23, 37, 49, 62, 68},
    {-72, -38, -4, 6, 13, 21, 29, 31, 36, 36, 43, 45, 62, 46},
    {-18, -73, -42, -20, -14, -2, 8, 13, 14, 18, 22, 25, 26, 28, 29},
    {-30, -29, -27, -30, -71, -73, -58, -32, -22, -9, 2, 14, 23, 31, 36, 40, 38, 35, 42, 41, 43,
     37, 42, 34, 46, 55, 49, 47},
    {0},
};

int16_t king_shelter_value[2][41] = {
    {30, 21, 13, 6, 1, -4, -8, -11, -13, -15, -17, -18, -19, -19, -20, -20, -20, -21, -21, -22,
     -23, -25, -27, -29, -32, -36, -41, -46, -53, -61, -70},
    {19, 21, 17, 5, 7, 2, -1, -14, -7, -9, -11, -4, -14, -16, -17, -27, -18, -19, -19, -19, -20,
     -21, -21, -23, -22, -23, -23, -24, -26, -27, -29, -28, -33, -36, -39, -16, -47, -52, -57, -63,
     -37},
};

int16_t king_safety_att_value[41] = {
    107, 83, 71, 102, 101, 86, 90, 73, 77, 56, 30, 20, 20, -10, -15, 6, 4, -9, 3, 2, 1, 0, -2, -4,
    -7, -10, -14, -18, -24, -30, -38, -48, -60, -70, -82, -95, -110, -130, -160, -200, -250,
};
int16_t king_safety_block_value[21] = {
    40, 32, 25, 19, 14, 10, 7, 5, 3, 1, 0, -1, -3, -5, -7, -10, -14, -19, -25, -32, -40,
};
int16_t king_safety_def_percentage[41] = {
    150, 144, 138, 133, 129, 124, 121, 117, 114, 112, 109, 107, 106, 104, 103, 102, 101, 101, 100,
    100, 100, 100, 100, 99, 99, 98, 97, 96, 94, 93, 91, 88, 86, 83, 79, 76, 71, 67, 62, 56, 50,
};
int16_t king_safety_att_weight[6] = {0, 1, 3, 4, 6, 0};
int16_t king_safety_block_weight[2] = {2, 5};
int16_t king_safety_def_weight[6] = {4, 2, 2, 4, 7, 0};
int16_t lost_castling_value[2] = {-25, -65};
int16_t trapped_rook_value = -63;

// The enemy king's square as a light-square bishop sees it: the light
// corners h1 and a8, where bishop and knight mate, score most.
int16_t king_bishop_square_value[64] = {
    -27, -19, -26,  17, -13,  31,   9,  37,
    -25, -44,  13, -30,  21, -10,  26,  12,
    -20,   0, -18,   9, -32,  36,  -6,  61,
     -7, -10,  16, -30,  -1, -24,  18,  -3,
      1,  37,  -2,  33, -21,  22, -22,   6,
     24,  19,  14, -20,  15, -31,   9, -37,
    -34,  18, -25,   1, -42,  17, -22,  12,
     31, -10,  24, -20,   8, -24,  13,   8,
};

int16_t king_endgame_square_value[64] = {
    -39, -15, -16, -77, -18, -57, -33, -61,
    -20,  -8, -14, -30,  29, -23, -16, -27,
      1,  23,   7,   4,  45,  -4,  -8, -43,
      1,  28,  31,  24,  58,  10,   8, -25,
      1,  28,  31,  24,  58,  10,   8, -25,
      1,  23,   7,   4,  45,  -4,  -8, -43,
    -20,  -8, -14, -30,  29, -23, -16, -27,
    -39, -15, -16, -77, -18, -57, -33, -61,
};

int16_t side_tm_value = 4;
int16_t bishop_trapped_value = -100;

int16_t threat_value[2][3] = {{-32, -114, -98}, {-16, -16, -3}};
int16_t drawish_endgame_value[2][4] = {{65, 142, 83, 93}, {51, 41, 15, 34}};
int16_t opposite_bishops_value[2] = {83, 20};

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
