// Move generators: their orders, their content, and the completeness of the
// evasion generator against the full legal move list.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include <unistd.h>

#include "board/board.h"
#include "board_helpers.h"
#include "test_engine.h"

namespace {

// Each test sets up a position, runs one generator through a fixture helper and compares the moves
// as text, so the strings pin down the order as well as the content. The two random-game tests
// compare lists instead: one holds the evasions against the legal moves, the other holds the
// capture and check lists against the full list. SetUp leaves the start position on the board,
// which tests that load no FEN rely on. Generators may emit moves that leave the king in check, so
// those two tests go through make_move and undo only what it accepts.
class Gen : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); initialize_board(nullptr); }
    // Shared by the four helpers below: each call overwrites it, while the string already returned
    // stays valid.
    MOVE list[512];
    std::string moves() { return list_string(list, generate_moves(list)); }
    std::string captures() { return list_string(list, generate_captures(list)); }
    std::string checks() { return list_string(list, generate_checks(list)); }
    // The checkers are worked out anew from the current board. The side to move must be in check,
    // since generate_evasions asserts one or two checkers.
    std::string evasions() { return list_string(list, generate_evasions(list, check_squares())); }
};

// Works on a copy, so the generator's own order is left alone. Sorting makes comparisons
// independent of order and is what binary_search needs.
std::vector<MOVE> sorted(const MOVE* first, const MOVE* end) {
    std::vector<MOVE> v(first, end);
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(Gen, StartPositionOrder) {
    EXPECT_EQ(moves(),
              "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4 "
              "b1a3 b1c3 g1f3 g1h3");
    EXPECT_EQ(captures(), "");
    EXPECT_EQ(checks(), "");
}

TEST_F(Gen, PromotionOrders) {
    initialize_board("n1n1k3/1P6/8/8/8/8/8/7K w - - 0 1");
    EXPECT_EQ(moves(),
              "b7a8n b7a8b b7a8r b7a8q b7c8q b7c8n b7c8r b7c8b b7b8q b7b8n b7b8r b7b8b "
              "h1g1 h1g2 h1h2");
    // The capture list holds queen promotions only, but includes the quiet one, b7b8q.
    EXPECT_EQ(captures(), "b7a8q b7c8q b7b8q");
    initialize_board("7k/8/8/8/8/8/1p6/N1N4K b - - 0 1");
    EXPECT_EQ(moves(),
              "b2a1n b2a1b b2a1r b2a1q b2c1q b2c1n b2c1r b2c1b b2b1q b2b1n b2b1r b2b1b "
              "h8g7 h8h7 h8g8");
}

TEST_F(Gen, EnPassantAfterDoublePush) {
    initialize_board("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    ASSERT_EQ(make_move(coord("e2e4")), 1);
    // The square is the one the pawn jumped over, not the one it landed on.
    EXPECT_EQ(board.ep_square, square_of("e3"));
    EXPECT_NE(moves().find("d4e3"), std::string::npos);
    EXPECT_EQ(captures(), "d4e3");
    // A double push no pawn can take leaves no square behind.
    initialize_board("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ASSERT_EQ(make_move(coord("e2e4")), 1);
    EXPECT_EQ(board.ep_square, NO_SQUARE);
}

TEST_F(Gen, Castling) {
    struct { const char* fen; bool kingside, queenside; } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", false, false},
        {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1", false, false},    // paths blocked
        {"r3k2r/8/8/8/8/8/8/R2NK2R w KQkq - 0 1", true, false},
        {"r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq - 0 1", false, true},     // g1 attacked
        {"r3k2r/8/8/8/8/8/3r4/R3K2R w KQkq - 0 1", true, false},     // d1 attacked
        {"r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq - 0 1", true, true},      // b1 may be attacked
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", false, false},    // in check
    };
    for (const auto& c : cases) {
        initialize_board(c.fen);
        std::string all = moves();
        // With a king on its home square, a two-square move in the text can only be castling, so a
        // plain search is enough.
        const char* ks = board.side_tm == WHITE ? "e1g1" : "e8g8";
        const char* qs = board.side_tm == WHITE ? "e1c1" : "e8c8";
        EXPECT_EQ(all.find(ks) != std::string::npos, c.kingside) << c.fen;
        EXPECT_EQ(all.find(qs) != std::string::npos, c.queenside) << c.fen;
    }
}

TEST_F(Gen, QuietChecks) {
    initialize_board("3k4/8/8/8/8/8/8/R3K3 w Q - 0 1");
    // The king on d8 is reached along the d-file from d1 or along the rank from a8. Castling
    // counts too, because it brings the rook to d1.
    EXPECT_EQ(checks(), "a1d1 a1a8 e1c1");
    initialize_board("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
    EXPECT_EQ(checks(), "");
    initialize_board("8/8/8/2k5/8/8/3P4/4K3 w - - 0 1");
    EXPECT_EQ(checks(), "d2d4");
    initialize_board("8/8/2k5/8/8/3N4/8/4K3 w - - 0 1");
    EXPECT_EQ(checks(), "d3b4 d3e5");
    // Captures and promotions are not among them.
    initialize_board("1r1k4/P7/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(checks(), "");
}

TEST_F(Gen, DoubleCheckGivesKingMovesOnly) {
    initialize_board("4k3/8/8/8/3Q4/5n2/8/r3K3 w - - 0 1");
    // The queen could take the rook on a1 or block on d1, but neither answers the knight's check
    // as well.
    ASSERT_EQ(pop_count(check_squares()), 2);
    // f1 and d1 lie on the rook's rank through the king; d2 the knight takes.
    EXPECT_EQ(evasions(), "e1e2 e1f2");
}

TEST_F(Gen, EvasionsInclude) {
    struct { const char* fen; const char* move; } cases[] = {
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", "e4d3"},     // en passant takes the checking pawn
        {"8/8/8/1k6/3Pp3/8/8/4KB2 b - d3 0 1", "e4d3"},    // en passant lands on the checking line
        {"4k3/8/8/8/8/8/4q3/3RK3 w - - 0 1", "e1e2"},
        {"4k3/8/8/8/8/6b1/8/4K1R1 w - - 0 1", "g1g3"},     // a rook takes the checker
        {"4k3/8/8/8/8/6b1/4P3/4K3 w - - 0 1", "e1d1"},
        {"4k3/8/8/b7/8/8/2P5/4K3 w - - 0 1", "c2c3"},      // single push blocks
        {"4k3/8/8/b7/8/8/1P6/4K3 w - - 0 1", "b2b4"},      // double push blocks
        {"4k3/8/8/8/8/8/5P2/r3K3 w - - 0 1", "e1e2"},
        {"k7/8/8/b7/8/8/8/4K3 w - - 0 1", "e1d1"},
        {"1k6/8/8/8/8/8/1p6/R1K5 w - - 0 1", "c1b2"},       // king takes the checking pawn
    };
    for (const auto& c : cases) {
        initialize_board(c.fen);
        // Stops before evasions() is called without a checker, which would trip its assertion.
        ASSERT_NE(check_squares(), 0u) << c.fen;
        EXPECT_NE(evasions().find(c.move), std::string::npos) << c.fen;
    }
}

// The legal evasions are exactly the legal moves, over many positions in
// check met along random games.
TEST_F(Gen, EvasionsAreComplete) {
    TestRandom rng{2024};
    int positions_in_check = 0;
    for (int game = 0; game < 400; game++) {
        // Odd games begin at the start position, even ones at a crowded middle game with castling
        // still open.
        initialize_board(game % 2 ? nullptr : "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        for (int ply = 0; ply < 120; ply++) {
            MOVE legal[256];
            MOVE* end = generate_legal_moves(legal);
            // Mate or stalemate ends the game; going on would ask the random generator for a
            // choice among zero moves.
            if (end == legal) break;
            BITBOARD checkers = check_squares();
            if (checkers) {
                positions_in_check++;
                MOVE ev[256];
                MOVE* ev_end = generate_evasions(ev, checkers);
                std::vector<MOVE> accepted;
                for (MOVE* m = ev; m < ev_end; m++) {
                    // A move refused here leaves its own king in check and must not be unmade. An
                    // accepted one is taken back at once, so that the next candidate meets the
                    // same position.
                    if (make_move(*m)) {
                        accepted.push_back(*m);
                        unmake_move();
                    }
                }
                std::sort(accepted.begin(), accepted.end());
                // Whole vectors are compared, so a missing evasion, an extra one or a duplicate
                // all fail.
                ASSERT_EQ(accepted, sorted(legal, end)) << "game " << game << " ply " << ply;
            }
            ASSERT_EQ(make_move(legal[rng.next(uint32_t(end - legal))]), 1);
        }
    }
    // Guards against passing merely because the games met too few checks.
    EXPECT_GT(positions_in_check, 500);
}

// Every move the generators emit is pseudo-legal in the sense make_move
// expects: an own piece leaves, no own piece is hit, and the captures and
// checks lists are parts of the full list.
TEST_F(Gen, PartialListsArePartsOfTheFullList) {
    TestRandom rng{11};
    for (int game = 0; game < 100; game++) {
        initialize_board(nullptr);
        for (int ply = 0; ply < 100; ply++) {
            MOVE all[256], part[256];
            MOVE* end = generate_moves(all);
            // Taken before part is filled; both partial lists are looked up in this sorted copy.
            std::vector<MOVE> full = sorted(all, end);
            MOVE* cend = generate_captures(part);
            for (MOVE* m = part; m < cend; m++) {
                EXPECT_TRUE(std::binary_search(full.begin(), full.end(), *m)) << coord_string(*m);
                // A queen promotion may land on an empty square, and so does an en-passant
                // capture; other entries must hit an enemy piece.
                EXPECT_TRUE(board.color[move_to(*m)] == board.side_ntm || move_promote(*m) == QUEEN ||
                            move_to(*m) == board.ep_square) << coord_string(*m);
            }
            MOVE* kend = generate_checks(part);
            for (MOVE* m = part; m < kend; m++) {
                EXPECT_TRUE(std::binary_search(full.begin(), full.end(), *m)) << coord_string(*m);
                EXPECT_EQ(board.color[move_to(*m)], EMPTY);
                // After the move the opponent is to move, so check_squares reports the checks just
                // given. A refused move is skipped, as nothing was played.
                if (make_move(*m)) {
                    EXPECT_NE(check_squares(), 0u) << coord_string(*m);
                    unmake_move();
                }
            }
            MOVE legal[256];
            MOVE* lend = generate_legal_moves(legal);
            if (lend == legal) break;
            ASSERT_EQ(make_move(legal[rng.next(uint32_t(lend - legal))]), 1);
        }
    }
}

TEST_F(Gen, EvasionPreconditionAsserts) {
    // The statement runs in a child process, so its exit does not end the test run. The comma
    // operator sets the assertion behaviour before the generator is called with an empty checker
    // set, and the pattern leaves the line number in the message open.
    EXPECT_EXIT((expect_user_check_behaviour(), generate_evasions(list, 0)), ::testing::ExitedWithCode(0),
                "Assert failed\\. gen\\.cpp\\([0-9]+\\): pop_count\\(checkers\\) > 0 && pop_count\\(checkers\\) <= 2");
}

}  // namespace
