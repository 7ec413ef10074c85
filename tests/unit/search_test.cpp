// The search machine and the root search: mate scores, terminal values,
// draw rules, determinism and the state the search leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <iterator>
#include <string>

#include "board/board.h"
#include "board_helpers.h"
#include "mate_cases.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "globals.h"
#include "search/search.h"
#include "smp/smp.h"
#include "test_engine.h"

namespace {

// Node counts depend on how the tree is shared out, so every search here runs
// on a pool of one processor. (When the pool can be resized by a command,
// this is where the tests ask for one processor.)
void use_one_processor() {
    if (process_count != 1) initialize_smp(1);
    ASSERT_EQ(process_count, 1);
}

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        start_engine();
        quiet_input();
        saved_post = post;
        post = 0;
        input_buffer[0] = 0;
        // A search stopped by an earlier test leaves the stop flag raised.
        smp_data->stop = 0;
        nodes_until_check = nodes_per_check;
    }
    void TearDown() override {
        post = saved_post;
        max_depth = 0;
        engine_state = 0;
        initialize_board(nullptr);
    }
    // The root search of the position to a fixed depth in plies, from empty
    // tables, by one processor.
    void search_to(const char* fen, int plies) {
        use_one_processor();
        hash_clear();
        initialize_board(fen);
        generate_root_moves();
        engine_state = 1;
        max_depth = plies * PLY;
        search_root();
        engine_state = 0;
        max_depth = 0;
    }
    // One search of the current position by the machine, as a PV node at ply 1
    // with no root move made.
    int32_t machine_value(int32_t depth, VALUE alpha = -32767, VALUE beta = 32767, int32_t ply = 1) {
        root_entry = board.game_entry;
        board.search_stack[0].move = 0;
        board.search_stack[0].extension = 0;
        search_call(&board.search_stack[0], 0, depth, ply, alpha, beta, board.move_stack, NODE_PV,
                    SEARCH_RETURN);
        return search(&board.search_stack[1]);
    }
    int32_t saved_post = 1;
};

TEST_F(Search, FindsAndScoresMates) {
    for (const auto& c : mate_cases) {
        search_to(c.fen, c.plies);
        EXPECT_EQ(last_root_score, c.score) << c.fen;
        EXPECT_NE(board.pv[0][0], 0u) << c.fen;
    }
}

// A side with no mating material never scores above a draw, however much its
// evaluation likes its piece, and one with mating material is not held to a
// draw by the other side's lone minor.
TEST_F(Search, ALoneMinorNeverWins) {
    const struct {
        const char* fen;
        int plies;
        VALUE at_most;
        VALUE at_least;
    } cases[] = {
        {"4k3/p7/8/8/8/8/8/4KN2 w - - 0 1", 4, 0, -32000},      // a knight against a pawn
        {"4k3/p7/8/8/8/8/8/4KN2 b - - 0 1", 4, 32000, 0},       // the pawn's side, to move
        {"4k3/8/8/8/8/8/3B4/4K3 w - - 0 1", 4, 0, 0},           // a lone bishop: a dead draw
        {"4k3/4p3/8/8/8/8/8/3RK3 w - - 0 1", 4, 32000, 200},    // a rook wins against a pawn
    };
    for (const auto& c : cases) {
        search_to(c.fen, c.plies);
        EXPECT_LE(last_root_score, c.at_most) << c.fen;
        EXPECT_GE(last_root_score, c.at_least) << c.fen;
    }
}

// Small tactics with one right answer at a shallow depth: the search must
// find the move and score the material it wins.
struct TacticCase {
    const char* fen;
    int plies;
    const char* best;
    VALUE at_least;
};
const TacticCase tactic_cases[] = {
    {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", 2, "d1d5", 500},               // a hanging queen
    {"r3k3/8/8/1N6/8/8/P7/4K3 w - - 0 1", 4, "b5c7", 400},              // a knight fork wins the rook
    {"8/4P3/8/8/8/k7/8/4K3 w - - 0 1", 2, "e7e8q", 900},                // promotion
    {"3rk3/pp6/8/8/8/8/3Q4/4K3 b - - 0 1", 3, "d8d2", 100},             // rook for queen
};

TEST_F(Search, FindsTheWinningMove) {
    for (const auto& c : tactic_cases) {
        search_to(c.fen, c.plies);
        EXPECT_EQ(coord_string(board.pv[0][0] & 0x7fff), c.best) << c.fen;
        EXPECT_GE(last_root_score, c.at_least) << c.fen;
    }
}

// The quiescence search sees the recapture: at one ply the queen does not
// take a pawn that another pawn defends, and the score stays a queen up.
TEST_F(Search, QuiescenceSeesTheRecapture) {
    search_to("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", 1);
    EXPECT_NE(coord_string(board.pv[0][0] & 0x7fff), "d1d5");
    EXPECT_GT(last_root_score, 800);
    // Without the defender the pawn is simply won.
    search_to("4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", 1);
    EXPECT_EQ(coord_string(board.pv[0][0] & 0x7fff), "d1d5");
}

TEST_F(Search, MateInOnePlaysTheMate) {
    search_to("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 2);
    EXPECT_EQ(board.pv[0][0] & 0x7fff, coord("d1d8"));
    EXPECT_EQ(board.pv[0][1], 0u);
    EXPECT_EQ(ponder_move, 0u);
}

TEST_F(Search, TerminalNodes) {
    struct Case {
        const char* fen;
        int32_t ply;
        int32_t value;
    };
    const Case cases[] = {
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 1, 0},          // stalemate
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 1, 1 - 32767},  // checkmated at ply 1
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 5, 5 - 32767},  // checkmated at ply 5
    };
    for (const auto& c : cases) {
        hash_clear();
        initialize_board(c.fen);
        EXPECT_EQ(machine_value(8, -32767, 32767, c.ply), c.value) << c.fen << " ply " << c.ply;
    }
}

