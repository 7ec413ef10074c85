// Hostile sessions, one per front-end mode (console, xboard, UCI, analysis),
// with four processors: random and hostile lines (overlong, control
// characters, NUL bytes, half commands, other modes' commands, impossible
// positions), first while the engine is idle and then while it searches.
// Afterwards the engine still shows and checks its board, finds a mate in
// one, ends when told, and leaves no process behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"
#include "session.h"

namespace {

// White mates at once with Ra8#, and with nothing else.
const std::string mate_fen = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

// Lines of every mode. Left out: the shell, lines that end the program or
// leave the mode, and commands whose own work would take long (perft deep,
// benchmarks, suites, tuning, books, huge tables); their arguments are
// bounded below.
const std::vector<std::string> words = {
    "display", "moves", "verify", "eval", "hashprobe", "sort", "history", "help", "new", "force",
    "go", "undo", "setboard", "setfen", "source", "notation", "omin", "post", "nopost", "hard",
    "easy", "sd", "st", "level", "hash", "perft", "divide", "open", "load", "bookl", "bookp",
    "save", "flip", ".", "?", "accepted", "rejected", "computer", "ics", "otim", "time", "ping",
    "random", "rating", "result", "usermove", "draw", "position", "isready", "ucinewgame",
    "setoption", "ponderhit", "stop", "debug", "bk", "hint", "e4", "e2e4", "Nf3", "O-O", "e8=Q",
    "exd5", "Ng1-f3", "a7a8q", "Kxe2", "0-0-0", "#", "xyzzy", ""};

const std::vector<std::string> impossible_fens = {
    "8/8/8/8/8/8/8/8 w - -",
    "KKKKKKKK/8/8/8/8/8/8/kkkkkkkk w - -",
    "k7/8/8/8/8/8/8/KR6 w - -",        // the side not to move is in check
    "4k3/8/8/8/8/8/8/P3K3 w - -",      // a pawn on the first rank
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 -5 0",
    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR x KQkx z9",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w",
    "7k/8/8/8/8/8/8/K7 b KQkq h3 99999999999 -1",
};

std::string hostile_line(std::mt19937& rng) {
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    auto pick = [&](const std::vector<std::string>& v) { return v[size_t(below(int(v.size())))]; };
    switch (below(12)) {
    case 0: {  // overlong
        std::string s(size_t(1000 + below(4000)), 'a' + char(below(26)));
        if (below(2)) s = pick(words) + " " + s;
        return s;
    }
    case 1: {  // control characters, DEL and bytes beyond ASCII
        std::string s;
        for (int i = below(30) + 1; i > 0; i--) {
            char c = char(below(256));
            if (c == '\n' || c == '!') c = '\x01';
            s += c;
        }
        return s;
    }
    case 2: {  // NUL bytes inside a line
        std::string s = pick(words);
        s += '\0';
        s += "exit";
        s += '\0';
        return s + " " + pick(words);
    }
    case 3:  // an impossible position, in each mode's words
        switch (below(3)) {
        case 0: return "setboard " + pick(impossible_fens);
        case 1: return "position fen " + pick(impossible_fens) + " moves e2e4 zz";
        default: return "position startpos moves e2e5 e7e5 " + pick(words);
        }
    case 4:  // half commands
        return pick({"setboard", "setboard rnbqk", "level 40", "level", "hash trans", "hash", "sd", "st",
                     "time", "otim", "position", "position fen", "go depth", "usermove", "ping",
                     "setoption name", "notation", "source", "setfen x", "load", "result", "\"open",
                     "omin"});
    case 5:  // numbers out of range
        return pick({"sd", "st", "omin", "perft", "divide", "load", "time", "otim", "ping"}) + " " +
               pick({"-1", "0", "99999999999", "-2147483649", "1e9", "x", "4294967296"});
    case 6:  // searches kept short
        return pick({"sd 1", "sd 2", "sd 3", "st 1", "go depth 2", "go movetime 30", "go nodes 500",
                     "go wtime 200 btime 200", "go infinite", "go ponder", "level 0 1 0"});
    case 7:
        return pick({"hash trans 1M", "hash pawn 1K", "hash eval 9999999999G", "hash qsearch -1",
                     "mp 0", "mp 5", "perft 3", "divide 2", "notation coord", "notation lsan",
                     "notation san", "setoption name Hash value 0", "setoption name Hash value 5000",
                     "open nothing.pgn", "bookl nothing.book", "source .", "setfen . 1", "load 1"});
    case 8: {  // quotes and comments
        return pick({"\"", "open \"a b", "# comment", "#", "\"\"\"\"", " \t display \t ",
                     "setboard \"8/8/8/8 w\""});
    }
    default: {  // a word with random arguments
        std::string s = pick(words);
        for (int n = below(4); n > 0; n--) s += " " + pick({pick(words), std::to_string(below(100) - 10)});
        return s;
    }
    }
}

std::vector<std::string> hostile_lines(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    for (int i = 0; i < count; i++) lines.push_back(hostile_line(rng));
    return lines;
}

void send_all(Session& s, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) s.send(line + "\n");
}

