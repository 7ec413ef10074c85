// The move parser: what each notation reads from a typed move and which legal
// move it picks, and the two messages of a game move that fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/frontend.h"
#include "test_engine.h"

namespace {

// One row of the parser table. The table test sets up fen, selects notation and reads text twice:
// in mode 0 input_move must return expected itself, in mode 2 only whether there is such a move.
// Expected 0 thus stands for both no fit and an ambiguous text, which only the messages of mode 1
// tell apart.
struct ParseCase {
    int notation;
    const char* fen;    // nullptr: the start position
    const char* text;
    MOVE expected;      // 0: no move, or more than one, fits
};

// Squares count from a1 = 0 along the ranks, file + 8 * rank with both from 0: e2 is 4 + 8 * 1 =
// 12 and e4 is 4 + 8 * 3 = 28.
constexpr MOVE mv(int from, int to, int promote = 0) { return make_move_word(from, to, promote); }

const char* const promotion_fen = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
// Knights on b1 (1) and f3 (21) both reach d2 (11), so a bare Nd2 is ambiguous and a file or rank
// letter must settle it.
const char* const knights_fen = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
// Both rooks stand on the e-file, e1 (4) and e3 (20), so only the rank digit can tell them apart
// on the way to e2 (12).
const char* const rooks_fen = "k7/8/8/8/8/4R3/8/4RK2 w - - 0 1";
const char* const ep_fen = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
const char* const castle_fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
const char* const castle_black_fen = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";

const ParseCase parse_cases[] = {
    // Coordinate notation.
    {0, nullptr, "e2e4", mv(12, 28)},
    {0, nullptr, "g1f3", mv(6, 21)},
    {0, nullptr, "e2e4x", mv(12, 28)},          // a fifth character that is no piece is ignored
    {0, nullptr, "e2e5", 0},
    {0, nullptr, "e2", 0},
    {0, nullptr, "e4", 0},
    {0, nullptr, "i2i4", 0},
    {0, nullptr, "", 0},
    {0, promotion_fen, "e7e8q", mv(52, 60, QUEEN)},
    {0, promotion_fen, "e7e8Q", mv(52, 60, QUEEN)},
    {0, promotion_fen, "e7e8n", mv(52, 60, KNIGHT)},
    {0, promotion_fen, "e7e8", 0},              // four promotions fit
    {0, nullptr, "e2e4 a comment", mv(12, 28)}, // only the first word counts
    // SAN.
    {1, nullptr, "e4", mv(12, 28)},
    {1, nullptr, "Nf3", mv(6, 21)},
    {1, nullptr, "Nf3+", mv(6, 21)},
    {1, nullptr, "nf3", mv(6, 21)},
    {1, nullptr, "e2e4", mv(12, 28)},
    {1, nullptr, "g1f3", mv(6, 21)},            // a full origin square names its piece
    {1, nullptr, "Ng1-f3", mv(6, 21)},          // LSAN as the engine writes it
    {1, nullptr, "e2-e4", mv(12, 28)},
    {1, nullptr, "Nb1-f3", 0},                  // no knight on b1 reaches f3
    {1, nullptr, "e5", 0},
    {1, nullptr, "Ke2", 0},
    {1, nullptr, "O-O", 0},
    {1, nullptr, "e2e4e4e4", 0},                // longer than 7 characters
    {1, nullptr, "", 0},
    {1, nullptr, "x", 0},
    {1, nullptr, "\xe9\xe9", 0},
    {1, knights_fen, "Nd2", 0},                 // two knights reach d2
    {1, knights_fen, "Nbd2", mv(1, 11)},
    {1, knights_fen, "Nfd2", mv(21, 11)},
    {1, knights_fen, "N3d2", mv(21, 11)},
    {1, rooks_fen, "Re2", 0},
    {1, rooks_fen, "R1e2", mv(4, 12)},
    {1, rooks_fen, "R3e2", mv(20, 12)},
    {1, ep_fen, "exd6", mv(36, 43)},
    {1, ep_fen, "ed6", mv(36, 43)},
    {1, ep_fen, "exd6+", mv(36, 43)},
    {1, promotion_fen, "e8=Q", mv(52, 60, QUEEN)},
    {1, promotion_fen, "e8Q", mv(52, 60, QUEEN)},
    {1, promotion_fen, "e8=N+", mv(52, 60, KNIGHT)},
    {1, promotion_fen, "e8", 0},
    {1, castle_fen, "O-O", mv(4, 6)},
    {1, castle_fen, "0-0", mv(4, 6)},
    {1, castle_fen, "o-o", mv(4, 6)},
    {1, castle_fen, "O-O-O", mv(4, 2)},
    {1, castle_fen, "0-0-0", mv(4, 2)},
    {1, castle_black_fen, "O-O", mv(60, 62)},
    {1, castle_black_fen, "O-O-O+", mv(60, 58)},
    {1, castle_fen, "Kg1", mv(4, 6)},
    // LSAN is read by the same rules.
    {2, nullptr, "e2-e4", mv(12, 28)},
    {2, nullptr, "Nf3", mv(6, 21)},
};

class Parser : public testing::Test {
protected:
    void SetUp() override {
        start_engine();
        // notation is a global that input_move reads, so it is kept here and put back in TearDown;
        // otherwise the last row's notation would leak into later tests.
        saved_notation = notation;
    }
    void TearDown() override {
        notation = saved_notation;
        initialize_board(nullptr);
    }
    int saved_notation = 1;
};

}  // namespace