TEST_F(Search, FiftyMoveRuleScoresZero) {
    hash_clear();
    initialize_board("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 100 80");
    EXPECT_EQ(machine_value(8), 0);
    // The rule comes before the mate: Rd8# reaches a count of 100 here ...
    hash_clear();
    initialize_board("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 80");
    EXPECT_LT(machine_value(8), 32000);
    // ... and 99 here, where the mate (at ply 2) counts.
    hash_clear();
    initialize_board("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 98 80");
    EXPECT_EQ(machine_value(8), 32765);
}

// Inside the tree a position that occurred before is a draw already: a side
// that can repeat once can repeat again, and a hash entry stored before the
// first occurrence would otherwise hide the coming third one.
TEST_F(Search, RepeatedPositionScoresZero) {
    hash_clear();
    initialize_board("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
    const char* shuffle[] = {"e1d1", "e8d8", "d1e1", "d8e8"};
    EXPECT_GT(machine_value(4), 500) << "first occurrence";
    for (const char* m : shuffle) ASSERT_TRUE(make_move(coord(m)));
    EXPECT_EQ(machine_value(4), 0) << "second occurrence";
    for (const char* m : shuffle) ASSERT_TRUE(make_move(coord(m)));
    EXPECT_EQ(machine_value(4), 0) << "third occurrence";
}

// The won queen ending that, with the third occurrence as the only draw, was
// given away: White's tables held a winning score for a position met before,
// so the move back into it looked good, and Black then repeated for the third
// time. White searches before each of its moves, as in that game; after
// 7... Kf7 it must not play Qd7 again.
TEST_F(Search, WinningSideStepsAroundARepetition) {
    hash_clear();
    initialize_board("8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    const char* game[] = {"e1f2", "e5f5", "f2f3", "f5e6", "d1d8", "e6e5", "d8d7", "e5f6",
                          "d7d6", "f6f7", "d6d7", "f7f6", "d7d6", "f6f7"};
    auto search_here = [] {
        generate_root_moves();
        engine_state = 1;
        max_depth = 7 * PLY;
        search_root();
        engine_state = 0;
        max_depth = 0;
    };
    for (size_t i = 0; i < std::size(game); i++) {
        if (i % 2 == 0) search_here();
        ASSERT_TRUE(make_move(coord(game[i]))) << game[i];
    }
    search_here();
    EXPECT_NE(board.pv[0][0] & 0xfff, coord("d6d7") & 0xfff);
    EXPECT_GT(last_root_score, 500);
}

TEST_F(Search, BareKingsReturnAtLeastAlphaAndZero) {
    hash_clear();
    initialize_board("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(machine_value(8, -100, 100), 0);
    EXPECT_EQ(machine_value(8, 50, 100), 50);
}

TEST_F(Search, SameSearchTwiceGivesTheSameTree) {
    const char* fen = "r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1";
    search_to(fen, 6);
    const uint64_t first_nodes = nodes + q_nodes;
    const VALUE first_score = last_root_score;
    MOVE first_pv[MAX_PLY];
    copy_pv(first_pv, board.pv[0]);
    search_to(fen, 6);
    EXPECT_EQ(nodes + q_nodes, first_nodes);
    EXPECT_EQ(last_root_score, first_score);
    for (int i = 0; i < MAX_PLY; i++) {
        EXPECT_EQ(board.pv[0][i], first_pv[i]) << "pv entry " << i;
        if (first_pv[i] == 0) break;
    }
}

// Fixed-depth searches from empty tables with their node counts and
// extension counters pinned: a changed cutoff test, reduction or extension
// changes the tree, even where the best move stays the same. Update the rows
// deliberately when the search is meant to change (the failure message
// prints the row as found).
struct PinnedSearch {
    const char* fen;
    int plies;
    uint64_t nodes, q_nodes;
    int32_t check, one_rep, threat, passed_pawn;
};

const PinnedSearch pinned_searches[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 1255, 1922, 2, 0, 0, 0},
    {"r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1", 5, 2759, 4000, 21, 0, 0, 0},
    // Back ranks without luft: null moves run into mate threats, and the
    // moves of those nodes are extended.
    {"1r4k1/5ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1", 5, 1391, 2909, 258, 101, 44, 0},
    // Passed pawns running for the seventh rank, kings near.
    {"8/5k2/1P6/8/8/6p1/5K2/8 w - - 0 1", 7, 2468, 5897, 437, 2, 0, 132},
    // Checks and single replies around an exposed king.
    {"6k1/5p1p/6p1/8/8/2q5/5PPP/3Q2K1 b - - 0 1", 5, 3000, 7046, 646, 176, 30, 0},
};

TEST_F(Search, PinnedTreesAtFixedDepths) {
    for (const auto& c : pinned_searches) {
        search_to(c.fen, c.plies);
        const bool same = nodes == c.nodes && q_nodes == c.q_nodes && check_extensions_done == c.check &&
                          one_rep_extensions_done == c.one_rep && threat_extensions_done == c.threat &&
                          passed_pawn_extensions_done == c.passed_pawn;
        EXPECT_TRUE(same) << "found: {\"" << c.fen << "\", " << c.plies << ", " << nodes << ", " << q_nodes
                          << ", " << check_extensions_done << ", " << one_rep_extensions_done << ", "
                          << threat_extensions_done << ", " << passed_pawn_extensions_done << "},";
    }
}

TEST_F(Search, RootSearchLeavesThePositionAndStepsTheAge) {
    hash_clear();
    initialize_board("r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1");
    const BOARD before = board;
    generate_root_moves();
    engine_state = 1;
    max_depth = 5 * PLY;
    search_root();
    expect_same_position(board, before, "after search_root");
    EXPECT_EQ(search_age, 1);
    EXPECT_NE(board.pv[0][0], 0u);
    EXPECT_EQ(ponder_move, board.pv[0][1] & 0x7fff);
    // The best move is one of the legal root moves, and it is handed out first
    // in the next iteration.
    next_root_move = root_move_list;
    EXPECT_EQ(select_root_move()->move & 0x7fff, board.pv[0][0] & 0x7fff);
}

TEST_F(Search, StopInsideTheTreeUnwindsAndKeepsTheLastFinishedLine) {
    hash_clear();
    initialize_board("r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1");
    const BOARD before = board;
    generate_root_moves();
    engine_state = 1;
    max_nodes = 20000;
    nodes_per_check = 100;
    search_root();
    max_nodes = 0;
    nodes_per_check = 10000;
    expect_same_position(board, before, "after a stopped search");
    EXPECT_GT(nodes + q_nodes, 20000u);
    EXPECT_LT(nodes + q_nodes, 40000u) << "the poll stops the search soon after the limit";
    ASSERT_NE(board.pv[0][0], 0u);
    bool legal = false;
    for (int i = 0; i < root_move_count; i++) legal |= (root_move_list[i].move & 0x7fff) == (board.pv[0][0] & 0x7fff);
    EXPECT_TRUE(legal);
}

TEST_F(Search, StalemateAtTheRootLeavesNoMove) {
    search_to("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 3);
    EXPECT_EQ(root_move_count, 0);
    EXPECT_EQ(board.pv[0][0], 0u);
}

// Internal deepening stacks blocks at one ply; a node in the last block of
// the stack must be a leaf instead of filling a block past the end.
TEST_F(Search, LastStackBlockIsALeaf) {
    hash_clear();
    initialize_board("r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1");
    const MOVE sentinel = 0x5a5a5a5a;
    board.threat_move[0] = sentinel;
    root_entry = board.game_entry;
    SEARCH_BLOCK* bottom = &board.search_stack[MAX_PLY - 4];
    bottom->move = 0;
    bottom->extension = 0;
    search_call(bottom, 0, 40, 10, -32767, 32767, board.move_stack, NODE_PV, SEARCH_RETURN);
    const int32_t v = search(bottom + 1);
    EXPECT_GT(v, -1000);
    EXPECT_LT(v, 1000);
    EXPECT_EQ(board.threat_move[0], sentinel);
}

TEST_F(Search, StateNamesArePrintable) {
    EXPECT_STREQ(search_state_str[SEARCH_START], "SEARCH_START");
    EXPECT_STREQ(search_state_str[QSEARCH_1], "QSEARCH_1");
    EXPECT_STREQ(search_state_str[SEARCH_RETURN], "SEARCH_RETURN");
}

TEST_F(Search, CopyPvStopsAfterTheTerminator) {
    MOVE src[4] = {coord("e2e4"), coord("e7e5"), 0, 77};
    MOVE dst[4] = {1, 1, 1, 1};
    copy_pv(dst, src);
    EXPECT_EQ(dst[1], coord("e7e5"));
    EXPECT_EQ(dst[2], 0u);
    EXPECT_EQ(dst[3], 1u);
}

}  // namespace
