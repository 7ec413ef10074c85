// A UCI GUI's side of a session, over pipes: identification and the hash
// option, positions with moves, go on the clock, infinite with stop, ponder
// with ponderhit, isready during a search, a fixed time per move, a go
// where nothing can be searched, and a move from the book.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session.h"

namespace {

const std::string info = R"(^info depth \d+ seldepth \d+ score (cp|mate) -?\d+ time \d+ nodes \d+ nps \d+ hashfull \d+ pv )";
const std::string bestmove = R"(^bestmove [a-h][1-8][a-h][1-8][NBRQ]?( ponder [a-h][1-8][a-h][1-8][NBRQ]?)?$)";

// The time field of the last info line in `text`, or -1.
int last_info_time(const std::string& text) {
    int time = -1;
    std::smatch m;
    std::regex re(R"(info depth \d+ seldepth \d+ score \S+ -?\d+ time (\d+) )");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        time = std::stoi((*it)[1].str());
    return time;
}

void start_uci(Session& s) {
    s.send("uci");
    ASSERT_NE(s.expect("^uciok$"), "") << s.transcript();
}

// Every line the engine printed from its identification on is one the
// protocol knows, as GUIs and test tools that read every line expect:
// whatever else it had to say went out as "info string", and every progress
// line with a depth carries its rate.
void expect_protocol_lines(Session& s) {
    size_t start = s.out.find("id name ");
    ASSERT_NE(start, std::string::npos) << s.out;
    static const std::regex protocol_line("(id|uciok|readyok|option|info|bestmove)( .*)?");
    std::istringstream lines(s.out.substr(start));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, protocol_line)) << "not UCI: " << line << "\n" << s.transcript();
        if (line.rfind("info depth ", 0) == 0) {
            EXPECT_NE(line.find(" nps "), std::string::npos) << line;
        }
    }
}

void quit_uci(Session& s) {
    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0) << s.transcript();
    expect_protocol_lines(s);
}

}  // namespace

TEST(Uci, IdentifiesItselfWithTheHashAndThreadsOptions) {
    Session s;
    s.send("uci");
    EXPECT_NE(s.expect("^id name YARVO1\\.4\\.6031 RX$"), "") << s.transcript();
    EXPECT_NE(s.expect("^id author Ilvane$"), "") << s.transcript();
    EXPECT_EQ(s.skipped(), "");
    EXPECT_NE(s.expect("^option name Hash type spin default 1 min 1 max 4096$"), "") << s.transcript();
    EXPECT_EQ(s.skipped(), "");
    EXPECT_NE(s.expect("^option name Threads type spin default " + std::to_string(default_processors()) + " min 1 max 4$"), "")
        << s.transcript();
    EXPECT_EQ(s.skipped(), "");
    EXPECT_NE(s.expect("^option name Ponder type check default false$"), "") << s.transcript();
    EXPECT_EQ(s.skipped(), "");
    EXPECT_NE(s.expect("^option name MultiPV type spin default 1 min 1 max 16$"), "") << s.transcript();
    EXPECT_EQ(s.skipped(), "");
    EXPECT_NE(s.expect("^uciok$"), "") << s.transcript();
    EXPECT_EQ(s.skipped(), "");
    s.send("setoption name Hash value 16");
    EXPECT_NE(s.expect("^info string trans hash size set to 16M$"), "") << s.transcript();
    // Other options, and sizes outside the announced range, change nothing.
    s.send("setoption name Hash value 0");
    s.send("setoption name Hash value 5000");
    s.send("setoption name Ponder value true");
    s.send("isready");
    EXPECT_NE(s.expect("^readyok$"), "") << s.transcript();
    EXPECT_EQ(s.skipped(), "") << s.transcript();
    quit_uci(s);
}

