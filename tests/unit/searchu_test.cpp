// Node decisions: extensions and their cap, reductions, futility, connected
// moves, and the history, killer and counter-move updates.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board_helpers.h"
#include "eval/eval.h"
#include "search/search.h"
#include "test_engine.h"

namespace {

class SearchDecisions : public ::testing::Test {
protected:
    void SetUp() override {
        start_engine();
        hash_clear();
        check_extensions_done = one_rep_extensions_done = threat_extensions_done = passed_pawn_extensions_done = 0;
    }
    void TearDown() override {
        hash_clear();
        initialize_board(nullptr);
    }
    // Block 1 over the current position, its move made; the move scored as a
    // quiet move the exchange finds sound.
    SEARCH_BLOCK* after(const char* move, int32_t threat = 0) {
        SEARCH_BLOCK* sb = &board.search_stack[1];
        *sb = SEARCH_BLOCK{};
        sb->first_move = sb->next_move = sb->last_move = board.move_stack;
        sb->checkers = check_squares();
        sb->threat = threat;
        sb->move = coord(move) | MOVE(ORDER_QUIET) << SCORE_SHIFT;
        EXPECT_TRUE(make_move(sb->move)) << move;
        return sb;
    }
};

// The rows give the separate amounts: 3 for a check, 3 for a pawn reaching the seventh, 4 for a
// threat. A sum above 4 is cut to 4.
TEST_F(SearchDecisions, ExtensionsAreCappedAtOnePly) {
    struct Case {
        const char* fen;
        const char* move;
        int32_t threat;
        int32_t extension;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", 0, 0},      // quiet
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 0, 3},      // check
        {"8/3k4/1P6/8/8/8/8/4K3 w - - 0 1", "b6b7", 0, 3},     // pawn to the seventh
        {"8/8/3k4/1P6/8/8/8/4K3 w - - 0 1", "b5b6", 0, 0},     // only the sixth
        {"3k4/8/1P6/8/8/8/8/4K3 w - - 0 1", "b6b7", 0, 3},
        {"2k5/8/1P6/8/8/8/8/4K3 w - - 0 1", "b6b7", 0, 4},     // check + seventh = 6, capped
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 1, 4},      // check + threat = 7, capped
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", 1, 4},      // threat alone
        {"8/8/8/8/8/1p6/8/4k2K b - - 0 1", "b3b2", 0, 3},      // black's seventh is rank 2
    };
    for (const auto& c : cases) {
        initialize_board(c.fen);
        SEARCH_BLOCK* sb = after(c.move, c.threat);
        EXPECT_EQ(extend(sb), c.extension) << c.fen << " " << c.move;
        unmake_move();
    }
}

TEST_F(SearchDecisions, OnlyChecksThatKeepTheMaterialAreExtended) {
    struct Case {
        const char* fen;
        const char* move;
        int32_t score;
        int32_t extension;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", ORDER_QUIET, 3},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", ORDER_QUIET - 500, 0},            // the rook hangs
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", ORDER_KILLER_1, 3},               // a killer
        {"3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d8", ORDER_EVEN_CAPTURE, 3},          // rook for rook
        {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d8", ORDER_LOSING_CAPTURE - 400, 0},  // queen for rook
        {"2k5/8/1P6/8/8/8/8/4K3 w - - 0 1", "b6b7", ORDER_QUIET - 100, 3},           // the seventh rank still counts
    };
    for (const auto& c : cases) {
        initialize_board(c.fen);
        SEARCH_BLOCK* sb = after(c.move);
        sb->move = coord(c.move) | MOVE(c.score) << SCORE_SHIFT;
        EXPECT_EQ(extend(sb), c.extension) << c.fen << " " << c.move << " " << c.score;
        unmake_move();
    }
}

// Here all three reasons apply, 3 + 3 + 4 = 10. The result is still 4, yet each counter goes up by
// one.
TEST_F(SearchDecisions, ExtensionCountersCountBeforeTheCap) {
    initialize_board("2k5/8/1P6/8/8/8/8/4K3 w - - 0 1");
    SEARCH_BLOCK* sb = after("b6b7", 1);
    EXPECT_EQ(extend(sb), 4);
    EXPECT_EQ(check_extensions_done, 1);
    EXPECT_EQ(passed_pawn_extensions_done, 1);
    EXPECT_EQ(threat_extensions_done, 1);
    unmake_move();
}

