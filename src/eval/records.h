// Records the evaluation keeps per ply and per pawn structure; the board
// record holds them, so they are declared apart from the evaluation's units.
#pragma once

#include <cstdint>

struct EVAL_INFO {
    int32_t phase;
    int16_t material[2];
    int16_t score;
    int16_t king_safety[2];
};

struct PAWN_ENTRY {
    uint64_t pawn_hashkey;
    uint64_t passed;
    uint64_t doubled;
    uint64_t safe[2];
    uint8_t pawn_files[2];
    int16_t shelter[2][2];
    int8_t bishop_pawns[2][2];
    int16_t score[2];
};
