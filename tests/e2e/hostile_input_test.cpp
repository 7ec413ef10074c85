// Input a careless or hostile user gives the engine: hash sizes that would
// overflow or cannot be had, command files that never end or come back to
// themselves, files that are no files, Windows line ends, and counts that
// would run for ever. Each time the engine says what is wrong, keeps its
// state and goes on, or ends when told to.
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "session.h"

namespace {

bool has(const Run& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

constexpr const char* BOARD_TOP = "\n8 | ";  // the top rank of a diagram

TEST(HostileInput, HashSizesAreCheckedBeforeTheyAreMultiplied) {
    struct Case {
        const char* line;
        const char* reply;
    };
    const std::vector<Case> cases = {
        {"hash trans 9999999999G", "Hash size too large: 9999999999G\n"},
        {"hash pawn 9007199254740993K", "Hash size too large: 9007199254740993K\n"},
        // 16 GiB times 2^30 plus one wraps to exactly 1 GiB in 64 bits.
        {"hash trans 17179869185G", "Hash size too large: 17179869185G\n"},
        {"hash eval 33G", "Hash size too large: 33G\n"},
        {"hash qsearch 99999999999999999999999999M", "Hash size too large: 99999999999999999999999999M\n"},
        {"hash pawn -99999999999999999999999999K", "Hash size too small: -99999999999999999999999999K\n"},
        {"hash trans 34359738369", "Hash size too large: 34359738369\n"},
        {"hash trans 0G", "Hash size too small: 0G\n"},
        {"hash trans 1M", "trans hash size set to 1M\n"},
    };
    std::string in;
    for (const Case& c : cases) in += std::string(c.line) + "\n";
    // From the start-up file, whose lines never interrupt a search, so that
    // hashprobe runs after the search (and without pondering after it).
    in += "easy\nsd 3\ngo\nhashprobe\n";
    auto r = run_engine("", in);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const Case& c : cases) EXPECT_TRUE(has(r, c.reply)) << c.line << "\n" << r.out;
    EXPECT_EQ(count_of(r.out, "hash size set to"), 1) << r.out;
    // The engine still searches with its table and finds its own entry.
    EXPECT_TRUE(has(r, "Hash hit: ")) << r.out;
}

// A limit on the engine's address space makes a 32 GiB table impossible on
// any machine; the sanitizers need more address space than any such limit.
TEST(HostileInput, ResizeThatCannotBeHadKeepsTheOldTable) {
#ifdef YARVO_SANITIZED
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#endif
    rlimit saved;
    getrlimit(RLIMIT_AS, &saved);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(2) << 30;
    setrlimit(RLIMIT_AS, &limited);
    // From the start-up file, whose lines never interrupt a search.
    auto r = run_engine("", "hash trans 32G\nhash qsearch 32G\nhash pawn 32G\nhash eval 32G\n"
                            "easy\nsd 3\ngo\nhashprobe\nhash trans 2M\n");
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(count_of(r.out, "Cannot allocate the transposition hash table; keeping the old one.\n"), 1)
        << r.out;
    EXPECT_EQ(count_of(r.out, "Cannot allocate the quiescence hash table; keeping the old one.\n"), 1);
    EXPECT_EQ(count_of(r.out, "Cannot allocate the pawn hash table; keeping the old one.\n"), 1);
    EXPECT_EQ(count_of(r.out, "Cannot allocate the evaluation hash table; keeping the old one.\n"), 1);
    EXPECT_EQ(r.out.find("size set to 32G"), std::string::npos) << r.out;
    EXPECT_TRUE(has(r, "Hash hit: ")) << r.out;
    EXPECT_TRUE(has(r, "trans hash size set to 2M\n")) << r.out;
}

TEST(HostileInput, OnlyRegularFilesAreReadAsCommandsOrPositions) {
    std::string fifo = std::string(testing::TempDir()) + "/yarvo_fifo_" + std::to_string(getpid());
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto r = run_engine("source .\nsetfen . 1\nsource /dev/zero\nsetfen /dev/zero 1\nsource " + fifo +
                            "\nsetfen " + fifo + " 1\nsource logfile.txt\nsource missing.txt\n"
                            "setfen missing.txt 1\ndisplay\n",
                        "", {}, 60);
    unlink(fifo.c_str());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(count_of(r.out, ".: not a regular file; nothing read from it.\n"), 2) << r.out;
    EXPECT_EQ(count_of(r.out, "/dev/zero: not a regular file; nothing read from it.\n"), 2) << r.out;
    EXPECT_EQ(count_of(r.out, fifo + ": not a regular file; nothing read from it.\n"), 2) << r.out;
    EXPECT_TRUE(has(r, "logfile.txt: the log file is not read as commands.\n")) << r.out;
    EXPECT_EQ(count_of(r.out, BOARD_TOP), 1);
    // Nothing was read: the log holds the typed lines and little else.
    EXPECT_LT(read_file_in_last_dir("logfile.txt").size(), 8000u);
}

// The game files, the book and the test suites likewise: a directory, a
// device or a FIFO would give nonsense, never end, or block the engine.
TEST(HostileInput, GameFilesBooksAndSuitesOnlyFromRegularFiles) {
    std::string fifo = std::string(testing::TempDir()) + "/yarvo_fifo_files_" + std::to_string(getpid());
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string in;
    for (const std::string& name : {std::string("."), std::string("/dev/zero"), fifo})
        in += "open " + name + "\nbookl " + name + "\ntest " + name + " 1\ntesteval " + name +
              "\nbookc " + name + " out.book 1 10 0\nsave " + name + "\nbookc games.pgn " + name +
              " 1 10 0\n";
    in += "display\n";
    auto r = run_engine(in, "", {{"games.pgn", "1. e4 e5 1-0\n"}}, 60);
    unlink(fifo.c_str());
    EXPECT_EQ(r.status, 0) << r.out;
    for (const std::string& name : {std::string("."), std::string("/dev/zero"), fifo}) {
        EXPECT_EQ(count_of(r.out, "\n" + name + ": not a regular file; nothing read from it.\n") +
                      count_of(r.out, " " + name + ": not a regular file; nothing read from it.\n"),
                  5)
            << name << "\n" << r.out;
        EXPECT_EQ(count_of(r.out, name + ": not a regular file; nothing written to it.\n"), 2) << name;
    }
    EXPECT_EQ(r.out.find("file not found"), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, BOARD_TOP), 1);
    EXPECT_LT(read_file_in_last_dir("logfile.txt").size(), 16000u);
}

