// The engine as real clients drive it: the UCI lines analysis tools send
// (searchmoves), xboard's fractional times, console scripts piped in
// without waiting for the replies, and games as long as a GUI may send.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "session.h"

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

namespace {

// Every line an xboard engine sends from the switch on: a command of the
// protocol, a post line, a result, or a comment.
const std::regex xboard_line(
    R"((feature .*|move \S+|pong -?\d+|tellusererror .*|telluser .*|tellall .*|Error \(.*\): .*|)"
    R"(Illegal move.*|Hint: \S+|stat01: .*|#.*|\d+ [-+]?\d+ \d+ \d+( .*)?|(1-0|0-1|1/2-1/2|\*) \{.*\}))");

void expect_xboard_lines(const std::string& out) {
    size_t start = out.find("(yarvo)1. \n");
    ASSERT_NE(start, std::string::npos) << out;
    std::istringstream lines(out.substr(start + 11));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, xboard_line)) << "not xboard: " << line;
        // A post line's moves are moves alone: no move numbers, no marks.
        if (std::regex_match(line, std::regex(R"(\d+ [-+]?\d+ \d+ \d+ .*)"))) {
            std::istringstream words(line);
            std::string word;
            for (int field = 0; field < 4; field++) words >> word;
            while (words >> word) {
                EXPECT_FALSE(std::regex_match(word, std::regex(R"(\d+\.+|.*H)"))) << line;
            }
        }
    }
}

}  // namespace

// Under xboard every line is the protocol's or a comment: the clock's
// limits, the search's report and the pool's bookkeeping are comments, the
// lines of a running analysis are not echoed, post lines carry moves alone.
TEST(Clients, XboardLinesAreProtocolOrComment) {
    Session s;
    s.send("xboard\nprotover 2");
    ASSERT_NE(s.expect("feature done=1"), "") << s.transcript();
    s.send("new\npost\nhard\nlevel 0 1 0\ntime 6000\notim 6000\ngo");
    ASSERT_NE(s.expect("^move "), "") << s.transcript();
    s.send("Nf6");
    ASSERT_NE(s.expect("^move "), "") << s.transcript();
    s.send("force\nanalyze");
    ASSERT_NE(s.expect(R"(^\d+ [-+]?\d+ \d+ \d+ )"), "") << s.transcript();
    s.send(".");
    ASSERT_NE(s.expect("^stat01: "), "") << s.transcript();
    s.send("undo");
    ASSERT_NE(s.expect(R"(^\d+ [-+]?\d+ \d+ \d+ )"), "") << s.transcript();
    s.send("exit\nping 9");
    ASSERT_NE(s.expect("^pong 9$"), "") << s.transcript();
    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0) << s.transcript();
    expect_xboard_lines(s.out);
    EXPECT_EQ(s.out.find("\nundo\n"), std::string::npos) << "the analysis echoes nothing";
    EXPECT_EQ(s.out.find("\nexit\n"), std::string::npos) << "the analysis echoes nothing";
    EXPECT_NE(s.out.find("\n# Killing process 1(pid="), std::string::npos) << s.out;
}

// A GUI that will not read SAN rejects the feature: the engine then sends
// its moves, its hint and its lines in coordinates and reads the GUI's so.
TEST(Clients, XboardRejectedSanGivesCoordinateMoves) {
    Session s;
    s.send("xboard\nprotover 2");
    ASSERT_NE(s.expect("feature san=1"), "") << s.transcript();
    ASSERT_NE(s.expect("feature done=1"), "") << s.transcript();
    s.send("rejected san\nnew\npost\nsd 7\ngo");
    ASSERT_NE(s.expect(R"(^move [a-h][1-8][a-h][1-8]$)"), "") << s.transcript();
    EXPECT_NE(s.expect(R"(^Hint: [a-h][1-8][a-h][1-8]$)"), "") << s.transcript();
    s.send("g8f6");
    ASSERT_NE(s.expect(R"(^move [a-h][1-8][a-h][1-8]$)"), "") << s.transcript();
    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0) << s.transcript();
    expect_xboard_lines(s.out);
    EXPECT_TRUE(std::regex_search(s.out, std::regex(R"(\n\d+ [-+]?\d+ \d+ \d+ [a-h][1-8][a-h][1-8] )"))) << s.out;
    EXPECT_EQ(s.out.find("Illegal move"), std::string::npos) << s.out;
}

// The pool's bookkeeping ("Killing process ...") is the console's: under
// xboard it is a comment, under UCI nothing, whatever changes the pool.
TEST(Clients, ThePoolSaysNothingToAGui) {
    struct Case {
        const char* name;
        const char* session;
        const char* prefix;   // how its bookkeeping lines begin; "" for none
    };
    const Case cases[] = {
        {"console", "mp 2\nmp 4\n", "Killing process "},
        {"xboard", "xboard\nprotover 2\ncores 2\ncores 4\n", "# Killing process "},
        {"uci", "uci\nsetoption name Threads value 2\nisready\nsetoption name Threads value 4\nisready\n", ""},
    };
    for (const Case& c : cases) {
        auto r = run_engine(c.session);
        if (c.prefix[0] == 0) {
            EXPECT_EQ(r.teardown, "") << c.name;
            EXPECT_EQ(r.out.find("Killing"), std::string::npos) << c.name << "\n" << r.out;
            continue;
        }
        std::istringstream lines(r.teardown);
        int count = 0;
        for (std::string line; std::getline(lines, line); count++)
            EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << c.name << ": " << line;
        // The start-up pool's children, then the pool of two's one, then four's three.
        EXPECT_EQ(count, default_processors() - 1 + 1 + 3) << c.name << "\n" << r.teardown;
    }
}
