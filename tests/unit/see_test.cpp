// Static exchange evaluation on small fixtures.
#include <gtest/gtest.h>
#include <string>

#include "board/board.h"
#include "board_helpers.h"
#include "test_engine.h"

namespace {

class See : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); initialize_board(nullptr); }
};

struct SeeCase { const char* fen; const char* move; int value; };
const SeeCase see_cases[] = {
    {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 400},              // undefended knight
    {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -1100},           // pawn defended by a pawn
    {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 600},            // x-ray rook joins
    {"3rk3/8/8/3r4/8/8/8/3RK3 w - - 0 1", "d1d5", 0},
    // X-rays behind a later capturer join too: the rook on d8 once d7 has
    // taken, the queen on b7 once the bishop on c6 has.
    {"3r2k1/3r4/8/3p4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", -500},
    {"4k3/1q6/2b5/3p4/4P3/5B2/8/4K3 w - - 0 1", "e4d5", 0},
    {"4k3/8/8/8/8/2N5/8/4K3 w - - 0 1", "c3d5", 0},                  // quiet, unattacked
    {"4k3/8/2p5/8/8/2N5/8/4K3 w - - 0 1", "c3d5", -400},             // quiet, hit by a pawn
    {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", 1100},                // promotion on a free square
    {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", 0},                 // ... taken back by a rook
    {"1r2k3/P7/8/8/8/8/8/R3K3 w - - 0 1", "a7a8", 600},                 // ... defended: rook for rook
    {"4k3/8/8/3p4/4K3/8/8/8 w - - 0 1", "e4d5", 100},                // the king may take alone
    {"4k3/8/2p5/3p4/4K3/8/8/8 w - - 0 1", "e4d5", -9900},            // but not into a defender
    {"4k3/8/8/3p4/4P3/5P2/8/4K3 b - - 0 1", "d5e4", 0},
};

TEST_F(See, Exchanges) {
    for (const auto& c : see_cases) {
        initialize_board(c.fen);
        MOVE m = coord(c.move);
        Snapshot before = snapshot();
        EXPECT_EQ(see(move_to(m), move_from(m)), c.value) << c.fen << " " << c.move;
        expect_same_position(before, snapshot(), c.move);
    }
}

// A board crowded with queens gives the longest exchanges a set-up string
// allows; the swap list must hold them.
TEST_F(See, CrowdedSquareStaysInBounds) {
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        for (int file = 0; file < 8; file++) {
            if (rank == 3 && file == 4) fen += 'n';
            else fen += rank >= 4 ? 'q' : 'Q';
        }
        if (rank) fen += '/';
    }
    initialize_board((fen + " w - - 0 1").c_str());
    ASSERT_EQ(pop_count(board.occupied_bb), 64);
    for (int from = 0; from < 64; from++) {
        if (board.color[from] != WHITE) continue;
        see(square_of("e4"), from);
    }
    EXPECT_EQ(see(square_of("e4"), square_of("e3")), 400);
}

}  // namespace
