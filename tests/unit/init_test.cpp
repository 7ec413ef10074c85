// Start-up tables, Zobrist keys and the FEN set-up with its refusals.
#include <gtest/gtest.h>
#include <string>

#include "board/board.h"
#include "board_helpers.h"
#include "globals.h"
#include "test_engine.h"

namespace {

// Expected keys of the start position, written as numbers instead of computed here, so that a
// change in the key tables or in what enters a key makes the tests fail.
constexpr uint64_t START_KEY = 0xC7B0FF0A99BF4581ull;
constexpr uint64_t START_PAWN_KEY = 0xFFDC7C5133C2D534ull;


class Init : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); initialize_board(nullptr); }
};

// Sets up fen and returns what it printed.
std::string setup(const std::string& fen) {
    // A FEN that is accepted prints nothing, so an empty return means success and other text is
    // the refusal.
    testing::internal::CaptureStdout();
    initialize_board(fen.c_str());
    return testing::internal::GetCapturedStdout();
}

// Checks the position a refused FEN leaves behind. game_entry at the base of game_stack means no
// earlier game is left over; where names the input in the failure text.
void expect_start_position(const std::string& where) {
    EXPECT_EQ(board.hashkey, START_KEY) << where;
    EXPECT_EQ(board.pawn_entry.pawn_hashkey, START_PAWN_KEY) << where;
    EXPECT_EQ(board.castle_rights, 15) << where;
    EXPECT_EQ(board.side_tm, WHITE) << where;
    EXPECT_EQ(yarvo_side, BLACK) << where;
    EXPECT_EQ(board.game_entry, board.game_stack) << where;
}

TEST_F(Init, KeysBitForBit) {
    EXPECT_EQ(zobrist_piece[WHITE][PAWN][0], 0x5106B7386E5D92F8ull);
    EXPECT_EQ(zobrist_stm, 0x211ACF107903C3A3ull);
    // An entry of 0 for no square means that XORing it into a key changes nothing.
    EXPECT_EQ(zobrist_ep[NO_SQUARE], 0u);
    EXPECT_EQ(board.hashkey, START_KEY);
    EXPECT_EQ(board.pawn_entry.pawn_hashkey, START_PAWN_KEY);
}

TEST_F(Init, StartPosition) {
    EXPECT_EQ(board.castle_rights, 15);
    EXPECT_EQ(board.ep_square, NO_SQUARE);
    EXPECT_EQ(board.fifty_count, 0);
    EXPECT_EQ(board.move_number, 1);
    EXPECT_EQ(board.side_tm, WHITE);
    EXPECT_EQ(board.side_ntm, BLACK);
    // Eight a side: the king counts as a piece here and pawns do not.
    EXPECT_EQ(board.piece_count[WHITE], 8);
    EXPECT_EQ(board.piece_count[BLACK], 8);
    EXPECT_EQ(board.king_square[WHITE], 4);
    EXPECT_EQ(board.king_square[BLACK], 60);
    EXPECT_EQ(yarvo_side, BLACK);
    EXPECT_EQ(board.occupied_bb, 0xFFFF00000000FFFFull);
}

TEST_F(Init, SquareTables) {
    BITBOARD diagonal = 0;
    // Squares run from a1 = 0 to h8 = 63, so a step of 9 walks the long diagonal; 9 to 54 leaves
    // out both corners, as the table excludes its end squares.
    for (int s = 9; s <= 54; s += 9) diagonal |= BITBOARD(1) << s;
    EXPECT_EQ(in_between_bb[0][63], diagonal);
    EXPECT_EQ(in_between_bb[0][square_of("b3")], 0u);
    EXPECT_EQ(in_between_bb[4][12], 0u);
    EXPECT_EQ(in_between_bb[4][4], 0u);
    EXPECT_EQ(in_between_bb[square_of("h1")][square_of("a8")], in_between_bb[square_of("a8")][square_of("h1")]);
    // Edge files must not wrap round the board: from a2 (8) the other capture would be 8 + 7 = 15,
    // which is h2, and from h7 (55) it would be 55 - 7 = 48, which is a7.
    EXPECT_EQ(pawn_caps_bb[WHITE][square_of("a2")], sq("b3"));
    EXPECT_EQ(pawn_caps_bb[WHITE][63], 0u);
    EXPECT_EQ(pawn_caps_bb[BLACK][0], 0u);
    EXPECT_EQ(pawn_caps_bb[BLACK][square_of("h7")], sq("g6"));
    EXPECT_EQ(king_moves_bb[0], sq("b1") | sq("a2") | sq("b2"));
    EXPECT_EQ(knight_moves_bb[0], sq("c2") | sq("b3"));
    EXPECT_EQ(pop_count(knight_moves_bb[square_of("h4")]), 4);
    EXPECT_EQ(castle_ks_mask[BLACK], sq("f8") | sq("g8"));
    // b1 is included although the king does not cross it, because the rook passes over it.
    EXPECT_EQ(castle_qs_mask[WHITE], sq("b1") | sq("c1") | sq("d1"));
}