TEST_F(SearchDecisions, SingleReplyIsExtended) {
    // In check with one generated evasion in the list.
    initialize_board("k7/8/8/8/8/8/1r6/K1r5 w - - 0 1");
    SEARCH_BLOCK* sb = &board.search_stack[1];
    *sb = SEARCH_BLOCK{};
    sb->checkers = check_squares();
    ASSERT_NE(sb->checkers, 0u);
    sb->first_move = board.move_stack;
    // One entry between first_move and last_move is what marks the reply as the only one.
    sb->last_move = board.move_stack + 1;
    board.move_stack[0] = coord("a1b2");
    sb->move = coord("a1b2");
    ASSERT_TRUE(make_move(sb->move));
    EXPECT_EQ(extend(sb), 4);
    EXPECT_EQ(one_rep_extensions_done, 1);
    unmake_move();
    // Nothing generated yet (the move came as hash move): no extension.
    sb->last_move = sb->first_move;
    // Same move with the checkers still set, so the emptied list alone accounts for the drop from
    // 4 to 0.
    ASSERT_TRUE(make_move(sb->move));
    EXPECT_EQ(extend(sb), 0);
    unmake_move();
}

// The reduction of the move just made at block 1, given its ordering score,
// its number at the node, the depth left and the node's type.
struct ReductionCase {
    const char* fen;
    const char* move;
    int32_t score, moves, depth, node_type, extension;
};

TEST_F(SearchDecisions, LateMovesAreReducedByDepthAndNumber) {
    auto reduced = [&](const ReductionCase& c) {
        initialize_board(c.fen);
        SEARCH_BLOCK* sb = after(c.move);
        sb->move = coord(c.move) | MOVE(c.score) << 15;
        sb->moves = c.moves;
        sb->depth = c.depth;
        sb->node_type = c.node_type;
        sb->extension = c.extension;
        const int32_t r = reduction(sb, sb->move);
        unmake_move();
        return r;
    };
    const char* quiet_fen = "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    const ReductionCase never[] = {
        {quiet_fen, "e1d1", 2000, 2, 40, NODE_ALL, 0},   // the first two moves
        {quiet_fen, "e1d1", 2000, 10, 7, NODE_ALL, 0},   // under two plies left
        {quiet_fen, "e1d1", 2000, 10, 40, NODE_ALL, 3},  // extended
        {quiet_fen, "a1a8", 5700, 10, 40, NODE_ALL, 0},  // a capture that wins material
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 2000, 10, 40, NODE_ALL, 0},  // a promotion
    };
    for (const auto& c : never) EXPECT_EQ(reduced(c), 0) << c.move << " moves " << c.moves << " depth " << c.depth;

    // A capture that loses material by exchange (the queen takes a defended
    // pawn) loses one ply, whatever its number.
    EXPECT_EQ(reduced({"4k3/8/8/8/2p5/3p4/8/1Q2K3 w - - 0 1", "b1d3", 4000 - 800, 20, 40, NODE_ALL, 0}), PLY);

    // A quiet move: more the later it comes and the more depth is left, and
    // the reduced search keeps at least a ply.
    auto quiet = [&](int32_t moves, int32_t depth, int32_t score = 2000, int32_t type = NODE_ALL) {
        return reduced({quiet_fen, "e1d1", score, moves, depth, type, 0});
    };
    EXPECT_GT(quiet(3, 3 * PLY), 0);
    EXPECT_LE(quiet(60, 3 * PLY), PLY) << "three plies left: the reduced search keeps one";
    EXPECT_LE(quiet(3, 6 * PLY), quiet(20, 6 * PLY));
    EXPECT_LT(quiet(3, 6 * PLY), quiet(30, 6 * PLY));
    EXPECT_LT(quiet(10, 4 * PLY), quiet(10, 16 * PLY));
    for (int32_t depth = 2 * PLY; depth <= 60 * PLY; depth += 3)
        for (int32_t moves = 3; moves < 80; moves += 7)
            EXPECT_LE(depth - PLY - quiet(moves, depth), depth - PLY) << depth << " " << moves;
    EXPECT_GE(quiet(60, 60 * PLY), 3 * PLY);

    // Killers, the counter move, principal-variation nodes: a ply less.
    EXPECT_EQ(quiet(20, 16 * PLY, 5001), quiet(20, 16 * PLY) - PLY);
    EXPECT_EQ(quiet(20, 16 * PLY, 2000, NODE_PV), quiet(20, 16 * PLY) - PLY);
    EXPECT_EQ(quiet(20, 16 * PLY, 2000, NODE_CUT), quiet(20, 16 * PLY));
    // A move with the best history loses two plies less than one never
    // tried; one with a little history lies in between.
    const int32_t untried = quiet(20, 16 * PLY);
    history_table[WHITE][coord("e1d1")] = 1000;
    history_counter = 1000;
    EXPECT_EQ(quiet(20, 16 * PLY), untried - 2 * PLY);
    history_table[WHITE][coord("e1d1")] = 100;
    EXPECT_LT(untried - 2 * PLY, quiet(20, 16 * PLY));
    EXPECT_LE(quiet(20, 16 * PLY), untried);
}

