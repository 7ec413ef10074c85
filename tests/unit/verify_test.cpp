// The board self-check: silent on a sound board, a diagnosis and exit on a
// corrupted one.
#include <gtest/gtest.h>
#include <unistd.h>

#include "board/board.h"
#include "board_helpers.h"
#include "test_engine.h"

namespace {

class Verify : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); initialize_board(nullptr); }
};

TEST_F(Verify, SilentAndHarmlessOnASoundBoard) {
    testing::internal::CaptureStdout();
    Snapshot before = snapshot();
    verify();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    expect_same_position(before, snapshot(), "verify");
}

TEST_F(Verify, CorruptedBoardIsReportedAndEndsTheProgram) {
    ASSERT_EQ(make_move(coord("e2e4")), 1);
    EXPECT_EXIT({
        expect_user_check_behaviour();
        board.piece[square_of("a2")] = KNIGHT;    // behind the sets' back
        verify();
    }, ::testing::ExitedWithCode(0), "piece_bb\\[pawn\\]:(.|\n)*piece_bb\\[knight\\]:(.|\n)*piece_count\\[white\\]: 8 9(.|\n)*hashkey:(.|\n)*cpu 0: 1 E2E4");
}

// With an empty history there is no last move to name.
TEST_F(Verify, ReportWithoutHistory) {
    EXPECT_EXIT({
        expect_user_check_behaviour();
        board.piece[square_of("b1")] = BISHOP;
        verify();
    }, ::testing::ExitedWithCode(0), "cpu 0: 0 ----");
}

}  // namespace

namespace {

// In this test binary a failed check must fail the test that triggered it:
// the engine's own status 0 would count as a pass.
TEST_F(Verify, FailedChecksFailTheRunningTest) {
    EXPECT_EXIT({
        dup2(2, 1);
        board.piece[square_of("b1")] = BISHOP;
        verify();
    }, ::testing::ExitedWithCode(1), "cpu 0: 0 ----(.|\n)*an engine check failed");
    EXPECT_EXIT({
        dup2(2, 1);
        ASSERT(board.piece[square_of("e1")] == QUEEN);
    }, ::testing::ExitedWithCode(1),
       "Assert failed\\. verify_test\\.cpp\\([0-9]+\\): board\\.piece\\[square_of\\(\"e1\"\\)\\] == QUEEN(.|\n)*an engine check failed");
}

}  // namespace
