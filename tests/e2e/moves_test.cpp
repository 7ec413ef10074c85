// Moves as the console shows and reads them: the legal-move listing, the
// three notations, the parser's messages and the check and mate marks.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {
bool has(const ::Run& r, const std::string& text) { return r.out.find(text) != std::string::npos; }
}

TEST(Moves, ListingInGenerationOrderInEveryNotation) {
    auto r = run_engine("force\nmoves\nnotation coord\nmoves\nnotation lsan\nmoves\n"
                       "notation Lsan\nmoves\nnotation\nnotation SAN\nmoves\n");
    EXPECT_EQ(r.status, 0);
    const std::string san = "20 moves: a3 b3 c3 d3 e3 f3 g3 h3 a4 b4 c4 d4 e4 f4 g4 h4 Na3 Nc3 Nf3 Nh3 \n";
    const std::string lsan = "20 moves: a2-a3 b2-b3 c2-c3 d2-d3 e2-e3 f2-f3 g2-g3 h2-h3 a2-a4 b2-b4 "
                             "c2-c4 d2-d4 e2-e4 f2-f4 g2-g4 h2-h4 Nb1-a3 Nb1-c3 Ng1-f3 Ng1-h3 \n";
    EXPECT_EQ(count_of(r.out, san), 2) << r.out;
    EXPECT_TRUE(has(r, "20 moves: a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 "
                       "f2f4 g2g4 h2h4 b1a3 b1c3 g1f3 g1h3 \n"));
    // "Lsan" is no notation: LSAN stays.
    EXPECT_EQ(count_of(r.out, lsan), 2) << r.out;
    EXPECT_TRUE(has(r, "Usage: notation coord[inate]|san|lsan\n"));
}

TEST(Moves, OneLegalMoveIsSingular) {
    auto r = run_engine("setboard 7k/8/8/8/8/8/1r6/K6r w - - 0 1\nmoves\n");
    EXPECT_TRUE(has(r, "1 move: Kxb2 \n")) << r.out;
}

TEST(Moves, GameMovesInEachNotationAndTheHistory) {
    auto r = run_engine("force\ne4\ne7e5\nnotation coord\ng1f3\nnotation lsan\nNb8-c6\n"
                       "notation san\nhistory\n");
    EXPECT_EQ(r.status, 0);
    // e7e5 is read by the SAN rules (from file and rank); Nb8-c6 is the
    // LSAN text of the knight move.
    EXPECT_TRUE(has(r, "1. e4\te5\n2. Nf3\tNc6\n")) << r.out;
    EXPECT_EQ(count_of(r.out, "Illegal move"), 0) << r.out;
}

TEST(Moves, ParserMessages) {
    auto r = run_engine("setboard 4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1\nNd2\nNbd2 with a comment\nundo\n"
                       "e5\nKe3\nQh5\nNxd2\nNf3d2\nhistory\n");
    EXPECT_TRUE(has(r, "Illegal move (ambiguous): Nd2\n")) << r.out;
    EXPECT_TRUE(has(r, "Illegal move (unrecognizable): e5\n"));
    EXPECT_TRUE(has(r, "Illegal move (unrecognizable): Ke3\n"));
    EXPECT_TRUE(has(r, "Illegal move (unrecognizable): Qh5\n"));
    EXPECT_TRUE(has(r, "Illegal move (ambiguous): Nxd2\n"));
    // Nbd2 was played and taken back, then Nf3d2 played.
    EXPECT_EQ(count_of(r.out, "Illegal move"), 5) << r.out;
    EXPECT_TRUE(has(r, "1. Nfd2\n")) << r.out;
}

TEST(Moves, PromotionAndEnPassantInput) {
    auto r = run_engine("setboard k7/4P3/8/8/8/8/8/4K3 w - - 0 1\ne8\ne8=N\nhistory\n"
                       "setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1\nexd6\nhistory\n");
    EXPECT_TRUE(has(r, "Illegal move (ambiguous): e8\n")) << r.out;
    EXPECT_TRUE(has(r, "1. e8=N\n")) << r.out;
    EXPECT_TRUE(has(r, "1. exd6\n")) << r.out;
}

TEST(Moves, CastlingTextsAndMarks) {
    auto r = run_engine("setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\nmoves\n0-0-0\nO-O\nhistory\n");
    EXPECT_TRUE(has(r, " O-O O-O-O \n")) << r.out;
    EXPECT_TRUE(has(r, "1. O-O-O\tO-O\n")) << r.out;
}

TEST(Moves, CheckAndMateMarks) {
    // Back-rank mate; then the same with a knight on h7 that could block on
    // f8 but is pinned by the rook on h1, still mate; then without the pin.
    auto r = run_engine("setboard 6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 0 1\nmoves\n"
                       "setboard 7k/6pn/8/8/8/8/8/K3R2R w - - 0 1\nmoves\n"
                       "setboard 7k/6pn/8/8/8/8/8/K3R3 w - - 0 1\nmoves\n");
    EXPECT_EQ(count_of(r.out, " Re8# "), 2) << r.out;
    EXPECT_EQ(count_of(r.out, " Re8+ "), 1) << r.out;
}

// The result is announced once, not again with every line after it.
TEST(Moves, MateEndsTheGameAndTheResultIsAnnouncedOnce) {
    auto r = run_engine("setboard 6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 0 1\nRe8\ndisplay\nmoves\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "1-0 {White mates}\n"), 1) << r.out;
    EXPECT_TRUE(has(r, "0 moves: \n"));
}
