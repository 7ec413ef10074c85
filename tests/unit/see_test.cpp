// Static exchange evaluation on small fixtures.
#include <gtest/gtest.h>
#include <string>

#include "board/board.h"
#include "eval/eval.h"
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

// A destination no enemy piece reaches on the board as it stands can still be
// hit through the square the mover leaves.
TEST_F(See, MappedValueSeesLinesTheMoverOpens) {
    const SeeCase cases[] = {
        {"4k3/8/8/8/R7/8/8/r3K3 w - - 0 1", "a4a6", -600},    // rook behind, on the file
        {"4k3/8/8/8/8/2B5/8/b3K3 w - - 0 1", "c3e5", -400},   // bishop behind, on the diagonal
        {"4k3/8/8/8/8/2B5/8/b3K3 w - - 0 1", "c3d2", 0},      // off the opened line
        {"4k3/8/8/8/8/2N5/8/b3K3 w - - 0 1", "c3d5", 0},      // a knight opens no line to its target
    };
    for (const auto& c : cases) {
        initialize_board(c.fen);
        MOVE m = coord(c.move);
        EXPECT_EQ(see_mapped(move_to(m), move_from(m), attacked_squares(board.side_ntm)), c.value) << c.fen << " " << c.move;
        EXPECT_EQ(see(move_to(m), move_from(m)), c.value) << c.fen << " " << c.move;
    }
}

// A board crowded with queens gives the longest exchanges there can be; the
// swap list must hold them. No FEN is taken without kings, so the squares
// are filled in directly.
TEST_F(See, CrowdedSquareStaysInBounds) {
    initialize_board("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (int s = 0; s < 64; s++) {
        board.piece[s] = s == square_of("e4") ? KNIGHT : QUEEN;
        board.color[s] = s == square_of("e4") || s >= 32 ? BLACK : WHITE;
    }
    initialize_bitboards();
    initialize_hashkey();
    ASSERT_EQ(pop_count(board.occupied_bb), 64);
    for (int from = 0; from < 64; from++) {
        if (board.color[from] != WHITE) continue;
        see(square_of("e4"), from);
    }
    EXPECT_EQ(see(square_of("e4"), square_of("e3")), 400);
}

// The exchange as the plain rule states it: every attacker gathered with
// full slider lookups, and all four lines looked up again after each capture.
int reference_see(int to, int from) {
    int gain[66];
    int mover = board.piece[from];
    int on_square;
    if (mover == PAWN && ((to >> 3) == 0 || (to >> 3) == 7)) {
        on_square = piece_value[QUEEN] - piece_value[PAWN];
        gain[0] = piece_value[board.piece[to]] + on_square;
    } else {
        gain[0] = piece_value[board.piece[to]];
        on_square = piece_value[mover];
    }
    int n = 1;
    auto sliders = [&](BITBOARD occ) {
        BITBOARD queens = board.piece_bb[QUEEN];
        return (bishop_attacks(to, occ) & (board.piece_bb[BISHOP] | queens)) |
               (rook_attacks(to, occ) & (board.piece_bb[ROOK] | queens));
    };
    BITBOARD occ = board.occupied_bb & ~mask_bb[from];
    BITBOARD s = sliders(occ);
    BITBOARD attackers[2], seen[2];
    for (int c = WHITE; c <= BLACK; c++) seen[c] = attackers[c] = attack_squares(to, c) | (s & board.color_bb[c]);
    attackers[board.side_tm] &= ~mask_bb[from];
    int side = board.side_ntm;
    while (attackers[side] && n < 66) {
        int code = PAWN;
        while (!(attackers[side] & board.piece_bb[code])) code++;
        BITBOARD q = attackers[side] & board.piece_bb[code];
        q &= 0 - q;
        attackers[side] &= ~q;
        occ &= ~q;
        s = sliders(occ);
        for (int c = WHITE; c <= BLACK; c++) {
            attackers[c] |= s & board.color_bb[c] & ~seen[c];
            seen[c] |= s & board.color_bb[c];
        }
        side ^= 1;
        gain[n] = on_square - gain[n - 1];
        on_square = piece_value[code];
        n++;
    }
    while (--n > 0)
        if (-gain[n] < gain[n - 1]) gain[n - 1] = -gain[n];
    return gain[0];
}

// Every move of positions met on seeded random walks, from quiet and from
// crowded tactical starts, gets the reference value, with and without the
// map of the squares the opponent attacks (which must match is_attacked).
TEST_F(See, AgreesWithThePlainRuleAlongRandomGames) {
    const char* starts[] = {
        nullptr,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4q1kr/p6p/1prQPppB/4n3/4P3/2P5/PP2B2P/R5K1 w - - 0 1",
        "2Q2bk1/5pp1/p3p2p/q1p1P2P/1pP5/1P2B1P1/P4PK1/8 w - - 0 1",
        "r2q1rk1/1b1nbppp/pp1ppn2/8/2PNP3/1PN1B3/P3BPPP/R2Q1RK1 w - - 0 1",
    };
    TestRandom random{12345};
    int compared = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 8; game++) {
            initialize_board(fen);
            for (int ply = 0; ply < 60; ply++) {
                const BITBOARD attacked = attacked_squares(board.side_ntm);
                for (int s = 0; s < 64; s++)
                    ASSERT_EQ((attacked >> s) & 1, BITBOARD(is_attacked(s, board.side_ntm))) << "square " << s;
                MOVE list[256];
                MOVE* end = generate_moves(list);
                for (MOVE* m = list; m < end; m++) {
                    const int to = move_to(*m), from = move_from(*m), expected = reference_see(to, from);
                    ASSERT_EQ(see(to, from), expected)
                        << (fen ? fen : "start") << " game " << game << " ply " << ply << " " << coord_string(*m);
                    ASSERT_EQ(see_mapped(to, from, attacked), expected)
                        << (fen ? fen : "start") << " game " << game << " ply " << ply << " " << coord_string(*m);
                    compared++;
                }
                MOVE legal[256];
                MOVE* legal_end = generate_legal_moves(legal);
                if (legal_end == legal) break;
                make_move(legal[random.next(uint32_t(legal_end - legal))]);
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace
