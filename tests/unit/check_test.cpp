// Attack, check, pin and legality queries; stored-move validation; repetition;
// dead positions.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board_helpers.h"
#include "test_engine.h"

namespace {

class Check : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); initialize_board(nullptr); }
};

TEST_F(Check, AttackersInStartPosition) {
    EXPECT_EQ(attack_squares(square_of("f3"), WHITE), sq("e2") | sq("g2") | sq("g1"));
    EXPECT_EQ(is_attacked(square_of("e4"), BLACK), 0);
    EXPECT_EQ(is_attacked(square_of("f6"), BLACK), 1);
    EXPECT_EQ(in_check(), 0);
    EXPECT_EQ(check_squares(), 0u);
}

struct PinCase { const char* fen; const char* square; int pinned; };
const PinCase pin_cases[] = {
    {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2", 1},     // rook on the file
    {"4k3/8/8/b7/8/2N5/8/4K3 w - - 0 1", "c3", 1},      // bishop on the diagonal
    {"4k3/8/8/b7/1P6/2N5/8/4K3 w - - 0 1", "c3", 0},    // a second piece shields it
    {"4k3/4R3/8/8/8/8/4B3/4K3 w - - 0 1", "e2", 0},     // own slider behind
    {"4k3/4b3/8/8/8/8/4B3/4K3 w - - 0 1", "e2", 0},     // a bishop cannot pin on a file
    {"4k3/8/8/8/8/8/3B4/4K3 w - - 0 1", "d2", 0},
};

TEST_F(Check, Pins) {
    for (const auto& c : pin_cases) {
        initialize_board(c.fen);
        EXPECT_EQ(is_pinned(square_of(c.square), WHITE), c.pinned) << c.fen;
    }
}

struct LegalCase { const char* fen; const char* move; int legal; };
const LegalCase legal_cases[] = {
    {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", 0},            // pinned piece leaves its line
    {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e1d1", 1},
    {"4k3/3r4/8/8/8/8/8/4K3 w - - 0 1", "e1d1", 0},              // onto an attacked square
    {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1", 0},               // back along the checking rook's line
    {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1e2", 1},
    {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5c6", 0},              // en passant empties the rank
    {"8/8/8/KPp5/8/8/8/7k w - c6 0 1", "b5c6", 1},
    {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2", 1},              // king takes an undefended queen
    {"4k3/8/8/8/8/2b5/3q4/4K3 w - - 0 1", "e1d2", 0},            // defended
};

TEST_F(Check, IsLegalAndLeavesBoardAlone) {
    for (const auto& c : legal_cases) {
        initialize_board(c.fen);
        Snapshot before = snapshot();
        EXPECT_EQ(is_legal(coord(c.move)), c.legal) << c.fen << " " << c.move;
        expect_same_position(before, snapshot(), c.move);
    }
}

TEST_F(Check, CheckLegalityFillsHolesFromTheEnd) {
    initialize_board("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
    MOVE list[4] = {coord("e1d1"), coord("e2d3"), coord("e1f1"), coord("e1d2")};
    MOVE* end = list + 4;
    check_legality(list, end);
    EXPECT_EQ(list_string(list, end), "e1d1 e1d2 e1f1");
}

struct ValidCase { const char* fen; const char* move; int valid; };
const ValidCase valid_cases[] = {
    {nullptr, "e3e4", 0},                                          // empty origin
    {nullptr, "d1d2", 0},                                          // own piece on the destination
    {nullptr, "e2d3", 0},                                          // pawn capture onto empty square
    {nullptr, "e2e4", 1},
    {nullptr, "g1f3", 1},
    {nullptr, "g1g3", 0},
    {nullptr, "e7e5", 0},                                          // not the side to move
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e4", 0},              // double push through a piece
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e3", 1},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e5", 0},
    {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3q", 0},               // promotion piece on a knight move
    {"2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 0},              // last rank without a piece
    {"2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 1},
    {"2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7c8n", 1},
    {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", "b2b3q", 0},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 1},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", 0},
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1},
    {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", 0},                 // no right
    {"4k3/8/8/8/8/8/8/4K1NR w K - 0 1", "e1g1", 0},                // path blocked
    {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", 0},               // transit square attacked
    {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1g1", 0},               // in check
    {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1},
    {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", 0},
};

TEST_F(Check, MoveIsValid) {
    for (const auto& c : valid_cases) {
        initialize_board(c.fen);
        EXPECT_EQ(move_is_valid(coord(c.move)), c.valid) << (c.fen ? c.fen : "start") << " " << c.move;
    }
    EXPECT_EQ(move_is_valid(0), 0);
    // A word from a table may carry any promotion code; 5 to 7 are no pieces.
    initialize_board("2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(move_is_valid(make_move_word(square_of("b7"), square_of("b8"), 7)), 0);
    EXPECT_EQ(move_is_valid(make_move_word(square_of("b7"), square_of("b8"), KING)), 0);
}

// Every generated move is valid, and every valid word is generated.
TEST_F(Check, MoveIsValidMatchesGenerator) {
    const char* fens[] = {
        nullptr,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 b kq - 0 1",
    };
    for (const char* fen : fens) {
        initialize_board(fen);
        MOVE list[256];
        MOVE* end = generate_moves(list);
        int generated[64][64][5] = {};
        for (MOVE* m = list; m < end; m++) {
            EXPECT_EQ(move_is_valid(*m), 1) << coord_string(*m);
            generated[move_from(*m)][move_to(*m)][move_promote(*m)] = 1;
        }
        for (int from = 0; from < 64; from++)
            for (int to = 0; to < 64; to++)
                for (int p = 0; p < 5; p++) {
                    if (generated[from][to][p]) continue;
                    EXPECT_EQ(move_is_valid(make_move_word(from, to, p)), 0)
                        << (fen ? fen : "start") << " " << coord_string(make_move_word(from, to, p));
                }
    }
}

TEST_F(Check, Repetition) {
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 3; i++) ASSERT_EQ(make_move(coord(moves[i])), 1);
    EXPECT_EQ(is_repetition(2), 0);
    ASSERT_EQ(make_move(coord(moves[3])), 1);
    EXPECT_EQ(is_repetition(2), 1);
    EXPECT_EQ(is_repetition(3), 0);
    for (int i = 0; i < 4; i++) ASSERT_EQ(make_move(coord(moves[i])), 1);
    EXPECT_EQ(is_repetition(3), 1);

    // A null move cuts the history off: the positions before it are not
    // looked at.
    initialize_board(nullptr);
    ASSERT_EQ(make_move(coord("g1f3")), 1);
    ASSERT_EQ(make_move(0), 1);
    ASSERT_EQ(make_move(coord("f3g1")), 1);
    ASSERT_EQ(make_move(0), 1);
    EXPECT_EQ(board.hashkey, board.game_stack[0].hashkey);
    EXPECT_EQ(is_repetition(2), 0);
}

// Only positions no sequence of legal moves can mate in are dead: a GUI that
// checks a draw claim scores any other as a loss for the side that claimed.
struct MaterialCase { const char* fen; int dead; };
const MaterialCase material_cases[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},          // bare kings
    {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", 1},        // knight against a bare king
    {"4k3/8/8/8/8/8/8/2b1K3 b - - 0 1", 1},        // bishop against a bare king
    {"4k3/8/8/4b3/8/8/8/4K1B1 w - - 0 1", 1},      // bishops on one colour, one each
    {"4k3/8/8/8/8/8/1B5b/B3K3 w - - 0 1", 1},      // three bishops, all on dark squares
    {"4k3/8/8/3n4/8/8/8/4K1N1 w - - 0 1", 0},      // knight against knight: the knight blocks
    {"4k3/8/8/3b4/8/8/8/4K1N1 w - - 0 1", 0},      // knight against bishop
    {"4k3/8/8/3b4/8/8/8/4K1B1 w - - 0 1", 0},      // bishops on squares of both colours
    {"4k3/8/8/8/8/8/8/3BK1B1 w - - 0 1", 0},       // two bishops of one side, both colours
    {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 0},      // two knights
    {"4k3/8/8/8/8/8/8/2B1K1N1 w - - 0 1", 0},      // bishop and knight
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0},        // a pawn
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0},
    {"4k2q/8/8/8/8/8/8/4K3 w - - 0 1", 0},         // the side not to move's queen counts too
};

TEST_F(Check, InsufficientMaterial) {
    for (const MaterialCase& c : material_cases) {
        initialize_board(c.fen);
        EXPECT_EQ(insufficient_material(), c.dead) << c.fen;
    }
}

}  // namespace
