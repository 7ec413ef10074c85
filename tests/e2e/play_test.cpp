// The console while the engine thinks, ponders and analyses: lines typed
// during a search run, wait or draw "Error.", the expected reply turns the
// pondering into the real search and charges the clocks, and the analysis
// mode with its status line. Also quit, and the search report's percentages
// of nothing.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "session.h"

namespace {

// A console progress line: depth/selective depth, then the time.
const std::string progress = R"(^(\(yarvo\S* )?[ \[][ \d]\d/[ \d]*\d[ \]] )";

}  // namespace

TEST(Play, QuitEndsTheProgramLikeExit) {
    auto r = run_engine("force\nquit\ndisplay\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Illegal move"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("a b c d e f g h"), std::string::npos) << r.out;
}

TEST(Play, ReportPercentagesOfNothingAreZero) {
    // One processor's shallow search: no splits, so the stop rate divides
    // by zero.
    auto r = run_engine("sd 1\ngo\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("smp:    splits=0 stops=0/0.0% nodes: ("), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
}

TEST(Play, ConsoleAnalysisWithStatusLineMovesAndExit) {
    // The lines wait in the input: each is read by the running analysis.
    auto r = run_engine("analyze\n.\ne4\nundo\nexit\ndisplay\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("stat01: "), std::string::npos) << r.out;
    // A line that stops the analysis is echoed after the analysis prompt,
    // and every change of position starts a fresh analysis.
    EXPECT_NE(r.out.find("(yarvo.analyze)1. e4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(yarvo.analyze)1... undo\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(yarvo.analyze)1. exit\n"), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "Depth          Time     Score   PV (nodes)\n"), 3) << r.out;
    // No move is made by the analysis: after exit the start position stands.
    EXPECT_NE(r.out.find("(yarvo)1. " ), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 | P P P P P P P P |"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Illegal move"), std::string::npos) << r.out;
}

TEST(Play, ConsoleLinesDuringAnEnginesOwnSearchAtATerminal) {
    Session s({}, true);
    s.send("st 60");
    s.send("e4");
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    // A move typed while the engine thinks is refused, post runs at once and
    // the search goes on.
    s.send("d4");
    EXPECT_NE(s.expect("^Error\\.$"), "") << s.transcript();
    s.send("nopost");
    s.send("post");
    // new waits for the search: the engine's move is played first.
    s.send("new");
    std::string reply = s.expect(R"(^\(yarvo\)1\.\.\. \S+$)");
    ASSERT_NE(reply, "") << s.transcript();
    EXPECT_NE(s.expect(R"(^\(yarvo\)2\. new$)"), "") << s.transcript();
    s.send("display");
    EXPECT_NE(s.expect(R"(^2 \| P P P P P P P P \|$)"), "") << s.transcript();
    s.send("exit");
    EXPECT_EQ(s.wait_exit(), 0) << s.transcript();
    EXPECT_EQ(s.transcript().find("Illegal"), std::string::npos) << s.transcript();
}

TEST(Play, ConsolePonderHitAndMiss) {
    Session s;
    s.send("st 1");
    s.send("e4");
    std::string pondering = s.expect(R"( \(pondering\)$)");
    ASSERT_NE(pondering, "") << s.transcript();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pondering, m, std::regex(R"((\S+) \(pondering\)$)"))) << pondering;
    const std::string expected = m[1].str();
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    // The expected reply: no fresh search, the engine answers from the
    // pondering search once its second is up.
    s.send(expected);
    std::string answer = s.expect(R"(^\(yarvo\)2\.\.\. \S+$)");
    ASSERT_NE(answer, "") << s.transcript();
    EXPECT_EQ(s.skipped().find("Depth          Time"), std::string::npos) << s.transcript();
    EXPECT_EQ(s.skipped().find("Error"), std::string::npos) << s.transcript();

    // Another reply: the pondering stops, the move is played and searched
    // afresh. A move that is not legal draws "Error." and changes nothing.
    pondering = s.expect(R"( \(pondering\)$)");
    ASSERT_TRUE(std::regex_search(pondering, m, std::regex(R"((\S+) \(pondering\)$)"))) << s.transcript();
    const std::string hint = m[1].str();
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    s.send("Ke5");
    EXPECT_NE(s.expect("^Error\\.$"), "") << s.transcript();
    std::string next;
    for (const std::string move : {"a3", "h3", "b3", "g3", "a4", "h4"}) {
        if (expected[0] == move[0] || hint == move) continue;
        s.send(move);
        std::string line = s.expect(R"(^(\(yarvo\)3\.\.\. \S+|Error\.)$)");
        ASSERT_NE(line, "") << s.transcript();
        if (line != "Error.") {
            next = line;
            EXPECT_NE(s.skipped().find("Depth          Time"), std::string::npos) << s.transcript();
            break;
        }
    }
    EXPECT_NE(next, "") << s.transcript();

    // easy stops the pondering; the board is the game's: three moves each.
    s.send("easy");
    s.send("history");
    EXPECT_NE(s.expect(R"(^3\. \S+\t\S+$)"), "") << s.transcript();
    s.send("exit");
    EXPECT_EQ(s.wait_exit(), 0) << s.transcript();
    EXPECT_EQ(s.transcript().find("Illegal"), std::string::npos) << s.transcript();
}