// A process is gone once it has no /proc entry or is only a zombie left for
// its new parent to collect.
bool process_gone(pid_t pid) {
    std::string text = proc_stat(std::to_string(pid));
    size_t close = text.rfind(')');
    return text.empty() || close == std::string::npos || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

void expect_processes_gone(const std::vector<pid_t>& pids) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (pid_t p : pids) {
        while (!process_gone(p) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(process_gone(p)) << "processor " << p << " outlived the engine";
        if (!process_gone(p)) kill(p, SIGKILL);
    }
}

// "mp 4", then the engine's answer to a first line: whether it has the
// processor command (a build without one runs alone).
bool start_pool(Session& s) {
    s.send("mp 4\nmoves\n");
    EXPECT_TRUE(s.wait_for("20 moves: "));
    return s.out.find("Illegal move (unrecognizable): mp\n") == std::string::npos;
}

// The engine's other processors: three after "mp 4".
std::vector<pid_t> processors_of(Session& s, bool pool) {
    size_t expected = pool ? 3 : 0;
    std::vector<pid_t> pids;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((pids = children_of(s.pid)).size() < expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pids.size(), expected) << "mp 4 runs four processors";
    return pids;
}

void console_session(unsigned seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // At a terminal, where lines typed during the engine's own search are
    // read while it runs (from a pipe they wait for its move).
    Session s({}, true, true);
    ASSERT_TRUE(s.wait_for("(yarvo)1. "));
    bool pool = start_pool(s);
    s.send("sd 2\npost\n");
    send_all(s, hostile_lines(seed * 8 + 1, 80));

    // A long search, and more of the same while it runs.
    s.send("force\nnew\nforce\nsd 63\nst 60\npost\nomin 0\ngo\n");
    ASSERT_TRUE(s.wait_for("Output minimum set at 0 nodes.\n"));
    ASSERT_TRUE(s.wait_for("]"));  // the first progress line
    send_all(s, hostile_lines(seed * 8 + 2, 40));

    s.send("force\nnotation san\nsd 3\nomin 54321\n");
    ASSERT_TRUE(s.wait_for("Output minimum set at 54321 nodes.\n", 120)) << s.out.substr(s.out.size() - 3000);
    s.send("setboard " + mate_fen + "\ndisplay\nverify\nmoves\n");
    ASSERT_TRUE(s.wait_for("8 |   .   .   . k . |\n")) << s.out.substr(s.out.size() - 3000);
    ASSERT_TRUE(s.wait_for("17 moves: ")) << s.out.substr(s.out.size() - 3000);
    s.send("go\n");
    EXPECT_TRUE(s.wait_for("Ra8#\n", 120)) << s.out.substr(s.out.size() - 3000);
    std::vector<pid_t> pids = processors_of(s, pool);
    s.send("exit\n");
    EXPECT_EQ(s.wait_exit(120), 0);
    expect_processes_gone(pids);
}

void xboard_session(unsigned seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session s;
    ASSERT_TRUE(s.wait_for("(yarvo)1. "));
    bool pool = start_pool(s);
    s.send("xboard\nprotover 2\n");
    ASSERT_TRUE(s.wait_for("done=1"));
    s.send("new\nsd 2\npost\n");
    send_all(s, hostile_lines(seed * 8 + 3, 80));

    // Whatever clock the lines left, the engine gets ten minutes.
    s.send("force\nnew\nforce\nlevel 0 10 0\ntime 60000\notim 60000\nsd 63\npost\ngo\n");
    // The first progress line: depth, score, centiseconds, nodes, line.
    ASSERT_TRUE(s.wait_for_line(std::regex(R"(\d+ [-+]?\d+ \d+ \d+ .*)"), 120)) << s.out.substr(s.out.size() - 3000);
    send_all(s, hostile_lines(seed * 8 + 4, 40));

    s.send("force\nsd 3\nping 7002\n");
    ASSERT_TRUE(s.wait_for("pong 7002\n", 120)) << s.out.substr(s.out.size() - 3000);
    s.send("setboard " + mate_fen + "\ngo\n");
    EXPECT_TRUE(s.wait_for("move Ra8#\n", 120)) << s.out.substr(s.out.size() - 3000);
    std::vector<pid_t> pids = processors_of(s, pool);
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(120), 0);
    expect_processes_gone(pids);
}

