// The end of a game as the main loop finds it: mates, stalemate and the three
// draws, announced with their result texts; undo takes the result back.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {

struct ResultCase {
    const char* name;
    const char* session;
    const char* result;
};

const ResultCase result_cases[] = {
    {"fool's mate", "force\nf3\ne5\ng4\nQh4\n", "0-1 {Black mates}\n"},
    {"white mates", "setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\nRd8\n", "1-0 {White mates}\n"},
    {"stalemate", "setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\n", "1/2-1/2 {Stalemate}\n"},
    {"fifty moves", "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 100 80\n", "1/2-1/2 {Fifty move rule}\n"},
    {"threefold repetition", "force\nNf3\nNf6\nNg1\nNg8\nNf3\nNf6\nNg1\nNg8\n", "1/2-1/2 {Three repetitions}\n"},
    {"insufficient material", "setboard 4k3/8/8/8/8/8/8/4K1N1 w - - 0 1\n",
     "1/2-1/2 {Draw by insufficient material}\n"},
};

}  // namespace

TEST(GameResults, EachEndIsAnnouncedWithItsText) {
    for (const ResultCase& c : result_cases) {
        auto r = run_engine(c.session);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_NE(r.out.find(c.result), std::string::npos) << c.name << "\n" << r.out;
        // No other result is claimed.
        EXPECT_EQ(count_of(r.out, "{"), count_of(r.out, c.result)) << c.name << "\n" << r.out;
    }
}

TEST(GameResults, TwoRepetitionsAreNotADraw) {
    auto r = run_engine("force\nNf3\nNf6\nNg1\nNg8\nNf3\nNf6\nNg1\n");
    EXPECT_EQ(r.out.find("Three repetitions"), std::string::npos) << r.out;
}

TEST(GameResults, UndoTakesTheResultBack) {
    auto r = run_engine("force\nf3\ne5\ng4\nQh4\nundo\nmoves\n");
    // Announced after the mate, not again once undo has taken the mate back.
    EXPECT_EQ(count_of(r.out, "0-1 {Black mates}\n"), 1) << r.out;
    EXPECT_NE(r.out.find("30 moves: "), std::string::npos) << r.out;
}

// A draw by material is claimed only where no mate is possible, in every
// protocol: xboard checks the claim and scores a false one as a loss.
TEST(GameResults, MaterialDrawOnlyInDeadPositions) {
    struct Case { const char* fen; bool dead; };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", true},
        {"4k3/8/8/4b3/8/8/8/4K1B1 w - - 0 1", true},
        {"4k3/8/8/3n4/8/8/8/4K1N1 w - - 0 1", false},
        {"4k3/8/8/3b4/8/8/8/4K1N1 w - - 0 1", false},
        {"4k3/8/8/3b4/8/8/8/4K1B1 w - - 0 1", false},
    };
    struct Protocol { const char* name; const char* before; const char* set; const char* after; };
    const Protocol protocols[] = {
        {"console", "force\n", "setboard ", "\n"},
        {"xboard", "xboard\nprotover 2\nforce\n", "setboard ", "\nping 1\n"},
        {"uci", "uci\n", "position fen ", "\nisready\n"},
    };
    for (const Protocol& p : protocols)
        for (const Case& c : cases) {
            auto r = run_engine(std::string(p.before) + p.set + c.fen + p.after + "quit\n");
            EXPECT_EQ(r.out.find("insufficient material") != std::string::npos, c.dead)
                << p.name << " " << c.fen << "\n" << r.out;
        }
}

// A result is announced once per game, in every protocol, however many
// lines follow it; a new game announces its own.
TEST(GameResults, EachResultIsAnnouncedOnce) {
    struct Case {
        const char* name;
        const char* session;
        const char* result;
        int times;
    };
    const Case cases[] = {
        {"console", "setboard 8/8/3k4/8/8/3K4/3R4/8 w - - 100 120\nst 1\npost\neasy\ngo\nhistory\nmoves\n",
         "1/2-1/2 {Fifty move rule}\n", 1},
        {"xboard", "xboard\nprotover 2\nsetboard 8/8/3k4/8/8/3K4/3R4/8 w - - 100 120\nst 1\npost\neasy\ngo\nping 1\n",
         "1/2-1/2 {Fifty move rule}\n", 1},
        {"uci", "uci\nposition fen 3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1\nisready\ngo depth 1\nisready\n",
         "info string 1-0 {White mates}\n", 1},
        {"a second game", "force\nf3\ne5\ng4\nQh4\nmoves\nnew\nforce\nf3\ne5\ng4\nQh4\nmoves\n",
         "0-1 {Black mates}\n", 2},
    };
    for (const Case& c : cases) {
        auto r = run_engine(c.session);
        EXPECT_EQ(count_of(r.out, c.result), c.times) << c.name << "\n" << r.out;
    }
}