TEST_F(SearchDecisions, StaticNullMoveNearTheLeaves) {
    struct Case {
        int32_t depth, node_type, static_score, beta;
        uint64_t checkers;
        int cut;
    };
    const Case cases[] = {
        {3 * PLY, NODE_ALL, 400, 100, 0, 1},      // 300 above beta with three plies left
        {3 * PLY, NODE_CUT, 399, 100, 0, 0},      // one short of 100 a ply
        {PLY, NODE_CUT, 101, 0, 0, 1},
        {PLY, NODE_CUT, 100, 0, 0, 1},
        {PLY, NODE_CUT, 99, 0, 0, 0},
        {3 * PLY + 1, NODE_ALL, 3000, 0, 0, 0},   // too much depth left
        {PLY, NODE_PV, 3000, 0, 0, 0},            // never on the principal variation
        {PLY, NODE_ALL, 3000, 0, 1, 0},           // nor in check
        {PLY, NODE_ALL, 32700, 32650, 0, 0},      // nor against a mate bound
    };
    for (const auto& c : cases) {
        SEARCH_BLOCK sb{};
        sb.depth = c.depth;
        sb.node_type = c.node_type;
        sb.static_score = VALUE(c.static_score);
        sb.beta = VALUE(c.beta);
        sb.checkers = c.checkers;
        EXPECT_EQ(static_null_move(&sb), c.cut) << c.depth << " " << c.static_score << " " << c.beta;
    }
}

