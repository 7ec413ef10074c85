// Make and unmake: keys, rights, special moves, exact restoration, and the
// bounded history.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board_helpers.h"
#include "test_engine.h"

namespace {

class Make : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); initialize_board(nullptr); }
};

uint64_t recomputed_key() {
    uint64_t kept = board.hashkey, pawn = board.pawn_entry.pawn_hashkey;
    initialize_hashkey();
    uint64_t fresh = board.hashkey;
    board.hashkey = kept;
    board.pawn_entry.pawn_hashkey = pawn;
    return fresh;
}

TEST_F(Make, DoublePushKeys) {
    ASSERT_EQ(make_move(coord("e2e4")), 1);
    EXPECT_EQ(board.hashkey, 0x1A325FF4753FF846ull);
    EXPECT_EQ(board.ep_square, NO_SQUARE);
    EXPECT_EQ(board.fifty_count, 0);
    EXPECT_EQ(board.move_number, 1);
    EXPECT_EQ(board.side_tm, BLACK);
    ASSERT_EQ(make_move(coord("e7e5")), 1);
    EXPECT_EQ(board.move_number, 2);
    EXPECT_EQ(board.hashkey, recomputed_key());
}

TEST_F(Make, IllegalMoveChangesNothing) {
    initialize_board("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
    Snapshot before = snapshot();
    EXPECT_EQ(make_move(coord("e2d3")), 0);
    expect_same_position(before, snapshot(), "pinned bishop");
    initialize_board("4k3/4r3/8/8/8/8/4B3/4K3 b - - 0 1");
    board.fifty_count = 7;
    before = snapshot();
    EXPECT_EQ(make_move(coord("e8d8")), 1);
    unmake_move();
    EXPECT_EQ(make_move(coord("e7e2")), 1);
    EXPECT_EQ(make_move(coord("e1e2")), 1);     // white king takes it back
    EXPECT_EQ(make_move(coord("e8e7")), 1);
    unmake_move(); unmake_move(); unmake_move();
    expect_same_position(before, snapshot(), "take-backs");
}

// make_move trusts the check status check_squares last found only for that
// very position; a stale answer from another position must never let an
// illegal move through.
TEST_F(Make, LegalityAfterTheCheckStatusOfAnotherPosition) {
    struct Case { const char* earlier; const char* fen; const char* move; int legal; };
    const Case cases[] = {
        // Now in check from the rook: a move that ignores the check.
        {nullptr, "4k3/8/8/8/8/8/3P4/r3K3 w - - 0 1", "d2d3", 0},
        // The same board but for the checker's colour: now the move is fine.
        {nullptr, "4k3/8/8/8/8/8/3P4/R3K3 w - - 0 1", "d2d3", 1},
        // A pinned bishop leaving its line (a discovered attack).
        {"4k3/8/8/8/8/8/4B3/4K3 w - - 0 1", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", 0},
        // The pinned bishop moving along the pin stays legal.
        {"4k3/8/8/8/8/8/4B3/4K3 w - - 0 1", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2e7", 1},
    };
    for (const Case& c : cases) {
        initialize_board(c.earlier ? c.earlier : nullptr);
        check_squares();  // the start position or the earlier one: not in check
        initialize_board(c.fen);
        EXPECT_EQ(make_move(coord(c.move)), c.legal) << c.fen << " " << c.move;
        if (c.legal) unmake_move();
        // Asked for this position, the answer is the same.
        check_squares();
        EXPECT_EQ(make_move(coord(c.move)), c.legal) << c.fen << " " << c.move << " after check_squares";
    }
}

TEST_F(Make, NullMove) {
    initialize_board("4k3/8/8/8/3p4/8/4P3/4K3 w - - 5 1");
    ASSERT_EQ(make_move(coord("e2e4")), 1);
    ASSERT_EQ(board.ep_square, square_of("e3"));
    Snapshot before = snapshot();
    ASSERT_EQ(make_move(0), 1);
    EXPECT_EQ(board.fifty_count, 0);
    EXPECT_EQ(board.ep_square, NO_SQUARE);
    EXPECT_EQ(board.side_tm, WHITE);
    EXPECT_EQ(board.move_number, 2);
    EXPECT_EQ(board.hashkey, before.hashkey ^ zobrist_ep[square_of("e3")] ^ zobrist_stm);
    EXPECT_EQ(board.hashkey, recomputed_key());
    EXPECT_EQ(board.game_entry[-1].captured, EMPTY);
    unmake_move();
    expect_same_position(before, snapshot(), "null");
}

// Every capture and pawn move starts the count again; any other move counts
// one up; taking a move back restores the count it had.
TEST_F(Make, FiftyMoveCount) {
    struct Case { const char* fen; const char* move; int count; };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3r4/3RK3 w - - 10 30", "d1d2", 0},     // rook takes rook
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 10 30", "e1d2", 0},      // king takes rook
        {"4k3/8/8/8/8/8/3r4/3RK3 w - - 10 30", "e1f1", 11},    // quiet king move
        {"4k3/8/8/8/8/8/3r4/3RK3 w - - 10 30", "d1c1", 11},    // quiet rook move
        {"4k3/8/8/8/8/8/3rP3/3RK3 w - - 10 30", "e2e3", 0},    // pawn push
        {"4k3/8/8/8/8/4p3/3P4/3RK3 w - - 10 30", "d2e3", 0},   // pawn takes pawn
        {"r3k3/8/8/8/8/8/8/4K3 b q - 10 30", "e8c8", 11},      // castling
    };
    for (const Case& c : cases) {
        initialize_board(c.fen);
        ASSERT_EQ(make_move(coord(c.move)), 1) << c.fen << " " << c.move;
        EXPECT_EQ(board.fifty_count, c.count) << c.fen << " " << c.move;
        unmake_move();
        EXPECT_EQ(board.fifty_count, 10) << c.fen << " " << c.move;
    }
}

TEST_F(Make, Castling) {
    initialize_board("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Snapshot before = snapshot();
    ASSERT_EQ(make_move(coord("e1g1")), 1);
    EXPECT_EQ(board.piece[square_of("f1")], ROOK);
    EXPECT_EQ(board.piece[square_of("h1")], EMPTY);
    EXPECT_EQ(board.king_square[WHITE], square_of("g1"));
    EXPECT_EQ(board.castle_rights, CASTLE_BK | CASTLE_BQ);
    EXPECT_EQ(board.hashkey, recomputed_key());
    ASSERT_EQ(make_move(coord("e8c8")), 1);
    EXPECT_EQ(board.piece[square_of("d8")], ROOK);
    EXPECT_EQ(board.castle_rights, 0);
    EXPECT_EQ(board.hashkey, recomputed_key());
    unmake_move();
    unmake_move();
    expect_same_position(before, snapshot(), "castling");
}

TEST_F(Make, RightsFallWithRooksAndCountsFollowPromotions) {
    initialize_board("r3k2r/6P1/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Snapshot before = snapshot();
    ASSERT_EQ(make_move(coord("g7h8q")), 1);
    EXPECT_EQ(board.castle_rights, CASTLE_WK | CASTLE_WQ | CASTLE_BQ);
    EXPECT_EQ(board.piece_count[WHITE], before.piece_count[WHITE] + 1);
    EXPECT_EQ(board.piece_count[BLACK], before.piece_count[BLACK] - 1);
    EXPECT_EQ(board.piece[63], QUEEN);
    EXPECT_EQ(board.pawn_entry.pawn_hashkey, 0u);
    EXPECT_EQ(board.hashkey, recomputed_key());
    unmake_move();
    expect_same_position(before, snapshot(), "capture promotion");
}

TEST_F(Make, EnPassant) {
    initialize_board("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    Snapshot before = snapshot();
    ASSERT_EQ(make_move(coord("e5d6")), 1);
    EXPECT_EQ(board.game_entry[-1].captured, EMPTY);
    EXPECT_EQ(board.piece[square_of("d5")], EMPTY);
    EXPECT_EQ(board.color[square_of("d5")], EMPTY);
    EXPECT_EQ(board.piece_bb[PAWN], BITBOARD(1) << square_of("d6"));
    EXPECT_EQ(board.hashkey, recomputed_key());
    unmake_move();
    expect_same_position(before, snapshot(), "en passant");
}

TEST_F(Make, UnmakeOnEmptyHistory) {
    Snapshot before = snapshot();
    unmake_move();
    expect_same_position(before, snapshot(), "empty history");
}

// A game longer than the history holds is refused move by move, never
// written past its end.
TEST_F(Make, HistoryNeverOverflows) {
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    int made = 0;
    for (int i = 0; i < GAME_STACK_SIZE + 10; i++) made += make_move(coord(shuffle[i % 4]));
    EXPECT_EQ(made, GAME_STACK_SIZE);
    EXPECT_EQ(board.game_entry, board.game_stack + GAME_STACK_SIZE);
    Snapshot before = snapshot();
    EXPECT_EQ(make_move(0), 0);
    EXPECT_EQ(make_move(coord("g1f3")), 0);
    expect_same_position(before, snapshot(), "full history");
    unmake_move();
    EXPECT_EQ(make_move(coord(shuffle[(GAME_STACK_SIZE - 1) % 4])), 1);
}

// Random games with null moves and take-backs: after every step the board
// agrees with itself (verify would end the program otherwise), and every
// unmake restores the position exactly.
TEST_F(Make, RandomWalksRestoreExactly) {
    TestRandom rng{12345};
    const char* starts[] = {
        nullptr,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    };
    static Snapshot history[GAME_STACK_SIZE + 1];
    for (int game = 0; game < 120; game++) {
        initialize_board(starts[game % 4]);
        int depth = 0;
        history[0] = snapshot();
        for (int step = 0; step < 300; step++) {
            int action = int(rng.next(10));
            if (action == 0 && depth > 0) {
                unmake_move();
                depth--;
                expect_same_position(history[depth], snapshot(), "take-back");
            } else {
                MOVE legal[256];
                MOVE* end = generate_legal_moves(legal);
                MOVE m;
                if (action == 1 && !check_squares()) m = 0;
                else if (end == legal) break;
                else m = legal[rng.next(uint32_t(end - legal))];
                ASSERT_EQ(make_move(m), 1);
                // Replaying from the entry is possible: the entry keeps the move.
                EXPECT_EQ(board.game_entry[-1].move, m);
                history[++depth] = snapshot();
            }
            verify();
            ASSERT_EQ(board.hashkey, recomputed_key());
        }
        while (depth > 0) {
            unmake_move();
            depth--;
            expect_same_position(history[depth], snapshot(), "unwind");
            if (HasFailure()) return;
        }
    }
}

}  // namespace
