// Perft totals of well-known positions, kept to a few million nodes each.
#include <gtest/gtest.h>

#include "board/board.h"
#include "test_engine.h"

namespace {

// Counts the positions reached at a fixed depth and compares each total with a table row, which
// exercises generating, making and unmaking moves together. The single test starts the engine
// once, then for each row sets up the global board, runs perft on the board's own move stack and
// checks that the game stack is back at its base. Rows share that one board, so each depends on
// initialize_board to replace what the row before it left.
struct PerftCase { const char* fen; int depth; uint64_t nodes; };
// A null fen stands for the start position. In the row with 5 nodes, the king's four moves and
// d5-d6 are the legal ones; d5xc6 would take both pawns off the rank between rook and king, and
// counting it would give 6.
const PerftCase perft_cases[] = {
    {nullptr, 1, 20},
    {nullptr, 2, 400},
    {nullptr, 3, 8902},
    {nullptr, 4, 197281},
    {nullptr, 5, 4865609},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 1, 48},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 2, 2039},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4, 4085603},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 1, 14},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 2, 191},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 3, 2812},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 4, 43238},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 1, 6},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2, 264},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 1, 44},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1486},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 1, 46},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 2, 2079},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594},
    // Mirrored position 3, to run the black side of every rule.
    {"8/4p1p1/8/1r3P1K/kp5R/3P4/2P5/8 b - -", 5, 674624},
    // Checkmate and stalemate count nothing at any depth.
    {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 1, 0},
    {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 3, 0},
    {"7k/8/6Q1/8/8/8/8/K7 b - - 0 1", 1, 0},
    {"7k/8/6Q1/8/8/8/8/K7 b - - 0 1", 2, 0},
    // En-passant subtleties: the capture exposing the king on the rank, and
    // the capture of a checking pawn.
    {"8/8/8/K1pP3r/8/8/8/7k w - c6 0 1", 1, 5},
    {"8/8/8/1k6/3Pp3/8/8/4KB2 b - d3 0 1", 1, 6},
    {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 1, 9},
};

TEST(Perft, KnownCounts) {
    start_engine();
    for (const auto& c : perft_cases) {
        initialize_board(c.fen);
        EXPECT_EQ(perft(c.depth, board.move_stack), c.nodes) << (c.fen ? c.fen : "start") << " depth " << c.depth;
        // A matching total does not prove that moves were taken back properly, so the game pointer
        // is checked too: a make without its unmake would leave it above the base.
        EXPECT_EQ(board.game_entry, board.game_stack);
    }
}

}  // namespace
