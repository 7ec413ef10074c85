// The EPD drivers: when check_solutions lets a test search stop, mirroring
// the board, and the symmetry test's report for an evaluation that is and
// one that is not symmetric.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/eval.h"
#include "files/files.h"
#include "files_helpers.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "test_engine.h"

namespace {

class EpdTest : public testing::Test {
protected:
    void SetUp() override {
        start_engine();
        notation = 1;
        initialize_board(nullptr);
    }
};

MOVE san(const char* text) {
    char copy[16];
    snprintf(copy, sizeof copy, "%s", text);
    return MOVE(input_move(copy, 0));
}

}  // namespace

TEST_F(EpdTest, SearchStopsAfterThreeCorrectIterationsInARow) {
    struct Case {
        int type;                    // 0 bm, 1 am
        std::vector<const char*> best_by_iteration;
        int stops_after;             // iteration (1-based) whose check says stop; 0 = never
        int solved;                  // correct after the last iteration
    };
    const Case cases[] = {
        {0, {"d4", "d4", "d4", "d4", "e4", "e4", "e4"}, 7, 1},
        {0, {"d4", "d4", "d4", "d4", "e4", "d4", "e4", "e4", "e4"}, 9, 1},
        {0, {"e4", "e4", "d4", "e4", "e4", "d4"}, 0, 0},
        {1, {"e4", "d4", "d4", "d4"}, 4, 1},
        {1, {"d4", "d4", "e4"}, 0, 0},
    };
    for (const Case& c : cases) {
        solution_list[0] = san("e4");
        solution_count = 1;
        test_type = c.type;
        correct = correct_length = 0;
        int stopped = 0;
        for (size_t i = 0; i < c.best_by_iteration.size() && !stopped; i++)
            if (check_solutions(san(c.best_by_iteration[i]) | (1234u << 15), int32_t(4 * (i + 1))))
                stopped = int(i + 1);
        EXPECT_EQ(stopped, c.stops_after) << c.type << " " << c.best_by_iteration.size();
        EXPECT_EQ(correct, c.solved);
        EXPECT_EQ(solution_depth, 4 * int(stopped ? stopped : c.best_by_iteration.size()));
    }
    // No move satisfies no record, not even one of moves to avoid.
    test_type = 1;
    check_solutions(0, 4);
    EXPECT_EQ(correct, 0);
}

TEST_F(EpdTest, FlipMirrorsPositionSideRightsAndEnPassant) {
    initialize_board("r3k2r/ppp2ppp/8/3pP3/8/8/PPPP1PPP/R3K1NR w KQk d6 0 5");
    const uint64_t original = board.hashkey;
    flip_board();
    EXPECT_STREQ(fen_string(), "r3k1nr/pppp1ppp/8/8/3Pp3/8/PPP2PPP/R3K2R b Kkq d3 0 5");
    const uint64_t flipped = board.hashkey;
    EXPECT_TRUE(board.piece_bb[PAWN] & board.color_bb[BLACK] & (1ull << 28)) << "bitboards rebuilt";
    EXPECT_EQ(board.king_square[WHITE], 4);
    initialize_board("r3k1nr/pppp1ppp/8/8/3Pp3/8/PPP2PPP/R3K2R b Kkq d3 0 5");
    EXPECT_EQ(board.hashkey, flipped) << "keys rebuilt as for the mirrored FEN";
    flip_board();
    EXPECT_EQ(board.hashkey, original);
}

TEST_F(EpdTest, SymmetryTestPassesAndReportsAFailure) {
    write_file("sym.epd", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id \"start\";\n"
                          "r3k2r/ppp2ppp/2n5/3pP3/8/2N5/PPPP1PPP/R3K2R w KQkq d6 id \"castles\";\n"
                          "short line\n");
    EXPECT_EQ(printed([] { test_eval("sym.epd"); }),
              "Bad epd record at position 3: short line\nscore=2/3 66.7%\n");
    EXPECT_EQ(engine_state, 0);

    // A knight square worth more to black than to white breaks the symmetry.
    // (The evaluation cache is emptied so that the changed weight counts.)
    const int16_t saved = piece_square_value[BLACK][KNIGHT][42];
    piece_square_value[BLACK][KNIGHT][42] = int16_t(saved + 50);
    eval_hash_alloc(eval_hash_size);
    std::string out = printed([] { test_eval("sym.epd"); });
    piece_square_value[BLACK][KNIGHT][42] = saved;
    eval_hash_alloc(eval_hash_size);
    EXPECT_NE(out.find("id castles failed, old="), std::string::npos) << out;
    EXPECT_NE(out.find("\nfen=r3k2r/ppp2ppp/2n5/3pP3/8/2N5/PPPP1PPP/R3K2R w KQkq d6 \n  +---"), std::string::npos)
        << out;
    EXPECT_NE(out.find("score=1/3 33.3%\n"), std::string::npos) << out;
    EXPECT_EQ(printed([] { test_eval("missing.epd"); }), "missing.epd: No such file or directory\n");
}