// A ponder hit on the clock: the opponent is charged for the time up to the
// expected reply and the engine for its answer, so the opponent's clock is
// below the minute the level gave when the next pondering starts.
TEST(Play, ConsolePonderHitChargesBothClocks) {
    Session s;
    s.send("omin 0");
    s.send("level 0 1 0");
    s.send("e4");
    std::string pondering = s.expect(R"( \(pondering\)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pondering, m, std::regex(R"((\S+) \(pondering\)$)"))) << s.transcript();
    // The user's first move started the clocks; the engine's answer was charged.
    EXPECT_NE(s.expect(R"(^Time: \(us=5\d\.\d{3} them=1:00\) )"), "") << s.transcript();
    // The hit comes once the ponder search has run 5 ms or more, so that the
    // opponent's charge shows on a clock printed to the millisecond.
    ASSERT_NE(s.expect(R"(^\[?\s*\d+/\s*\d+\]?\s+(0\.00[5-9]|0\.0[1-9]\d|0\.[1-9]\d\d|[1-9]\d*\.\d{3}|\d+:\d\d)\s)"), "")
        << s.transcript();
    s.send(m[1].str());
    ASSERT_NE(s.expect(R"(^\(yarvo\)2\.\.\. \S+$)"), "") << s.transcript();
    ASSERT_NE(s.expect(R"( \(pondering\)$)"), "") << s.transcript();
    const std::string clocks = s.expect("^Time: ");
    EXPECT_TRUE(std::regex_search(clocks, std::regex(R"(^Time: \(us=5\d\.\d{3} them=5\d\.\d{3}\) )")))
        << s.transcript();
    s.send("exit");
    EXPECT_EQ(s.wait_exit(), 0) << s.transcript();
}

// After a move that the last search foresaw, the first iterations of the
// next search find the positions after their root moves in the table and
// keep no line beyond the root move: a search that ends there (a ponder hit
// late in the opponent's time, or a shallow depth) still has the reply the
// table holds to ponder on, and the engine ponders after its move.
TEST(Play, AfterAPonderHitTheEnginePondersOnTheReplyTheTableHolds) {
    for (int processors : {1, 4}) {
        const std::string mp = "mp " + std::to_string(processors);
        Session s({{"YARVO.ini", "easy\nomin 0\n" + mp + "\nsd 8\ngo\n"}});
        // The first search's line names the reply to expect.
        const std::string line = s.expect(R"(^\[ *8/ *\d+\] .* 1\. \S+ \S+)");
        ASSERT_NE(line, "") << s.transcript();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex(R"( 1\. \S+ ([^ H]+)H? )"))) << line;
        const std::string reply = m[1].str();
        s.send("hard\nsd 2\n" + reply);
        EXPECT_NE(s.expect("\\.\\.\\. " + reply + " \\(pondering\\)$"), "") << s.transcript();
        const std::string answer = s.expect(R"(^\(yarvo\)2\. \S+$)");
        ASSERT_NE(answer, "") << mp << "\n" << s.transcript();
        // The line the answer came from ends at its first move (one
        // processor's search is the same every time).
        if (processors == 1) {
            EXPECT_TRUE(std::regex_search(s.skipped(), std::regex(R"(\n\[ 2/ *\d+\] +\S+ +\S+ +2\. \S+ \S+H)")))
                << s.skipped();
        }
        s.send("display");
        EXPECT_NE(s.expect(R"(\.\.\. \S+ \(pondering\)$|a b c d e f g h)").find("(pondering)"),
                  std::string::npos)
            << mp << "\n" << s.transcript();
        s.send("quit");
        EXPECT_EQ(s.wait_exit(), 0) << s.transcript();
    }
}