TEST(Uci, AGameOnTheClockInfiniteStopPonderAndMovetime) {
    Session s;
    // Every progress line is shown, however few nodes a loaded machine
    // leaves the search.
    s.send("omin 0");
    start_uci(s);
    s.send("isready");
    ASSERT_NE(s.expect("^readyok$"), "");
    s.send("ucinewgame");
    s.send("position startpos moves e2e4 e7e5 g1f3");
    s.send("go wtime 60000 btime 60000");
    ASSERT_NE(s.expect(bestmove), "") << s.transcript();
    EXPECT_NE(s.skipped().find("info depth"), std::string::npos) << s.transcript();
    // A UCI engine prints no console or xboard lines of its own.
    EXPECT_EQ(s.skipped().find("Time:"), std::string::npos) << s.transcript();
    EXPECT_EQ(s.skipped().find("Depth"), std::string::npos) << s.transcript();

    // The engine searches only when asked: a position alone starts nothing.
    s.send("position startpos moves e2e4");
    s.send("isready");
    ASSERT_NE(s.expect("^readyok$"), "");
    EXPECT_EQ(s.skipped(), "") << s.transcript();

    // go infinite runs until stop; isready is answered during the search.
    s.send("go infinite");
    ASSERT_NE(s.expect(info), "") << s.transcript();
    s.send("isready");
    EXPECT_NE(s.expect("^readyok$"), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("bestmove"), std::string::npos) << s.transcript();
    s.send("stop");
    EXPECT_NE(s.expect(bestmove), "") << s.transcript();

    // go ponder searches without end until ponderhit, then on the clock.
    s.send("position startpos moves e2e4 e7e5");
    s.send("go ponder wtime 20000 btime 20000");
    ASSERT_NE(s.expect(info), "") << s.transcript();
    s.send("isready");
    EXPECT_NE(s.expect("^readyok$"), "") << s.transcript();
    s.send("ponderhit");
    EXPECT_NE(s.expect(bestmove), "") << s.transcript();
    EXPECT_EQ(count_of(s.transcript(), "<< bestmove"), 3) << s.transcript();

    // A fixed time per move: the search runs for most of it, not one ply
    // (and stops a little short of its end, so that the move is in time).
    // The bound leaves room for a loaded machine: the stop comes at 900 ms,
    // and the last report may be printed a moment before it.
    s.send("position startpos moves d2d4");
    s.send("go movetime 1000");
    ASSERT_NE(s.expect(bestmove), "") << s.transcript();
    EXPECT_GE(last_info_time(s.skipped()), 500) << s.transcript();

    // Depth and node limits.
    s.send("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4 e7e5");
    s.send("go depth 3");
    ASSERT_NE(s.expect(bestmove), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("info depth 4 "), std::string::npos) << s.transcript();

    // Each isready had one readyok, those sent during a search too.
    EXPECT_EQ(count_of(s.transcript(), "<< readyok\n"), count_of(s.transcript(), ">> isready\n")) << s.transcript();
    quit_uci(s);
}

// A draw the rules would let the engine claim is the GUI's to call: with a
// legal move there is always a move to answer (polyglot takes the null move
// for a resignation).
TEST(Uci, DrawsByRuleStillGetAMove) {
    Session s;
    start_uci(s);
    const char* positions[] = {
        // Knight against bishop: neither side has mating material.
        "position fen 8/3N1k2/8/8/2K4b/8/8/8 w - - 0 85",
        // The start position for the third time.
        "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8",
        // A hundred plies without a capture or a pawn move.
        "position fen 4k3/8/8/8/8/8/4P3/R3K3 w - - 100 80",
    };
    for (const char* position : positions) {
        s.send(position);
        s.send("go depth 3");
        EXPECT_NE(s.expect("^bestmove [a-h][1-8][a-h][1-8]"), "") << position << s.transcript();
    }
    quit_uci(s);
}

