// The engine as real clients drive it: the UCI lines analysis tools send
// (searchmoves), xboard's fractional times, console scripts piped in
// without waiting for the replies, and games as long as a GUI may send.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The move of every "bestmove" line.
std::vector<std::string> bestmoves(const std::string& out) {
    std::vector<std::string> found;
    std::regex line("(^|\n)bestmove (\\S+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[2].str());
    return found;
}

const char* const mate_in_one = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";   // Rd8#

}  // namespace

// The root searches only the moves searchmoves lists; a listed move that is
// not legal is dropped with a word to the GUI, and a list with none left
// searches every move. The next go searches every move again.
TEST(Clients, SearchmovesRestrictsTheRoot) {
    struct Case {
        const char* go;
        std::vector<std::string> allowed;   // the answer is one of these
        const char* said;                   // an info string the go draws, or ""
    };
    const Case cases[] = {
        {"go depth 4 searchmoves g1f1", {"g1f1"}, ""},
        {"go depth 4 searchmoves h2h3 g2g3", {"h2h3", "g2g3"}, ""},
        {"go depth 4 searchmoves g2g3 d1d9", {"g2g3"}, "info string searchmoves: d1d9 is not a legal move here; dropped"},
        {"go searchmoves e2e4 depth 3", {"d1d8"}, "every move is searched"},
        {"go depth 3", {"d1d8"}, ""},
    };
    for (const Case& c : cases) {
        auto r = run_engine(std::string("uci\nposition fen ") + mate_in_one + "\n" + c.go + "\n");
        const std::vector<std::string> moves = bestmoves(r.out);
        ASSERT_EQ(moves.size(), 1u) << c.go << "\n" << r.out;
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), moves[0]), c.allowed.end()) << c.go << "\n" << r.out;
        if (c.said[0]) {
            EXPECT_NE(r.out.find(c.said), std::string::npos) << c.go << "\n" << r.out;
        }
    }
    // One go's list does not restrict the next.
    const std::string position = std::string("position fen ") + mate_in_one + "\n";
    auto r = run_engine("uci\n" + position + "go depth 3 searchmoves g1f1\n" + position + "go depth 3\n");
    EXPECT_EQ(bestmoves(r.out), (std::vector<std::string>{"g1f1", "d1d8"})) << r.out;
}

// xboard's st takes a fraction of a second: half a second is searched, not
// read as nothing. (The time the search reports is only bounded below: a
// slow machine takes longer, never less.)
TEST(Clients, XboardStTakesAFractionOfASecond) {
    auto r = run_engine("xboard\nprotover 2\npost\nst 0.5\ngo\n");
    std::smatch m;
    std::regex post_line(R"((^|\n)\d+ [-+]?\d+ (\d+) \d+ )");
    int centiseconds = -1;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), post_line); it != std::sregex_iterator(); ++it)
        centiseconds = std::stoi((*it)[2].str());
    EXPECT_GE(centiseconds, 20) << r.out;
    EXPECT_NE(r.out.find("\nmove "), std::string::npos) << r.out;
}

// A script piped into the console gets the engine's reply to every move
// before its next line runs, as typed one by one after each reply would.
TEST(Clients, AConsoleScriptIsAnsweredMoveByMove) {
    struct Case {
        const char* script;
        const char* history;   // a regular expression the history must match
    };
    const Case cases[] = {
        {"sd 3\ne4\nNf3\nhistory\n", R"(\n1\. e4\t\S+\n2\. Nf3\t\S+\n)"},
        {"sd 3\ngo\nhistory\ngo\nhistory\n", R"(\n1\. \S+\t\S+\n)"},
        {"sd 2\nnotation coord\nd2d4\ne2e4\ng1f3\nhistory\n", R"(\n1\. d2d4\t\S+\n2\. e2e4\t\S+\n3\. g1f3\t\S+\n)"},
    };
    for (const Case& c : cases) {
        auto r = run_engine(c.script);
        EXPECT_TRUE(std::regex_search(r.out, std::regex(c.history))) << c.script << "\n" << r.out;
        EXPECT_EQ(r.out.find("Error."), std::string::npos) << c.script << "\n" << r.out;
        EXPECT_EQ(r.out.find("Illegal move"), std::string::npos) << c.script << "\n" << r.out;
    }
}

// A GUI sends the whole game with every go, however long: 2,000 plies of
// knights going out and back (a draw no one claimed) still get a legal
// move, with no word of a full history.
TEST(Clients, AGameOfTwoThousandPliesGetsALegalMove) {
    std::string moves;
    for (int i = 0; i < 500; i++) moves += " g1f3 g8f6 f3g1 f6g8";
    auto r = run_engine("uci\nposition startpos moves" + moves + "\ngo depth 3\n");
    const std::vector<std::string> answer = bestmoves(r.out);
    ASSERT_EQ(answer.size(), 1u) << r.out.substr(0, 3000);
    // The knights are home again: the answer is a move of the start position.
    EXPECT_TRUE(std::regex_match(answer[0], std::regex("[a-h]2[a-h][34]|[bg]1[a-h]3"))) << answer[0];
    EXPECT_EQ(r.out.find("history full"), std::string::npos) << r.out.substr(0, 3000);
}