TEST_F(Init, RebuildingAKeptBoardChangesNothing) {
    initialize_board("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    Snapshot before = snapshot();
    // Both calls recompute derived data from the board they find, so equal snapshots mean the
    // set-up had left nothing that a rebuild would change.
    initialize_bitboards();
    initialize_hashkey();
    expect_same_position(before, snapshot(), "rebuild");
}

struct FenFailure { const char* fen; const char* message; };
// A FEN needs at least the board, the side and a blank after it: the empty board with "w" is
// refused as too short, while the same text with a trailing blank gets as far as the king check. A
// row names one failure even where several apply, so an empty board reports the white king and not
// the black one. The rank 4k4 runs off the board because 4 + 1 + 4 = 9 squares.
const FenFailure fen_failures[] = {
    {"8/8/8/8/8/8/8/8 w", "FEN parse error: not enough information\n"},
    {"", "FEN parse error: not enough information\n"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "FEN parse error: not enough information\n"},
    {"8/8/8/8/8/8/8/8/ w - -", "FEN parse error: square off board\n"},
    {"ppppppppp/8/8/8/8/8/8/8 w - -", "FEN parse error: square off board\n"},
    {"4k4/8/8/8/8/8/8/4K3 w - -", "FEN parse error: square off board\n"},
    {"4k3/8/8/8/8/8/8/4K2R9 w - -", "FEN parse error: square off board\n"},
    {"4k3/8/8/8/8/8/8/4K3 x - -", "FEN parse error: bad side to move char 'x'\n"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1", "FEN parse error: bad castle status char 'x'\n"},
    {"4k3/8/8/8/8/8/8/4K3 w - e9 0 1", "FEN parse error: bad ep square 'e9'\n"},
    {"4k3/8/8/8/8/8/8/4K3 w - zz 0 1", "FEN parse error: bad ep square 'zz'\n"},
    {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "FEN parse error: illegal position (more than one king of a side)\n"},
    {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "FEN parse error: illegal position (more than 8 pawns of a side)\n"},
    {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "FEN parse error: illegal position (pawn on first or last rank)\n"},
    {"4k3/8/8/8/8/8/8/p3K3 b - - 0 1", "FEN parse error: illegal position (pawn on first or last rank)\n"},
    {"4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "FEN parse error: illegal position (side not to move in check)\n"},
    {"4k3/8/8/8/8/8/8/r6K b - - 0 1", "FEN parse error: illegal position (side not to move in check)\n"},
    // Boards that are no chess position: a side without its king, ranks
    // too few or cut short.
    {"8/8/8/8/8/8/8/8 w - - 0 1", "FEN parse error: illegal position (no white king)\n"},
    {"8/8/8/8/8/8/8/8 w ", "FEN parse error: illegal position (no white king)\n"},
    {"4k3/8/8/8/8/8/8/R7 w - - 0 1", "FEN parse error: illegal position (no white king)\n"},
    {"4K3/8/8/8/8/8/8/8 b - - 0 1", "FEN parse error: illegal position (no black king)\n"},
    {"rnbqkbnr/pppppppp/8/8 w KQkq", "FEN parse error: ranks 1-4 missing\n"},
    {"4k3 w - - 0 1", "FEN parse error: ranks 1-7 missing\n"},
    {"4k3/8/8/8/8/8/4K3 w - - 0 1", "FEN parse error: rank 1 missing\n"},
    {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", "FEN parse error: rank 1 has 7 squares, not 8\n"},
    {"4k3/7/8/8/8/8/8/4K3 w - - 0 1", "FEN parse error: rank 7 has 7 squares, not 8\n"},
    {"rnbqkbnr/pppppppp//8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "FEN parse error: rank 6 has 0 squares, not 8\n"},
    {" w - - 0 1", "FEN parse error: rank 8 has 0 squares, not 8\n"},
    {"4r2k/8/8/b7/8/3n4/8/4K3 w - - 0 1", "FEN parse error: illegal position (more than two checkers)\n"},
};

// Every failure sets up the start position first and prints exactly one line.
TEST_F(Init, FenFailuresSetUpTheStartPosition) {
    for (const auto& f : fen_failures) {
        // Were the start position set up already, a refusal that left the board alone would pass
        // unnoticed.
        initialize_board("8/8/8/8/8/8/8/K1k5 w - - 0 1");   // something other than the start
        EXPECT_EQ(setup(f.fen), f.message) << f.fen;
        expect_start_position(f.fen);
    }
}

TEST_F(Init, GarbageNeverCorrupts) {
    std::string junk;
    TestRandom rng{3};
    const char alphabet[] = "pnbrqkPNBRQK12345678/ -wbKQkqa1h8e3x9";
    for (int round = 0; round < 300; round++) {
        junk.clear();
        // The last ten rounds draw lengths up to 19999, far beyond a real FEN. A length of 0 gives
        // the empty string, which is refused and leaves the start position.
        int n = int(rng.next(round < 290 ? 80 : 20000));
        for (int i = 0; i < n; i++) junk += alphabet[rng.next(sizeof alphabet - 1)];
        setup(junk);
        // Whatever was accepted must be a board the machinery can work on.
        Snapshot before = snapshot();
        initialize_bitboards();
        initialize_hashkey();
        expect_same_position(before, snapshot(), junk);
        EXPECT_LE(pop_count(check_squares()), 2) << junk;
        // Makes and takes back moves two plies deep from whatever was set up; afterwards
        // game_entry has to be back at the base of the stack.
        perft(2, board.move_stack);
        EXPECT_EQ(board.game_entry, board.game_stack);
    }
}

TEST_F(Init, FieldsAsWritten) {
    EXPECT_EQ(setup("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), "");
    // The en-passant square is kept though no black pawn stands ready to take: it records the
    // double step, not a possible capture. e3 is 2 * 8 + 4 = 20.
    EXPECT_EQ(board.ep_square, 20);
    EXPECT_EQ(board.side_tm, BLACK);
    EXPECT_EQ(yarvo_side, EMPTY);

    setup("4k3/8/8/8/8/8/8/4K3 W - -");
    EXPECT_EQ(board.side_tm, WHITE);
    EXPECT_EQ(board.fifty_count, 0);
    EXPECT_EQ(board.move_number, 1);
    // The last letter of the side field decides, so "wb" is black to move.
    setup("4k3/8/8/8/8/8/8/4K3 wb - -");
    EXPECT_EQ(board.side_tm, BLACK);
    EXPECT_EQ(board.side_ntm, WHITE);
    setup("4k3/8/8/8/8/8/8/4K3 w - - x 17");
    EXPECT_EQ(board.fifty_count, 0);
    EXPECT_EQ(board.move_number, 17);
    setup("4k3/8/8/8/8/8/8/4K3 w - - 12 40 trailing words");
    EXPECT_EQ(board.fifty_count, 12);
    EXPECT_EQ(board.move_number, 40);

    // The castling field may be empty after its blank.
    EXPECT_EQ(setup("4k2r/8/8/8/8/8/8/4K3 w "), "");
    EXPECT_EQ(board.castle_rights, 0);
    EXPECT_EQ(board.occupied_bb, sq("e8") | sq("h8") | sq("e1"));
}

// Rights and en-passant squares the position cannot back are dropped, so the
// king's two-square step always has its rook and an en-passant capture its
// pawn.
struct Hardened { const char* fen; int castle_rights; int ep_square; };
// In the second row black has only the a8 rook, so its king-side right goes and the other three
// stay. In the third the white king stands on f1, which costs white both rights. An en-passant
// square needs the right rank, an enemy pawn in front of it, and both the square itself and the
// pawn's origin empty; e6 is 5 * 8 + 4 = 44.
const Hardened hardened[] = {
    {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", 0, NO_SQUARE},
    {"r3k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CASTLE_WK | CASTLE_WQ | CASTLE_BQ, NO_SQUARE},
    {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", CASTLE_BK | CASTLE_BQ, NO_SQUARE},
    {"4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", 0, 44},
    {"4k3/8/8/4p3/8/8/8/4K3 w - e3 0 1", 0, NO_SQUARE},      // wrong rank for the side
    {"4k3/8/8/4p3/8/8/8/4K3 b - e6 0 1", 0, NO_SQUARE},      // black cannot have just moved
    {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", 0, NO_SQUARE},        // no pawn in front of it
    {"4k3/4n3/8/4p3/8/8/8/4K3 w - e6 0 1", 0, NO_SQUARE},    // origin square occupied
    {"4k3/8/4n3/4p3/8/8/8/4K3 w - e6 0 1", 0, NO_SQUARE},    // the square itself occupied
    {"4k3/8/8/8/3P4/8/8/4K3 b - d3 0 1", 0, 19},
    {"4k3/8/8/8/3p4/8/8/4K3 b - d3 0 1", 0, NO_SQUARE},      // the pawn is black's own
};

TEST_F(Init, UnsupportedRightsAndEpDropped) {
    for (const auto& h : hardened) {
        EXPECT_EQ(setup(h.fen), "") << h.fen;
        EXPECT_EQ(board.castle_rights, h.castle_rights) << h.fen;
        EXPECT_EQ(board.ep_square, h.ep_square) << h.fen;
        // Recomputing the key must give the same number, which shows that the dropped rights and
        // squares were not left in it.
        uint64_t key = board.hashkey;
        initialize_hashkey();
        EXPECT_EQ(board.hashkey, key) << h.fen;
    }
}

}  // namespace