TEST(HostileInput, ChainsOfCommandFilesThatComeBackAreCut) {
    // A start-up file that sources itself.
    auto r = run_engine("display\n", "eval\nsource YARVO.ini\n", {}, 60);
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    EXPECT_EQ(count_of(r.out, "YARVO.ini: already read in this chain of command files; the chain is cut.\n"), 1);
    EXPECT_EQ(count_of(r.out, BOARD_TOP), 1);

    // A file that sources itself, and a chain a -> b -> a from the start-up file.
    r = run_engine("source self.txt\ndisplay\nsource a.txt\nmoves\n", "source a.txt\n",
                   {{"self.txt", "eval\nsource self.txt\n"},
                    {"a.txt", "eval\nsource b.txt\n"},
                    {"b.txt", "history\nsource a.txt\n"}},
                   60);
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    EXPECT_EQ(count_of(r.out, "self.txt: already read in this chain of command files; the chain is cut.\n"), 1);
    EXPECT_EQ(count_of(r.out, "a.txt: already read in this chain of command files; the chain is cut.\n"), 2);
    // Each file ran once per chain: two chains through a.txt, one through self.txt.
    const std::regex eval_line(R"([+-]\d+\.\d\d\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), eval_line), std::sregex_iterator()), 3)
        << r.out;
    EXPECT_EQ(count_of(r.out, "20 moves: "), 1);
}

TEST(HostileInput, LinesEndingInCarriageReturnLineFeed) {
    const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    auto r = run_engine("force\r\ne4\r\nnotation coord\r\nmoves\r\nsetfen fens.epd 2\r\nmoves\r\nexit\r\ndisplay\n",
                        "omin 5\r\n", {{"fens.epd", "8/8/8/8/8/8/8/K6k w - -\r\n" + fen + "\r\n"}});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "Output minimum set at 5 nodes.\n")) << r.out;
    EXPECT_EQ(r.out.find("Illegal move"), std::string::npos) << r.out;
    EXPECT_TRUE(has(r, "20 moves: a7a6 ")) << r.out;  // black's replies to 1. e4
    EXPECT_TRUE(has(r, "6 moves: ")) << r.out;        // king and pawn of the set-up position
    EXPECT_EQ(r.out.find(BOARD_TOP), std::string::npos) << "exit was not recognised\n" << r.out;
}

