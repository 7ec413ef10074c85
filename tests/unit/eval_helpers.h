// Helpers shared by the evaluation's tests.
#pragma once

#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"

// Sets up the position (it must be accepted) and computes its pawn record
// from scratch, bypassing the pawn cache.
inline void set_up(const char* fen) {
    testing::internal::CaptureStdout();
    initialize_board(fen);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "refused: " << fen;
    pawn_hash_table[board.pawn_entry.pawn_hashkey % pawn_hash_size].pawn_hashkey = 0;
    evaluate_pawns();
}
