// An xboard GUI's side of a game, over pipes: the feature list, clocks,
// ping while the engine thinks and while it ponders, move now, ponder hits
// and misses, force/undo/setboard/go, analysis with "." and exit, and quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session.h"

namespace {

// A progress line in xboard's form: depth, score, centiseconds, nodes, line.
const std::string progress = R"(^\d+ [-+]?\d+ \d+ \d+ )";

// xboard sends its moves in SAN, as the engine announced (san=1).
std::string move_of(const std::string& line, const std::string& prefix) {
    return line.size() > prefix.size() ? line.substr(prefix.size()) : "";
}

}  // namespace

TEST(Xboard, ProtoverAnswersWithTheFeatureListInOrder) {
    Session s;
    s.send("xboard");
    s.send("protover 2");
    const std::vector<std::string> features = {
        "ping=1", "setboard=1", "playother=0", "san=1", "usermove=0", "time=1",
        "draw=0", "sigint=0", "sigterm=0", "reuse=1", "analyze=1", "myname=\"YARVO1.4.6031 RX\"",
        "colors=0", "ics=1", "name=0", "pause=0", "smp=1", "memory=1", "done=1"};
    for (const std::string& f : features) {
        std::string line = s.expect("feature ");
        // Nothing but the banner and the console's last prompt comes first.
        EXPECT_NE(line.find("feature " + f), std::string::npos) << s.transcript();
        if (line.empty()) break;
    }
    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Xboard, ProtocolVersionOneEndsTheProgramWithStatusOne) {
    Session s;
    s.send("xboard");
    s.send("protover 1");
    // The console's last prompt stands before the message.
    EXPECT_NE(s.expect("tellusererror Only protover >= 2 supported\\.$"), "") << s.transcript();
    EXPECT_EQ(s.wait_exit(), 1);
}

TEST(Xboard, AGameWithPingMoveNowPonderingAndAnalysis) {
    Session s;
    s.send("xboard");
    s.send("protover 2");
    ASSERT_NE(s.expect("feature done=1"), "");
    s.send("new");
    s.send("post");
    s.send("hard");
    s.send("st 600");
    s.send("time 30000");
    s.send("otim 30000");
    s.send("e4");

    // A ping while the engine thinks on its own move is answered after the
    // move; "?" makes it move at once.
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    s.send("ping 1");
    s.send("?");
    std::string first = s.expect("^move ");
    ASSERT_NE(first, "") << s.transcript();
    EXPECT_EQ(s.skipped().find("pong"), std::string::npos) << s.transcript();
    EXPECT_NE(s.expect("^pong 1$"), "") << s.transcript();

    // The engine ponders on the reply it expects; a ping is answered at once.
    std::string hint = move_of(s.expect("^Hint: "), "Hint: ");
    ASSERT_NE(hint, "") << s.transcript();
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    s.send("ping 2");
    EXPECT_NE(s.expect("^pong 2$"), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("move "), std::string::npos) << s.transcript();

    // The expected reply comes: the pondering search goes on as the real one
    // (no new search starts) and answers within its time.
    s.send("st 1");
    s.send(hint);
    const std::string second_white = hint;
    std::string second = s.expect("^move ");
    ASSERT_NE(second, "") << s.transcript();
    const std::string header = "Depth          Time     Score   PV (nodes)";
    EXPECT_EQ(s.skipped().find(header), std::string::npos) << s.transcript();
    EXPECT_EQ(s.skipped().find("Illegal"), std::string::npos) << s.transcript();
    EXPECT_EQ(s.skipped().find("Error"), std::string::npos) << s.transcript();

    // Another reply: pondering stops, the move is played and a fresh search
    // starts. Pawns that have not moved give legal moves other than the
    // expected one; one that is not legal here draws "Error." and the
    // pondering goes on.
    hint = move_of(s.expect("^Hint: "), "Hint: ");
    ASSERT_NE(hint, "") << s.transcript();
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    // White's own second move was the first expected reply.
    const std::string played = second_white;
    std::string third;
    for (const char* m : {"a3", "h3", "b3", "g3", "a4", "h4"}) {
        if (hint[0] == m[0] || played[0] == m[0]) continue;
        s.send(m);
        std::string reply = s.expect("^(move |Error\\.)");
        ASSERT_NE(reply, "") << s.transcript();
        if (reply.rfind("move ", 0) == 0) {
            third = reply;
            break;
        }
    }
    ASSERT_NE(third, "") << s.transcript();
    EXPECT_NE(s.skipped().find(header), std::string::npos) << s.transcript();
    EXPECT_EQ(s.skipped().find("Illegal"), std::string::npos) << s.transcript();

    // force stops the pondering; undo takes a move back and the engine does
    // not move by itself.
    ASSERT_NE(s.expect("^Hint: "), "") << s.transcript();
    s.send("force");
    s.send("undo");
    s.send("ping 3");
    EXPECT_NE(s.expect("^pong 3$"), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("move "), std::string::npos) << s.transcript();

    // setboard and go: the engine plays the side to move, mates, and the
    // game's end is announced.
    s.send("setboard 6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 0 1");
    s.send("go");
    EXPECT_NE(s.expect("^move Re8#$"), "") << s.transcript();
    EXPECT_NE(s.expect("^1-0 \\{White mates\\}$"), "") << s.transcript();

    // Analysis: "." reports the search's status and the analysis goes on;
    // a move starts a fresh analysis; exit returns to xboard.
    s.send("new");
    s.send("force");
    s.send("analyze");
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    s.send(".");
    EXPECT_NE(s.expect(R"(^stat01: \d+ \d+ 0 \d+ 20 [a-hNBRQKO])"), "") << s.transcript();
    s.send("e4");
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    s.send("exit");
    s.send("ping 4");
    EXPECT_NE(s.expect("^pong 4$"), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("Error"), std::string::npos) << s.transcript();

    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0) << s.transcript();
    EXPECT_EQ(s.transcript().find("Assert failed"), std::string::npos);
}