void uci_session(unsigned seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session s;
    ASSERT_TRUE(s.wait_for("(yarvo)1. "));
    bool pool = start_pool(s);
    s.send("uci\n");
    ASSERT_TRUE(s.wait_for("uciok\n"));
    s.send("isready\n");
    ASSERT_TRUE(s.wait_for("readyok\n"));
    send_all(s, hostile_lines(seed * 8 + 5, 80));

    s.send("stop\nucinewgame\nposition startpos\ngo infinite\n");
    ASSERT_TRUE(s.wait_for("info depth", 120)) << s.out.substr(s.out.size() - 3000);
    send_all(s, hostile_lines(seed * 8 + 6, 40));

    s.send("stop\nisready\n");
    ASSERT_TRUE(s.wait_for("readyok\n", 120)) << s.out.substr(s.out.size() - 3000);
    s.send("position fen " + mate_fen + "\ngo depth 3\n");
    EXPECT_TRUE(s.wait_for("bestmove a1a8", 120)) << s.out.substr(s.out.size() - 3000);
    std::vector<pid_t> pids = processors_of(s, pool);
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(120), 0);
    expect_processes_gone(pids);
}

void analysis_session(unsigned seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session s;
    ASSERT_TRUE(s.wait_for("(yarvo)1. "));
    // omin 0: every progress line shows, the quick mate-in-one search's too.
    bool pool = start_pool(s);
    s.send("post\nomin 0\nanalyze\n");
    ASSERT_TRUE(s.wait_for("]"));  // analysis runs at once
    // Every line reaches an engine that is searching.
    send_all(s, hostile_lines(seed * 8 + 7, 100));

    s.send("setboard " + mate_fen + "\n");
    ASSERT_TRUE(s.wait_for("Ra8#", 120)) << s.out.substr(s.out.size() - 3000);
    s.send("display\n");
    ASSERT_TRUE(s.wait_for("8 |   .   .   . k . |\n")) << s.out.substr(s.out.size() - 3000);
    s.send("exit\nverify\nmoves\n");
    ASSERT_TRUE(s.wait_for("17 moves: ")) << s.out.substr(s.out.size() - 3000);
    std::vector<pid_t> pids = processors_of(s, pool);
    s.send("exit\n");
    EXPECT_EQ(s.wait_exit(120), 0);
    expect_processes_gone(pids);
}

}  // namespace

// Three sessions of each mode, each with lines of its own.
TEST(HostileSession, Console) {
    for (unsigned seed = 1; seed <= 3; seed++) console_session(seed);
}

TEST(HostileSession, Xboard) {
    for (unsigned seed = 1; seed <= 3; seed++) xboard_session(seed);
}

TEST(HostileSession, Uci) {
    for (unsigned seed = 1; seed <= 3; seed++) uci_session(seed);
}

TEST(HostileSession, Analysis) {
    for (unsigned seed = 1; seed <= 3; seed++) analysis_session(seed);
}