TEST_F(Parser, PicksTheOneFittingMove) {
    for (const ParseCase& c : parse_cases) {
        initialize_board(c.fen);
        notation = c.notation;
        // input_move takes writable text and may cut it, so the literal is copied into a buffer
        // first.
        char text[64];
        strcpy(text, c.text);
        EXPECT_EQ(MOVE(input_move(text, 0)), c.expected)
            << "notation " << c.notation << " text '" << c.text << "' in " << (c.fen ? c.fen : "start");
        // Copied afresh, since the first call may have shortened the text at a space, as with
        // "e2e4 a comment".
        strcpy(text, c.text);
        EXPECT_EQ(input_move(text, 2), c.expected ? 1 : 0) << c.text;
        // initialize_board emptied the history for this row, so equal pointers prove that neither
        // call added an entry.
        EXPECT_EQ(board.game_entry, board.game_stack) << "modes 0 and 2 make nothing";
    }
}

TEST_F(Parser, GameMoveIsMadeOrReported) {
    notation = 1;
    initialize_board(nullptr);
    char e4[] = "e4";
    testing::internal::CaptureStdout();
    EXPECT_EQ(input_move(e4, 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(board.side_tm, BLACK);
    EXPECT_EQ(board.game_entry - board.game_stack, 1);

    // A new position also empties the history, which the last check of this test relies on.
    initialize_board(knights_fen);
    char nd2[] = "Nd2 comment";
    testing::internal::CaptureStdout();
    EXPECT_EQ(input_move(nd2, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal move (ambiguous): Nd2\n");
    EXPECT_STREQ(nd2, "Nd2");   // the text is cut at its first space

    char junk[] = "Nx9";
    testing::internal::CaptureStdout();
    EXPECT_EQ(input_move(junk, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal move (unrecognizable): Nx9\n");

    char empty[] = "";
    testing::internal::CaptureStdout();
    EXPECT_EQ(input_move(empty, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal move (unrecognizable): \n");
    // Three refused moves in a row have left the history of this position empty.
    EXPECT_EQ(board.game_entry, board.game_stack);
}

TEST_F(Parser, RefusesGameMovesOnceTheHistoryIsFull) {
    notation = 0;
    initialize_board(nullptr);
    // Both knights go out and come home, so every four plies restore the start placement and the
    // moves stay legal for as long as the loop runs.
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    int made = 0;
    // The bound only stops the loop if no refusal comes. The message is checked only when
    // GAME_HISTORY_LIMIT is below GAME_STACK_SIZE.
    for (int i = 0; i < GAME_STACK_SIZE; i++) {
        char text[8];
        strcpy(text, cycle[i % 4]);
        testing::internal::CaptureStdout();
        int ok = input_move(text, 1);
        std::string out = testing::internal::GetCapturedStdout();
        if (!ok) {
            EXPECT_EQ(out, "Game history full; no more moves can be made.\n");
            break;
        }
        made++;
    }
    EXPECT_EQ(made, GAME_HISTORY_LIMIT);
    // The stack depth must match the count of accepted moves, so the refused one left no entry
    // behind.
    EXPECT_EQ(board.game_entry - board.game_stack, GAME_HISTORY_LIMIT);
}