// A GUI that hands the engine the other side while it ponders: pondering
// stops, the engine plays the side to move, and then answers that side's
// opponent.
TEST(Xboard, GoWhilePonderingPlaysTheSideToMove) {
    Session s;
    s.send("xboard");
    s.send("protover 2");
    ASSERT_NE(s.expect("feature done=1"), "");
    s.send("new");
    s.send("hard");
    s.send("st 1");
    s.send("e4");
    const std::string black = move_of(s.expect("^move "), "move ");
    ASSERT_NE(black, "") << s.transcript();
    ASSERT_NE(s.expect("^Hint: "), "") << s.transcript();
    s.send("go");
    ASSERT_NE(s.expect("^move "), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("Illegal"), std::string::npos) << s.transcript();
    // The engine is White now: a move of Black's is answered.
    s.send(black[0] == 'a' ? "h6" : "a6");
    EXPECT_EQ(s.expect("^(move |Illegal|Error)").rfind("move ", 0), 0u) << s.transcript();
    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Xboard, ClocksAndLevelsDecideTheTimeLimits) {
    Session s;
    s.send("xboard");
    s.send("protover 2");
    ASSERT_NE(s.expect("feature done=1"), "");
    s.send("easy");
    s.send("level 0 5 0");
    s.send("go");
    // Five minutes' sudden death: a 64th of the clock, four times that at
    // most.
    // The limits go out as a comment, as every line that is not the protocol's.
    EXPECT_NE(s.expect(R"(^# Time: \(us=5:00 them=5:00\) soft=4\.687 hard=18\.748$)"), "") << s.transcript();
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    s.send("?");
    ASSERT_NE(s.expect("^move "), "") << s.transcript();
    s.send("force");
    s.send("level 0 0:30 5");
    s.send("time 3000");
    s.send("otim 2500");
    s.send("go");
    EXPECT_NE(s.expect(R"(^# Time: \(us=30\.000 them=25\.000\) soft=3\.437 hard=13\.748$)"), "")
        << s.transcript();
    ASSERT_NE(s.expect(progress), "") << s.transcript();
    s.send("?");
    ASSERT_NE(s.expect("^move "), "") << s.transcript();
    s.send("level 1 2 3 4");
    EXPECT_NE(s.expect("^# Usage: level moves base increment$"), "") << s.transcript();
    s.send("ics -");
    s.send("ics freechess.org");
    EXPECT_NE(s.expect("^tellall Hello! This is YARVO 1\\.4\\.6031 RX playing \\(a computer program\\)\\.$"), "")
        << s.transcript();
    EXPECT_EQ(count_of(s.transcript(), "tellall Hello"), 1);
    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Xboard, IcsBroadcastStatusOfTheLastSearchAndResult) {
    Session s;
    s.send("xboard");
    s.send("protover 2");
    ASSERT_NE(s.expect("feature done=1"), "");
    s.send("easy");
    s.send("ics chess.example.org");
    ASSERT_NE(s.expect("^tellall Hello! "), "") << s.transcript();
    // With a server named, each search ends with a broadcast of its result.
    s.send("sd 3");
    s.send("go");
    EXPECT_NE(s.expect(R"(^tellall depth=\d+/\d+ nodes=\d+\(q=\d+\.\d%\) time=\S+ nps=\d+ score=[-+]\d+\.\d\d pv=)"), "")
        << s.transcript();
    ASSERT_NE(s.expect("^move "), "") << s.transcript();
    // "." outside analysis shows the figures of the last search.
    s.send(".");
    EXPECT_NE(s.expect(R"(^stat01: \d+ \d+ 0 \d+ \d+ \S+$)"), "") << s.transcript();
    // result ends the game: go then makes no move.
    s.send("result 1-0 {White resigns}");
    s.send("go");
    s.send("ping 5");
    EXPECT_NE(s.expect("^pong 5$"), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("move "), std::string::npos) << s.transcript();
    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0);
}
