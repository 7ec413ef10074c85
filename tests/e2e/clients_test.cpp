// The engine as real clients drive it: the UCI lines analysis tools send
// (searchmoves), xboard's fractional times, console scripts piped in
// without waiting for the replies, and games as long as a GUI may send.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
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

// A move the engine makes from its settings file starts a ponder while the
// file is still being read: the ponder gives way to the file's next line as
// to a typed one, and once the file and standard input are done the engine
// ends, instead of pondering for ever.
TEST(Clients, APonderStartedByTheSettingsFileEndsWithTheInput) {
    struct Case {
        const char* ini;
        const char* input;
        const char* history;  // a regular expression the history must match
    };
    const Case cases[] = {
        {"sd 3\ngo\n", "", R"(\n1\. \S+\n)"},
        {"sd 3\ngo\nsd 2\n", "e5\nhistory\n", R"(\n1\. \S+\te5\n2\. \S+\n)"},
    };
    for (const Case& c : cases) {
        auto r = run_engine(std::string(c.input) + "history\n", c.ini, {}, 60);
        EXPECT_EQ(r.status, 0) << c.ini << "\n" << r.out;
        EXPECT_TRUE(std::regex_search(r.out, std::regex(c.history))) << c.ini << "\n" << r.out;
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

// The options a UCI GUI shows carry the values in force, as the settings
// file left them.
TEST(Clients, UciOptionsShowTheValuesInForce) {
    struct Case {
        const char* ini;
        std::string hash, threads;
    };
    const Case cases[] = {
        {"", "1", std::to_string(default_processors())},
        {"mp 1\nhash trans 64M\n", "64", "1"},
        {"mp 2\nhash trans 256K\n", "1", "2"},
    };
    for (const Case& c : cases) {
        auto r = run_engine("uci\n", c.ini);
        EXPECT_NE(r.out.find("option name Hash type spin default " + c.hash + " min 1 max 4096\n"), std::string::npos)
            << c.ini << "\n" << r.out;
        EXPECT_NE(r.out.find("option name Threads type spin default " + c.threads + " min 1 max 4\n"), std::string::npos)
            << c.ini << "\n" << r.out;
        EXPECT_NE(r.out.find("option name Ponder type check default false\n"), std::string::npos) << r.out;
    }
}

namespace {

struct InfoLine {
    int depth = -1, multipv = 0;
    std::string score, first_move;
};

// The info lines with a score in `text`, in order.
std::vector<InfoLine> info_lines(const std::string& text) {
    std::vector<InfoLine> lines;
    const std::regex line(R"(info depth (\d+) seldepth \d+( multipv (\d+))? score ((cp|mate) -?\d+) time \d+ nodes \d+ nps \d+ hashfull (\d+) pv (\S+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        InfoLine l;
        l.depth = std::stoi((*it)[1].str());
        l.multipv = (*it)[3].matched ? std::stoi((*it)[3].str()) : 0;
        l.score = (*it)[4].str();
        l.first_move = (*it)[7].str();
        EXPECT_LE(std::stoi((*it)[6].str()), 1000);
        lines.push_back(l);
    }
    return lines;
}

int centipawns(const std::string& score) {
    int n = std::stoi(score.substr(score.find(' ') + 1));
    if (score.rfind("mate", 0) == 0) return n > 0 ? 100000 - n : -100000 - n;
    return n;
}

}  // namespace

// MultiPV N: each finished iteration gives the N best root moves, each on
// a line of its own numbered 1 to N, best first, the first the move played;
// fewer when the position has fewer moves. In one processor and in four.
TEST(Clients, MultiPvGivesTheBestMovesEachWithItsLine) {
    struct Case {
        const char* position;
        int lines;
        size_t expected;
    };
    const Case cases[] = {
        {"startpos", 3, 3},
        {"startpos moves e2e4 e7e5", 8, 8},
        {"fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", 3, 1},   // the king's one move
    };
    for (const char* processors : {"mp 1\n", "mp 4\n"}) {
        for (const Case& c : cases) {
            auto r = run_engine("uci\nsetoption name MultiPV value " + std::to_string(c.lines) + "\nposition " +
                                    c.position + "\ngo depth 6\n",
                                processors);
            const std::vector<InfoLine> lines = info_lines(r.out);
            const std::vector<std::string> answer = bestmoves(r.out);
            ASSERT_EQ(answer.size(), 1u) << r.out;
            ASSERT_FALSE(lines.empty()) << r.out;
            // The last iteration's block: from its last line numbered 1 on
            // (a new best move within an iteration is shown as line 1 too).
            size_t first = lines.size() - 1;
            while (first > 0 && lines[first].multipv != 1) first--;
            const std::vector<InfoLine> last(lines.begin() + long(first), lines.end());
            ASSERT_EQ(last.size(), c.expected) << c.position << " " << processors << r.out;
            std::set<std::string> moves;
            for (size_t k = 0; k < last.size(); k++) {
                EXPECT_EQ(last[k].multipv, int(k) + 1) << r.out;
                moves.insert(last[k].first_move);
                if (k > 0) {
                    EXPECT_GE(centipawns(last[k - 1].score), centipawns(last[k].score)) << r.out;
                }
            }
            EXPECT_EQ(moves.size(), last.size()) << "each line a move of its own\n" << r.out;
            EXPECT_EQ(last[0].first_move, answer[0]) << r.out;
        }
    }
    // One line again: no multipv numbers.
    auto r = run_engine("uci\nsetoption name MultiPV value 3\nsetoption name MultiPV value 1\nposition startpos\ngo depth 4\n");
    EXPECT_EQ(r.out.find(" multipv "), std::string::npos) << r.out;
}

// go mate N searches until it has a mate in N (without a stop); an endless
// search that has proven a mate stops deepening and waits quietly; a bare go
// searches until stopped; and a search that has run a second names the
// root move it searches.
TEST(Clients, UciGoMateInfiniteAndBareGo) {
    {
        Session s;
        s.send("uci\nposition fen k7/8/2K5/8/8/8/8/7R w - - 0 1\ngo mate 2");
        const std::string answer = s.expect("^bestmove ", 120);
        ASSERT_NE(answer, "") << s.transcript();
        const std::vector<InfoLine> lines = info_lines(s.skipped());
        ASSERT_FALSE(lines.empty()) << s.transcript();
        EXPECT_EQ(lines.back().score, "mate 2") << s.transcript();
        EXPECT_EQ("bestmove " + lines.back().first_move, answer.substr(0, answer.find(" ponder"))) << s.transcript();
        s.send("quit");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    {
        // A mate in one proven: a few lines, then quiet until the stop.
        Session s;
        s.send(std::string("uci\nposition fen ") + mate_in_one + "\ngo infinite");
        ASSERT_NE(s.expect("score mate 1 "), "") << s.transcript();
        s.send("isready");
        ASSERT_NE(s.expect("^readyok$"), "") << s.transcript();
        s.send("isready");
        ASSERT_NE(s.expect("^readyok$"), "") << s.transcript();
        EXPECT_EQ(s.skipped(), "") << "nothing more after the mate\n" << s.transcript();
        s.send("stop");
        EXPECT_NE(s.expect("^bestmove d1d8$"), "") << s.transcript();
        EXPECT_LT(count_of(s.out, "info depth "), 20) << s.transcript();
        s.send("quit");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    {
        Session s;
        s.send("uci\nposition startpos\ngo");
        // Past a second the root moves are named as they are searched.
        EXPECT_NE(s.expect(R"(^info currmove [a-h][1-8][a-h][1-8] currmovenumber \d+$)", 120), "")
            << s.transcript();
        EXPECT_EQ(s.out.find("bestmove"), std::string::npos) << "a bare go waits for its stop\n" << s.transcript();
        s.send("stop");
        EXPECT_NE(s.expect("^bestmove [a-h][1-8][a-h][1-8]"), "") << s.transcript();
        s.send("quit");
        EXPECT_EQ(s.wait_exit(), 0);
    }
}

// A move of a UCI move list that is not legal is named, and the game ends
// before it: the moves after it are not played.
TEST(Clients, AnIllegalMoveInAUciMoveListIsNamed) {
    auto r = run_engine("uci\nposition startpos moves e2e4 e7e6 e2e4 d7d5\ngo depth 1\n");
    EXPECT_NE(r.out.find("info string Illegal move e2e4: the move list is cut there\n"), std::string::npos) << r.out;
    const std::vector<std::string> answer = bestmoves(r.out);
    ASSERT_EQ(answer.size(), 1u) << r.out;
    // White to move after 1. e4 e6: no black reply, and the d-pawn not yet moved.
    EXPECT_TRUE(std::regex_match(answer[0], std::regex("[a-h][1-5][a-h][1-8][QRBN]?"))) << r.out;
    EXPECT_NE(answer[0].substr(0, 2), "d7") << r.out;
}