// perft 63 and divide 40 would count for ever. At a terminal the input is
// polled meanwhile: a command that may run at once runs (on the game's
// position), exit or the end of input ends the program, and any other line
// stops the count, or the benchmark, and then runs, a move as a move. (From
// a script or a pipe they run to their end.)
TEST(HostileInput, EndlessCountsAtATerminalEndOnExitOrEndOfInput) {
    {
        Session s({}, true);
        ASSERT_TRUE(s.wait_for("(yarvo)1. "));
        s.send("perft 63\ndisplay\n");
        // The command sees the game's position, not the count's.
        ASSERT_TRUE(s.wait_for("8 | r n b q k b n r |\n7 | p p p p p p p p |\n6 |   .   .   .   . |\n"
                               "5 | .   .   .   .   |\n4 |   .   .   .   . |\n3 | .   .   .   .   |\n"
                               "2 | P P P P P P P P |\n1 | R N B Q K B N R |\n",
                               120))
            << s.out;
        s.send("exit\n");
        EXPECT_EQ(s.wait_exit(120), 0) << s.out;
        EXPECT_EQ(s.out.find("moves="), std::string::npos);
    }
    {
        Session s({}, true);
        ASSERT_TRUE(s.wait_for("(yarvo)1. "));
        s.send("divide 40\nnotation coord\ndisplay\n");
        ASSERT_TRUE(s.wait_for(BOARD_TOP, 120)) << s.out;
        s.close_input();
        EXPECT_EQ(s.wait_exit(120), 0) << s.out;
    }
    {
        // Commands that run during a count leave it as it was: the SAN move
        // list makes and unmakes every move it writes.
        Session s({}, true);
        ASSERT_TRUE(s.wait_for("(yarvo)1. "));
        s.send("perft 5\nmoves\ndisplay\n");
        EXPECT_TRUE(s.wait_for("20 moves: a3 ", 120)) << s.out;
        EXPECT_TRUE(s.wait_for("2 | P P P P P P P P |\n", 120)) << s.out;
        EXPECT_TRUE(s.wait_for("moves=4865609 ", 120)) << s.out;
        s.send("exit\n");
        EXPECT_EQ(s.wait_exit(120), 0) << s.out;
    }
    {
        // The benchmark's searches are stopped the same way, and the line runs.
        Session s({}, true);
        ASSERT_TRUE(s.wait_for("(yarvo)1. "));
        s.send("bench\nsetboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1\n");
        ASSERT_TRUE(s.wait_for("Nodes per second=", 120)) << s.out;
        s.send("moves\n");
        EXPECT_TRUE(s.wait_for("5 moves: ", 120)) << s.out;
        s.send("exit\n");
        EXPECT_EQ(s.wait_exit(120), 0) << s.out;
    }
    struct Stop {
        const char* line;      // typed during the count
        const char* after;     // what the line did once it ran
    };
    const Stop stops[] = {
        {"setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "5 moves: "},
        {"e4", "20 moves: "},
        {"new", "20 moves: "},
    };
    for (const Stop& stop : stops) {
        Session s({}, true);
        ASSERT_TRUE(s.wait_for("(yarvo)1. "));
        s.send(std::string("perft 63\n") + stop.line + "\n");
        ASSERT_TRUE(s.wait_for(std::string("Count stopped by: ") + stop.line + "\n", 120)) << s.out;
        EXPECT_TRUE(s.wait_for(std::string(" ") + stop.line + "\n")) << "echoed after the prompt\n" << s.out;
        s.send("moves\nperft 2\n");
        EXPECT_TRUE(s.wait_for(stop.after, 120)) << s.out;
        EXPECT_TRUE(s.wait_for("moves=", 120)) << s.out;
        s.send("exit\n");
        EXPECT_EQ(s.wait_exit(120), 0) << s.out;
    }
}

}  // namespace

namespace {

// The tail of a line beyond 32767 characters is dropped, not run as a line of
// its own; a line of exactly 32767 characters is whole.
TEST(HostileInput, OverlongLinesAreCutNotSplit) {
    auto r = run_engine(std::string(33000, 'x') + "exit\n" + std::string(32767, 'y') + "\ndisplay\n" +
                        "force " + std::string(33100, ' ') + "quit\nmoves\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(count_of(r.out, "Line too long: only its first 32767 characters are read.\n"), 2) << r.out;
    EXPECT_EQ(count_of(r.out, BOARD_TOP), 1) << "the tail exit was run\n" << r.out;
    EXPECT_TRUE(has(r, "Illegal move (unrecognizable): " + std::string(960, 'y') + "\n"));
    EXPECT_TRUE(has(r, "20 moves: ")) << "the tail quit was run\n" << r.out;
}

}  // namespace

namespace {

// A mirrored board has no game behind it: taking a move back must not
// unmake the game's last move on the mirrored squares.
TEST(HostileInput, FlipThenUndoOrHistory) {
    auto r = run_engine("force\ne4\ne5\nflip\nundo\nhistory\nverify\nnotation coord\nmoves\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r, "No move to undo.\n")) << r.out;
    // After 1. e4 e5 mirrored it is black to move, with black's 29 moves.
    EXPECT_TRUE(has(r, "29 moves: a7a6 ")) << r.out;
}

}  // namespace
