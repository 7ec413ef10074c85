// Move ordering: the hash and threat moves first and once, killer and
// counter-move scores, exchange-based scores and the quiescence filter.
#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "board/board.h"
#include "board_helpers.h"
#include "search/search.h"
#include "test_engine.h"

namespace {

constexpr MOVE score_of(MOVE m) { return m >> 15; }

class Select : public ::testing::Test {
protected:
    void SetUp() override {
        start_engine();
        hash_clear();
    }
    void TearDown() override {
        hash_clear();
        initialize_board(nullptr);
    }
    // A fresh full-width node at the given ply over the current position.
    SEARCH_BLOCK* node(int ply, MOVE previous = 0) {
        SEARCH_BLOCK* parent = &board.search_stack[0];
        parent->move = previous;
        for (auto& t : board.threat_move) t = 0;
        search_call(parent, 0, 8, ply, -32767, 32767, board.move_stack, NODE_PV, SEARCH_RETURN);
        SEARCH_BLOCK* sb = parent + 1;
        sb->checkers = check_squares();
        return sb;
    }
    std::vector<MOVE> all_moves(SEARCH_BLOCK* sb) {
        std::vector<MOVE> out;
        while (MOVE m = select_move(sb)) out.push_back(m);
        return out;
    }
    MOVE scored(SEARCH_BLOCK* sb, MOVE wanted) {
        for (MOVE m : all_moves(sb))
            if ((m & 0x7fff) == wanted) return m;
        return 0;
    }
};

TEST_F(Select, HashMoveComesFirstAndOnce) {
    initialize_board(nullptr);
    SEARCH_BLOCK* sb = node(1);
    sb->hash_move = coord("g1f3");
    const std::vector<MOVE> moves = all_moves(sb);
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(moves[0] & 0x7fff, coord("g1f3"));
    EXPECT_EQ(score_of(moves[0]), 6001u);
    std::set<MOVE> seen;
    for (MOVE m : moves) EXPECT_TRUE(seen.insert(m & 0x7fff).second) << "handed out twice";
    for (MOVE* e = sb->first_move; e < sb->last_move; e++) EXPECT_NE(*e & 0x7fff, coord("g1f3"));
    // Picking is best first.
    for (size_t i = 2; i < moves.size(); i++) EXPECT_GE(score_of(moves[i - 1]), score_of(moves[i]));
}

TEST_F(Select, ThreatMoveFollowsAndAnInvalidHashMoveIsSkipped) {
    initialize_board(nullptr);
    SEARCH_BLOCK* sb = node(2);
    sb->hash_move = coord("e2e5");  // not a move here
    board.threat_move[2] = coord("b1c3");
    const std::vector<MOVE> moves = all_moves(sb);
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(moves[0] & 0x7fff, coord("b1c3"));
    EXPECT_EQ(score_of(moves[0]), 6000u);
}

TEST_F(Select, ThreatMoveEqualToTheHashMoveComesOnce) {
    initialize_board(nullptr);
    SEARCH_BLOCK* sb = node(2);
    sb->hash_move = coord("b1c3");
    board.threat_move[2] = coord("b1c3");
    EXPECT_EQ(all_moves(sb).size(), 20u);
}

TEST_F(Select, KillersAndCounterMoveScores) {
    // White's knight on f3 can go to g5, where a pawn would take it.
    initialize_board("4k3/8/7p/8/8/5N2/8/4K3 w - - 0 1");
    killer_move[1][0] = coord("f3g5");
    killer_move[1][1] = coord("e1d1");
    counter_move[WHITE][coord("e8d8") & 0xfff] = coord("e1f1");
    SEARCH_BLOCK* sb = node(1, coord("e8d8"));
    const std::vector<MOVE> moves = all_moves(sb);
    auto score = [&](const char* m) {
        for (MOVE x : moves)
            if ((x & 0x7fff) == coord(m)) return score_of(x);
        return 0u;
    };
    EXPECT_EQ(score("f3g5"), 5001u) << "a killer keeps its score even when it hangs a piece";
    EXPECT_EQ(score("e1d1"), 5000u);
    EXPECT_EQ(score("e1f1"), 5002u);
    // The counter move is only for nodes below the root.
    SEARCH_BLOCK* root = node(0, coord("e8d8"));
    killer_move[0][0] = killer_move[0][1] = 0;
    EXPECT_LT(score_of(scored(root, coord("e1f1"))), 5000u);
}

TEST_F(Select, CaptureScoresAgainstAKiller) {
    // The pawn takes a defended knight (s > 0) but is also the first killer;
    // it takes a defended pawn (s = 0); the queen takes a defended pawn (s < 0).
    initialize_board("4k3/7p/2p3p1/1p1n4/2P5/6Q1/8/4K3 w - - 0 1");
    killer_move[1][0] = coord("c4d5");
    SEARCH_BLOCK* sb = node(1);
    const std::vector<MOVE> moves = all_moves(sb);
    auto score = [&](const char* m) {
        for (MOVE x : moves)
            if ((x & 0x7fff) == coord(m)) return int(score_of(x));
        return -1;
    };
    EXPECT_EQ(score("c4d5"), 5001);
    EXPECT_EQ(score("c4b5"), 4100) << "even exchange";
    EXPECT_LT(score("g3g6"), 4000) << "losing capture";
    EXPECT_GE(score("g3g6"), 4000 - 1200);
}

TEST_F(Select, PawnToSeventhBonusOnlyWhenSafe) {
    initialize_board("4k3/8/P5r1/2P5/8/8/8/4K3 w - - 0 1");
    SEARCH_BLOCK* sb = node(1);
    EXPECT_GE(score_of(scored(sb, coord("a6a7"))), 2500u);
    initialize_board("4k3/1r6/P7/8/8/8/8/4K3 w - - 0 1");
    sb = node(1);
    const MOVE push = scored(sb, coord("a6a7"));
    ASSERT_NE(push, 0u);
    EXPECT_LT(score_of(push), 2000u) << "a push that loses the pawn gets no bonus";
}

TEST_F(Select, QuiescenceFilter) {
    // Queen takes a pawn defended by a pawn (s < 0): never searched. Rook
    // and queen take an undefended knight (s = 400): kept unless far below
    // alpha.
    initialize_board("4k3/8/2p5/1p6/3n4/8/1Q6/3RK3 w - - 0 1");
    SEARCH_BLOCK* sb = node(3);
    sb->select_state = SELECT_CAPTURES;
    sb->best_score = 0;
    sb->alpha = 0;
    std::vector<MOVE> moves = all_moves(sb);
    ASSERT_EQ(moves.size(), 2u);
    for (MOVE m : moves) {
        EXPECT_EQ(move_to(m), square_of("d4"));
        EXPECT_EQ(score_of(m), 400u);
    }

    sb = node(3);
    sb->select_state = SELECT_CAPTURES;
    sb->best_score = 0;
    sb->alpha = 501;
    EXPECT_TRUE(all_moves(sb).empty()) << "400 + 0 + 100 < 501";

    sb = node(3);
    sb->select_state = SELECT_CAPTURES;
    sb->best_score = 0;
    sb->alpha = 500;
    EXPECT_EQ(all_moves(sb).size(), 2u);

    // The hash move among the captures goes first with every score bit set.
    sb = node(3);
    sb->select_state = SELECT_CAPTURES;
    sb->best_score = 0;
    sb->alpha = -1000;
    sb->hash_move = coord("b2b5");
    moves = all_moves(sb);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0] & 0x7fff, coord("b2b5"));
    EXPECT_EQ(score_of(moves[0]), 0x1ffffu);
}

TEST_F(Select, EvasionsOnlyWhenInCheck) {
    initialize_board("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    SEARCH_BLOCK* sb = node(1);
    ASSERT_NE(sb->checkers, 0u);
    std::vector<MOVE> moves = all_moves(sb);
    int legal = 0;
    for (MOVE m : moves)
        if (make_move(m)) {
            legal++;
            unmake_move();
        }
    EXPECT_EQ(legal, 3);  // Kxe2, Kd1, Kf1
    EXPECT_LE(moves.size(), 8u);
}

TEST_F(Select, SortAtTheRootListsEveryMoveOnce) {
    initialize_board("r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1");
    SEARCH_BLOCK* sb = node(0);
    MOVE legal[256];
    const int count = int(generate_legal_moves(legal) - legal);
    std::set<MOVE> seen;
    for (MOVE m : all_moves(sb)) EXPECT_TRUE(seen.insert(m & 0x7fff).second);
    for (int i = 0; i < count; i++) EXPECT_TRUE(seen.count(legal[i] & 0x7fff)) << i;
}

}  // namespace