TEST(Uci, NothingToSearchStillAnswersBestmove) {
    Session s;
    start_uci(s);
    // Black is mated: a go answers at once with the null move.
    s.send("position fen 4R1k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    s.send("go wtime 1000 btime 1000");
    EXPECT_NE(s.expect("^bestmove 0000$"), "") << s.transcript();
    // go infinite waits for its stop, and the engine stays ready meanwhile.
    s.send("go infinite");
    s.send("isready");
    ASSERT_NE(s.expect("^readyok$"), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("bestmove"), std::string::npos) << s.transcript();
    s.send("stop");
    EXPECT_NE(s.expect("^bestmove 0000$"), "") << s.transcript();
    // A stalemate, pondered on and hit.
    s.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    s.send("go ponder");
    s.send("ponderhit");
    EXPECT_NE(s.expect("^bestmove 0000$"), "") << s.transcript();
    // Nothing is left busy: a new position and go are searched as usual.
    s.send("position startpos");
    s.send("go depth 2");
    EXPECT_NE(s.expect(bestmove), "") << s.transcript();
    quit_uci(s);
}

TEST(Uci, AnEndlessSearchPastItsLastDepthWaitsForStop) {
    Session s;
    // Every progress line is shown, however few the nodes.
    s.send("omin 0");
    start_uci(s);
    // A mate in one is soon searched to the last depth; the endless search
    // still waits for its stop, answering isready meanwhile.
    s.send("position fen 6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 0 1");
    s.send("go infinite");
    ASSERT_NE(s.expect(R"(^info depth \d+ .* score mate 1 )"), "") << s.transcript();
    s.send("isready");
    EXPECT_NE(s.expect("^readyok$"), "") << s.transcript();
    EXPECT_EQ(s.skipped().find("bestmove"), std::string::npos) << s.transcript();
    s.send("stop");
    EXPECT_NE(s.expect("^bestmove e1e8$"), "") << s.transcript();
    quit_uci(s);
}

// Threads rebuilds the processor pool as the mp command does: a pool of two
// (the engine and one child) searches on. The pool's bookkeeping says
// nothing to the GUI.
TEST(Uci, ThreadsSetsTheNumberOfProcessors) {
    Session s;
    start_uci(s);
    const auto children = [&](size_t expected) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<pid_t> pids;
        while ((pids = children_of(s.pid)).size() != expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pids.size();
    };
    const size_t start_up = size_t(default_processors() - 1);
    s.send("setoption name Threads value 0");
    s.send("setoption name Threads value 5");
    s.send("setoption name Threads value two");
    s.send("isready");
    ASSERT_NE(s.expect("^readyok$"), "") << s.transcript();
    EXPECT_EQ(s.skipped(), "") << "values outside 1..4 change nothing";
    EXPECT_EQ(children(start_up), start_up);
    s.send("setoption name Threads value 2");
    s.send("isready");
    ASSERT_NE(s.expect("^readyok$"), "") << s.transcript();
    EXPECT_EQ(s.skipped(), "") << s.transcript();
    EXPECT_EQ(children(1), 1u) << "a pool of two has one child";
    s.send("position startpos moves e2e4");
    s.send("go depth 6");
    ASSERT_NE(s.expect(bestmove), "") << s.transcript();
    quit_uci(s);
    EXPECT_EQ(s.transcript().find("Killing"), std::string::npos) << s.transcript();
}

// A GUI sends the whole game with every move: past a hundred moves the line
// is far longer than a thousand characters, and all of it must be played.
TEST(Uci, ALongGameOnOneLineIsPlayedToItsEnd) {
    Session s;
    start_uci(s);
    // 55 rounds of knights out and back and one more knight move: 221
    // plies, Black to move. Cut after any even number of plies, White would
    // be to move.
    std::string line = "position startpos moves";
    for (int i = 0; i < 55; i++) line += " g1f3 g8f6 f3g1 f6g8";
    line += " g1f3";
    ASSERT_GT(line.size(), 1100u);
    s.send(line);
    s.send("go depth 2");
    std::string reply = s.expect(bestmove);
    ASSERT_NE(reply, "") << s.transcript();
    EXPECT_TRUE(reply[10] == '7' || reply[10] == '8') << "not a Black move: " << reply;
    quit_uci(s);
}

// A FEN position is followed by its moves; a FEN text too long for the
// engine is refused whole, its moves too, and the position stays.
TEST(Uci, FenPositionsWithMovesAndOverlongFens) {
    Session s;
    start_uci(s);
    s.send("position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1 moves a1a7 e8d8");
    s.send("go depth 1");
    EXPECT_NE(s.expect("^bestmove (a7|e1)"), "") << s.transcript();
    // A text too long, or one that is no position, is refused with its
    // moves: the GUI is told, and a go has nothing to search until a good
    // position comes.
    s.send("position fen " + std::string(300, 'p') + " w - - 0 1 moves e2e4");
    EXPECT_NE(s.expect("^info string FEN text longer than 255 characters; position refused$"), "")
        << s.transcript();
    s.send("go depth 1");
    EXPECT_NE(s.expect("^info string No position to search: FEN text too long$"), "") << s.transcript();
    EXPECT_NE(s.expect("^bestmove 0000$"), "") << s.transcript();
    s.send("position fen 8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_NE(s.expect(R"(^info string FEN parse error: illegal position \(no white king\)$)"), "")
        << s.transcript();
    s.send("go depth 1");
    EXPECT_NE(s.expect("^bestmove 0000$"), "") << s.transcript();
    s.send("position startpos moves e2e4");
    s.send("go depth 1");
    EXPECT_NE(s.expect(R"(^bestmove [a-h][1-8][a-h][1-8])"), "") << s.transcript();
    quit_uci(s);
}

// A move from the book comes without a line to ponder on: the reply of the
// search before it belongs to another position.
TEST(Uci, ABookMoveAfterASearchHasNoPonderMove) {
    Session s({{"YARVO.ini", "bookl " + std::string(YARVO_TEST_DATA) + "/start.book\n"}});
    start_uci(s);
    s.send("position startpos moves g2g4");
    s.send("go depth 4");
    ASSERT_NE(s.expect("^bestmove \\S+ ponder "), "") << s.transcript();
    s.send("position startpos");
    s.send("go depth 4");
    const std::string book_move = s.expect("^bestmove ");
    EXPECT_TRUE(std::regex_match(book_move, std::regex("bestmove (c2c4|d2d4|e2e4|g1f3)"))) << s.transcript();
    quit_uci(s);
}