TEST_F(SearchDecisions, NullMoveOnlyAboveBetaWithPieces) {
    struct Case {
        const char* fen;
        int32_t node_type, static_score, beta;
        int allowed;
    };
    const Case cases[] = {
        {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", NODE_CUT, 50, 50, 1},
        {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", NODE_ALL, 51, 50, 1},
        {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", NODE_CUT, 49, 50, 0},    // the static score below beta
        {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", NODE_PV, 500, 50, 0},    // a principal-variation node
        {"r3k3/8/8/8/8/8/4P3/4K3 w - - 0 1", NODE_CUT, 500, 50, 0},    // king and pawns: zugzwang
        {"4k3/8/8/8/8/8/4P3/R3K3 b - - 0 1", NODE_CUT, 500, 50, 0},    // the side to move, not the other
        {"r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", NODE_CUT, 32700, 32650, 0},  // a mate bound
    };
    for (const auto& c : cases) {
        initialize_board(c.fen);
        SEARCH_BLOCK sb{};
        sb.node_type = c.node_type;
        sb.static_score = VALUE(c.static_score);
        sb.beta = VALUE(c.beta);
        EXPECT_EQ(null_move_allowed(&sb), c.allowed) << c.fen << " " << c.static_score;
    }
    initialize_board("r3k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    SEARCH_BLOCK checked{};
    checked.node_type = NODE_CUT;
    checked.static_score = 500;
    checked.checkers = 1;
    EXPECT_EQ(null_move_allowed(&checked), 0) << "in check";
}

TEST_F(SearchDecisions, NullReductionGrowsWithDepthAndMargin) {
    auto r = [](int32_t depth, int32_t above) {
        SEARCH_BLOCK sb{};
        sb.depth = depth;
        sb.beta = 0;
        sb.static_score = VALUE(above);
        return null_reduction(&sb);
    };
    EXPECT_EQ(r(0, 0), 3 * PLY) << "three plies at least";
    EXPECT_EQ(r(8 * PLY, 0), 5 * PLY) << "and a quarter of the plies left";
    EXPECT_EQ(r(8 * PLY, 200), 6 * PLY) << "and a ply per 200 cp above beta";
    EXPECT_EQ(r(8 * PLY, 100), 5 * PLY + PLY / 2);
    EXPECT_EQ(r(8 * PLY, 5000), 8 * PLY) << "three plies at most for the margin";
    for (int32_t depth = PLY; depth < 40 * PLY; depth += 5)
        EXPECT_LE(r(depth, 0), r(depth + 1, 0));
}

TEST_F(SearchDecisions, LateQuietMovesArePrunedNearTheLeaves) {
    // The moves-th move just made at block 1, at `depth`, after a first move
    // that scored best_score.
    struct Case {
        const char* fen;
        const char* move;
        int32_t score, moves, depth, node_type, best_score;
        int pruned;
    };
    const char* fen = "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    const Case cases[] = {
        {fen, "e1d1", 2000, 5, PLY, NODE_ALL, 0, 1},          // beyond 3 + 1 moves at one ply
        {fen, "e1d1", 2000, 4, PLY, NODE_ALL, 0, 0},
        {fen, "e1d1", 2000, 8, 2 * PLY, NODE_CUT, 0, 1},      // 3 + 4 at two
        {fen, "e1d1", 2000, 7, 2 * PLY, NODE_CUT, 0, 0},
        {fen, "e1d1", 2000, 13, 3 * PLY, NODE_ALL, 0, 1},     // 3 + 9 at three
        {fen, "e1d1", 2000, 12, 3 * PLY, NODE_ALL, 0, 0},
        {fen, "e1d1", 2000, 50, 3 * PLY + 1, NODE_ALL, 0, 0}, // more depth left
        {fen, "e1d1", 2000, 50, PLY, NODE_PV, 0, 0},          // a principal-variation node
        {fen, "e1d1", 5001, 50, PLY, NODE_ALL, 0, 0},         // a killer
        {fen, "e1d1", 2000, 50, PLY, NODE_ALL, -32700, 0},    // every move so far is mated
        {fen, "a1a8", 5700, 50, PLY, NODE_ALL, 0, 0},         // a capture
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 2000, 50, PLY, NODE_ALL, 0, 0},  // a check
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", 2000, 50, PLY, NODE_ALL, 0, 0}, // a promotion
    };
    for (const auto& c : cases) {
        initialize_board(c.fen);
        SEARCH_BLOCK* sb = after(c.move);
        sb->move = coord(c.move) | MOVE(c.score) << 15;
        sb->moves = c.moves;
        sb->depth = c.depth;
        sb->node_type = c.node_type;
        sb->best_score = VALUE(c.best_score);
        EXPECT_EQ(move_is_late(sb, sb->move), c.pruned) << c.fen << " " << c.move << " moves " << c.moves;
        unmake_move();
    }
    // Nor in check, where every evasion is searched.
    initialize_board("r3k3/8/8/8/8/8/8/4K2R w - - 0 1");
    SEARCH_BLOCK* sb = after("e1f2");
    sb->checkers = 1;
    sb->moves = 50;
    sb->depth = PLY;
    EXPECT_EQ(move_is_late(sb, sb->move), 0);
    unmake_move();
}

TEST_F(SearchDecisions, FutilityDependsOnThePreviousExtension) {
    // White is a rook down; a quiet move cannot reach an alpha of 0.
    initialize_board("r3k3/8/8/8/8/8/8/4K3 w - - 0 1");
    struct Case {
        int32_t depth, extension, alpha, futile;
    };
    const Case cases[] = {
        {8, -4, 0, 1},     // after a reduced move, up to depth 8
        {9, -4, 0, 0},
        {8, -12, 0, 1},    // however far that move was reduced
        {9, -12, 0, 0},
        {1, 3, 0, 1},      // after an extended move only at depth 1
        {2, 3, 0, 0},
        {4, 0, 0, 1},
        {4, 0, -600, 0},   // within reach of alpha
    };
    for (const auto& c : cases) {
        SEARCH_BLOCK sb{};
        sb.moves = 1;
        sb.depth = c.depth;
        sb.extension = c.extension;
        sb.alpha = VALUE(c.alpha);
        EXPECT_EQ(move_is_futile(&sb, coord("e1d1")), c.futile) << c.depth << " " << c.extension;
    }
    SEARCH_BLOCK first{};
    first.depth = 4;
    EXPECT_EQ(move_is_futile(&first, coord("e1d1")), 0) << "the first move is never futile";
    // A capture of the rook counts its value.
    initialize_board("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    SEARCH_BLOCK sb{};
    sb.moves = 1;
    sb.depth = 4;
    sb.alpha = 800;
    EXPECT_EQ(move_is_futile(&sb, coord("a1a8")), 1);
    sb.alpha = 700;
    EXPECT_EQ(move_is_futile(&sb, coord("a1a8")), 0);
}

// Only the two moves are passed, no position. What opens a line is the square the first move left:
// e2e4 connects with e1e8 although e4 is on that file too, while f2f3 merely lands on the d1-h5
// diagonal and does not connect.
TEST_F(SearchDecisions, ConnectedMoves) {
    struct Case {
        const char* first;
        const char* second;
        int connected;
    };
    const Case cases[] = {
        {"e2e4", "e4e5", 1},  // the moved piece moves again
        {"e2e4", "d1e2", 1},  // into the square it left
        {"d2d4", "d1h5", 0},
        {"e2e4", "d1h5", 1},  // the first move opened the diagonal
        {"f2f3", "d1h5", 0},
        {"e2e3", "d1h5", 1},
        {"e2e4", "h5e2", 1},
        {"e2e4", "e1e8", 1},  // the first move opened the line
        {"e4e5", "e1e8", 1},
        {"d4d5", "e1e8", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moves_are_connected(coord(c.first), coord(c.second)), c.connected) << c.first << " " << c.second;
    EXPECT_EQ(moves_are_connected(0, coord("e2e4")), 0);
    EXPECT_EQ(moves_are_connected(coord("e2e4"), 0), 0);
}

TEST_F(SearchDecisions, HistoryIsScaledPastTheLimit) {
    initialize_board(nullptr);
    SEARCH_BLOCK* sb = &board.search_stack[1];
    *sb = SEARCH_BLOCK{};
    // A move gains its depth squared, so 256 adds 65536 in one call. That total is still kept as
    // it is; the second call reaches 131072 and triggers the scaling.
    sb->depth = 256;
    sb->ply = 1;
    // The counter move is filed under the move in the block one below, so that block needs a move
    // as well.
    board.search_stack[0].move = coord("e7e5");
    const MOVE m = coord("g1f3");
    history_table[WHITE][coord("b1c3")] = 640;
    heuristic(m, sb);
    EXPECT_EQ(history_table[WHITE][m], 65536u);
    EXPECT_EQ(history_counter, 65536u);
    heuristic(m, sb);
    EXPECT_EQ(history_table[WHITE][m], 131072u >> 6);
    EXPECT_EQ(history_counter, 131072u >> 6);
    // Scaling shifts the whole table, including moves not just played: 640 >> 6 = 10.
    EXPECT_EQ(history_table[WHITE][coord("b1c3")], 10u);
    EXPECT_EQ(killer_move[1][1], m);
    EXPECT_EQ(counter_move[WHITE][coord("e7e5")], m);
}

TEST_F(SearchDecisions, CaptureGainsHistoryButIsNoKiller) {
    initialize_board("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    SEARCH_BLOCK* sb = &board.search_stack[1];
    *sb = SEARCH_BLOCK{};
    sb->depth = 8;
    sb->ply = 2;
    board.search_stack[0].move = coord("e8d8");
    // The score sits above the 15 move bits. The tables must be indexed by the move alone, so the
    // gain of 8 * 8 = 64 is looked up without it.
    const MOVE capture = coord("e4d5") | (5300u << 15);
    heuristic(capture, sb);
    EXPECT_EQ(history_table[WHITE][coord("e4d5")], 64u);
    EXPECT_EQ(killer_move[2][1], 0u);
    EXPECT_EQ(counter_move[WHITE][coord("e8d8")], 0u);
    // heuristic_pv fills killer slot 0 where heuristic fills slot 1, and it passes over captures
    // too.
    heuristic_pv(capture, sb);
    EXPECT_EQ(killer_move[2][0], 0u);
    heuristic_pv(coord("e4e5") | (2000u << 15), sb);
    EXPECT_EQ(killer_move[2][0], coord("e4e5")) << "stored without its score";
}

}  // namespace
