// Bit scans, fills and the slider tables.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board_helpers.h"
#include "test_engine.h"

namespace {

constexpr BITBOARD ALL = ~BITBOARD(0);
constexpr BITBOARD RANK_1 = 0xFFull;
constexpr BITBOARD FILE_A = 0x0101010101010101ull;


class Bit : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); initialize_board(nullptr); }
};

TEST_F(Bit, ScansOfEdgeValues) {
    EXPECT_EQ(first_square(0), 63);
    EXPECT_EQ(first_square(BITBOARD(1) << 63), 63);
    EXPECT_EQ(first_square(1), 0);
    EXPECT_EQ(last_square(0), 0);
    EXPECT_EQ(last_square(BITBOARD(1) << 63), 63);
    EXPECT_EQ(last_square((BITBOARD(1) << 32) | 1), 32);
    EXPECT_EQ(pop_count(ALL), 64);
}

// The table of the multiply scan must agree with the builtin scan it backs.
TEST_F(Bit, LowestBitTableMatchesScan) {
    const int head[8] = {63, 30, 3, 32, 59, 14, 11, 33};
    for (int i = 0; i < 8; i++) EXPECT_EQ(lsb_64_table[i], head[i]);
    TestRandom rng{7};
    for (int i = 0; i < 2000; i++) {
        BITBOARD b = (BITBOARD(rng.next(1u << 31)) << 33) ^ (BITBOARD(rng.next(1u << 31)) << rng.next(40));
        BITBOARD x = b ^ (b - 1);
        uint32_t folded = uint32_t(x) ^ uint32_t(x >> 32);
        EXPECT_EQ(lsb_64_table[(folded * 0x78291ACFu) >> 26], first_square(b)) << std::hex << b;
    }
}

TEST_F(Bit, FillsStopAtBlockersAndEdges) {
    EXPECT_EQ(fill_right(sq("a1"), ALL), RANK_1);
    EXPECT_EQ(fill_right(sq("a1"), ALL & ~sq("d1")), sq("a1") | sq("b1") | sq("c1"));
    EXPECT_EQ(fill_up_right(sq("h1"), ALL), sq("h1"));
    EXPECT_EQ(fill_left(sq("a5"), ALL), sq("a5"));
    EXPECT_EQ(fill_up(sq("a1"), ALL), FILE_A);
    EXPECT_EQ(fill_down_left(sq("a8"), ALL), sq("a8"));
    EXPECT_EQ(smear_up(sq("a2")), FILE_A & ~sq("a1"));
    EXPECT_EQ(smear_forward[BLACK](sq("a2")), sq("a1") | sq("a2"));
    EXPECT_EQ(fill_forward[WHITE](sq("a1"), ALL), FILE_A);
}

TEST_F(Bit, KingFlood) {
    EXPECT_EQ(flood_fill_king(sq("a1"), 0, 1), sq("a1") | sq("b1") | sq("a2") | sq("b2"));
    EXPECT_EQ(flood_fill_king(sq("a1"), 0, 0), ALL);
    // A wall on the b-file keeps the king on the a-file; a start in the
    // barrier is removed.
    BITBOARD wall = FILE_A << 1;
    EXPECT_EQ(flood_fill_king(sq("a1"), wall, 0), FILE_A);
    EXPECT_EQ(flood_fill_king(sq("b1"), wall, 1), sq("a1") | sq("a2") | sq("c1") | sq("c2"));
}

TEST_F(Bit, SliderAttacksOnBoard) {
    initialize_board("7k/8/8/8/8/8/5K2/R7 w - - 0 1");
    EXPECT_EQ(pop_count(attacks_bb(ROOK, 0)), 14);
    initialize_board("7k/8/8/8/P7/8/5K2/R7 w - - 0 1");
    EXPECT_EQ(vertical_attacks(0, board.occupied_bb), sq("a2") | sq("a3") | sq("a4"));
    initialize_board("k7/8/8/8/3Q4/8/8/7K w - - 0 1");
    EXPECT_EQ(pop_count(attacks_bb(QUEEN, square_of("d4"))), 27);   // the kings stand off its lines
    for (int s = 0; s < 64; s++) EXPECT_EQ(attacks_bb(PAWN, s), 0u);
    EXPECT_EQ(attacks_bb(EMPTY, 3), 0u);
}

// The table lookups must reproduce the attacks computed by fills on the full
// board, for every square and many occupancies.
TEST_F(Bit, TablesAgreeWithFills) {
    TestRandom rng{99};
    for (int s = 0; s < 64; s++) {
        for (int i = 0; i < 300; i++) {
            BITBOARD occ = 0;
            int n = int(rng.next(40));
            for (int k = 0; k < n; k++) occ |= BITBOARD(1) << rng.next(64);
            BITBOARD from = BITBOARD(1) << s;
            EXPECT_EQ(rook_attacks(s, occ), fill_attacks_rook(from, occ)) << s;
            EXPECT_EQ(bishop_attacks(s, occ), fill_attacks_bishop(from, occ)) << s;
        }
        EXPECT_EQ(fill_attacks_knight(BITBOARD(1) << s), knight_moves_bb[s]);
    }
}

}  // namespace
