// The processor pool seen from outside: the mp command, four processors
// finding what one finds, many short searches in a row with whole output
// lines, and no child process outliving the engine however it ends.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "session.h"

namespace {

// The cores a set names, in order.
std::vector<int> cores_of(const cpu_set_t& set) {
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

// Limits this process, and the engines it starts, to the first n cores.
bool limit_to_first(const std::vector<int>& cores, size_t n) {
    cpu_set_t limited;
    CPU_ZERO(&limited);
    for (size_t i = 0; i < n; i++) CPU_SET(cores[i], &limited);
    return sched_setaffinity(0, sizeof(limited), &limited) == 0;
}

// Processes whose working directory is `dir`: the engine and its children.
std::vector<pid_t> pids_in(const std::string& dir) {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char link[PATH_MAX];
        const std::string path = std::string("/proc/") + e->d_name + "/cwd";
        const ssize_t len = readlink(path.c_str(), link, sizeof(link) - 1);
        if (len <= 0) continue;
        link[len] = 0;
        if (dir == link) pids.push_back(pid_t(atoi(e->d_name)));
    }
    closedir(proc);
    return pids;
}

int processes_in(const std::string& dir) { return int(pids_in(dir).size()); }

// A settings file for tests of a pool of four: on a machine of fewer cores
// the engine would start with fewer.
const std::string four_processors = "mp 4\n";

// The shared mappings of a process: inode of the mapping, its size in bytes.
std::map<unsigned long, unsigned long> shared_mappings(pid_t pid) {
    std::map<unsigned long, unsigned long> maps;
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(in, line);) {
        unsigned long start = 0, end = 0, inode = 0;
        char perms[8] = {0};
        if (sscanf(line.c_str(), "%lx-%lx %7s %*s %*s %lu", &start, &end, perms, &inode) != 4) continue;
        if (perms[3] == 's' && inode != 0) maps[inode] += end - start;
    }
    return maps;
}

// Waits up to a few seconds for every process in `dir` to be gone.
bool all_gone(const std::string& dir) {
    for (int i = 0; i < 500; i++) {
        if (processes_in(dir) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The move the engine played after its search, in SAN: the line after the
// report, behind the prompt when there is one.
std::string move_played(const std::string& out) {
    const size_t report = out.rfind("\nsmp:");
    if (report == std::string::npos) return "";
    std::smatch m;
    const std::string tail = out.substr(out.find('\n', report + 1) + 1);
    return std::regex_search(tail, m, std::regex(R"(^(?:\(yarvo\)\d+\.(?:\.\.)? )?(\S+)\n)")) ? m[1].str() : "";
}

struct TacticCase {
    const char* fen;
    int depth;
    const char* move;
};
const TacticCase tactic_cases[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, "Rd8#"},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 4, "Qxf7#"},
    {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 5, "Rg1+"},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 7, "Ra6+"},
    {"r3k2r/ppp2ppp/8/3N4/8/8/PPP2PPP/R3K2R w KQkq - 0 1", 6, "Nxc7+"},
    {"2r1k3/8/8/8/4N3/8/4P3/6K1 w - - 0 1", 6, "Nd6+"},
    {"4k3/3q4/8/8/P7/8/8/R3KB2 w Q - 0 1", 6, "Bb5"},
};

}  // namespace

TEST(Processors, MpCommandChecksItsArgumentAndRecreatesThePool) {
    auto r = run_engine("mp\nmp 0\nmp 5\nmp x\nmp 4\nmp 4\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "Usage: mp number_of_processors\n"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "Invalid number of processors. Must be 1-4.\n"), 3) << r.out;
    // The first mp 4 ends the children of the start-up pool (three, or fewer
    // on a machine of fewer cores), the second the three of the pool before
    // it; the end of input ends the last three.
    const int start_up = default_processors() - 1;
    EXPECT_EQ(count_of(r.teardown, "Killing process "), start_up + 6) << r.teardown;
    for (int child = 1; child <= 3; child++)
        EXPECT_EQ(count_of(r.teardown, "Killing process " + std::to_string(child) + "(pid="),
                  2 + (child <= start_up ? 1 : 0))
            << r.teardown;

    auto one = run_engine("mp 1\nsd 4\ngo\n");
    EXPECT_EQ(count_of(one.teardown, "Killing process "), start_up) << "only the start-up pool had children";
    EXPECT_NE(one.out.find("smp:    splits=0 stops=0/"), std::string::npos) << one.out;
}

// The engine starts with four processors, or with one per core it may run
// on when it has fewer (here its CPUs are limited as taskset limits them);
// mp and the UCI Threads option still set any number from 1 to 4.
TEST(Processors, StartsWithNoMoreProcessorsThanItHasCores) {
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof(own), &own), 0);
    const std::vector<int> cpus = cores_of(own);
    // The processors a search report names: one node count for each.
    const auto processors = [](const std::string& out) {
        std::smatch m;
        if (!std::regex_search(out, m, std::regex(R"(\nsmp: .* nodes: \(([^)]*)\))"))) return 0;
        return 1 + count_of(m[1].str(), ",");
    };
    for (int cores = 1; cores <= 5 && cores <= int(cpus.size()); cores++) {
        ASSERT_TRUE(limit_to_first(cpus, size_t(cores)));
        auto console = run_engine("", "easy\nsd 2\ngo\nmp 3\nsd 2\ngo\n");
        auto uci = run_engine("uci\nsetoption name Threads value 2\nisready\nposition startpos\ngo depth 2\n");
        ASSERT_EQ(sched_setaffinity(0, sizeof(own), &own), 0);
        const int expected = cores < 4 ? cores : 4;
        EXPECT_EQ(processors(console.out), expected) << cores << " cores\n" << console.out;
        EXPECT_EQ(processors(console.out.substr(console.out.rfind("\nsearch: nodes="))), 3) << console.out;
        EXPECT_EQ(count_of(console.teardown, "Killing process "), expected - 1 + 2) << console.teardown;
        EXPECT_NE(uci.out.find("option name Threads type spin default " + std::to_string(expected) + " min 1 max 4\n"),
                  std::string::npos) << uci.out;
        EXPECT_EQ(uci.teardown, "") << "a UCI GUI hears nothing of the pool";
        EXPECT_NE(uci.out.find("bestmove "), std::string::npos) << uci.out;
    }
}

// Given exactly as many cores as it has processors, each processor keeps to
// a core of its own; given more, every processor may run on all of them, as
// the engine was started.
TEST(Processors, GivenExactlyItsCoresEachProcessorKeepsToOne) {
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof(own), &own), 0);
    const std::vector<int> cpus = cores_of(own);
    if (cpus.size() < 2) GTEST_SKIP() << "one core";
    // The cores a process may run on, as the kernel lists them ("3", "3,5", "3-5").
    const auto allowed = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Cpus_allowed_list:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 18));
        return std::string();
    };
    struct Case {
        size_t cores;
        int processors;
        bool own_core;
    };
    std::vector<Case> cases = {{2, 2, true}, {2, 1, false}};
    if (cpus.size() >= 3) cases.push_back({3, 2, false});
    for (const Case& c : cases) {
        ASSERT_TRUE(limit_to_first(cpus, c.cores));
        const std::string given = allowed(getpid());
        Session e;
        ASSERT_EQ(sched_setaffinity(0, sizeof(own), &own), 0);
        ASSERT_GT(e.pid, 0);
        e.send("mp " + std::to_string(c.processors) + "\nping\nmoves\n");
        ASSERT_TRUE(e.wait_for(" moves: ")) << e.out;
        const auto pids = pids_in(e.dir);
        ASSERT_EQ(int(pids.size()), c.processors);
        std::set<std::string> seen;
        for (pid_t pid : pids) {
            const std::string list = allowed(pid);
            if (c.own_core) {
                EXPECT_EQ(list.find_first_of(",-"), std::string::npos) << list;
            } else {
                EXPECT_EQ(list, given);
            }
            seen.insert(list);
        }
        if (c.own_core) {
            EXPECT_EQ(int(seen.size()), c.processors) << "each processor on a core of its own";
        }
        e.send("quit\n");
        EXPECT_EQ(e.wait_exit(), 0);
    }
}

TEST(Processors, FourProcessorsFindTheMatesAndWinsOneFinds) {
    for (const auto& c : tactic_cases) {
        for (int mp : {1, 4}) {
            // From the start-up file, whose lines the search does not read
            // while it thinks; no pondering after the move.
            const std::string session = "easy\nmp " + std::to_string(mp) + "\nnew\nforce\nsetboard " + c.fen +
                                        "\nsd " + std::to_string(c.depth) + "\ngo\n";
            auto r = run_engine("", session);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(move_played(r.out), c.move) << "mp " << mp << ": " << c.fen << "\n" << r.out;
        }
    }
}

// Many short searches in a row with four processors: every one ends with its
// report, no check fails, and no line of one process cuts into another's.
TEST(Processors, ManyShortSearchesEndWithWholeLines) {
    const char* fens[] = {
        "r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1",
        "rnbqk2r/pp2ppbp/3p1np1/8/3NP3/2N5/PPP1BPPP/R1BQK2R w KQkq - 0 1",
        "4q1kr/p6p/1prQPppB/4n3/4P3/2P5/PP2B2P/R5K1 w - - 0 1",
        "2Q2bk1/5pp1/p3p2p/q1p1P2P/1pP5/1P2B1P1/P4PK1/8 w - - 0 1",
        "r2q1rk1/ppp2ppp/2n1bn2/2bpp3/4P3/2PP1NP1/PP1NBP1P/R1BQ1RK1 w - - 0 1",
    };
#ifdef YARVO_SANITIZED
    const int searches = 20;
#else
    const int searches = 40;
#endif
    std::string session = "easy\nomin 0\n";
    for (int i = 0; i < searches; i++) {
        if (i % 10 == 9) session += "mp " + std::to_string(2 + i % 3) + "\n";
        session += std::string("new\nforce\nsetboard ") + fens[i % 5] + "\nsd " + std::to_string(4 + i % 4) + "\ngo\n";
    }
    auto r = run_engine("", session);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Assert failed"), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "search: nodes="), searches) << r.out;
    EXPECT_EQ(count_of(r.out, "\nsearch: nodes="), searches);
    EXPECT_EQ(count_of(r.out, "\nsmp:    splits="), searches);
    EXPECT_EQ(count_of(r.out, "Depth          Time     Score   PV (nodes)\n"), searches);
    // Every progress line is one whole line.
    const std::regex progress(R"( *\[? *\d+/ *\d+\]? +\d+\.\d\d\d +\S+ +\d+\.(\.\.)? .* \(\d+\))");
    std::istringstream lines(r.out);
    int progress_lines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("/") == std::string::npos || line.find("(yarvo)") != std::string::npos) continue;
        if (line.rfind("search:", 0) == 0 || line.rfind("smp:", 0) == 0 || line.rfind("Time:", 0) == 0) continue;
        if (line.find(" PV (nodes)") != std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(line, progress)) << line;
        progress_lines++;
    }
    EXPECT_GE(progress_lines, searches);
    std::istringstream ends(r.teardown);
    for (std::string line; std::getline(ends, line);)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(Killing process [1-3]\(pid=\d+\)\.\.\.)"))) << line;
}

// Searches deep enough for the processors to share many nodes. Builds with
// the split checks (the sanitizer builds) stop at the first split point that
// hands out a move twice or never, or whose result is worse than the best
// any processor found there; every build must finish every search.
TEST(Processors, SplitPointsSearchEveryMoveOnceAndKeepTheBestResult) {
    const char* fens[] = {
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1",
        "r2qr1k1/1b1nbppp/p2ppn2/1p6/3NPP2/1BN1B3/PPPQ2PP/2KR3R w - - 0 1",
        "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 1",
    };
#ifdef YARVO_SANITIZED
    const int depth = 6;
#else
    const int depth = 8;
#endif
    std::string session = "easy\nmp 4\n";
    for (const char* fen : fens)
        session += std::string("new\nforce\nsetboard ") + fen + "\nsd " + std::to_string(depth) + "\ngo\n";
    auto r = run_engine("", session);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Assert failed"), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "\nsearch: nodes="), 3) << r.out;
    // Each search shared nodes, so the checks had split points to look at.
    EXPECT_EQ(count_of(r.out, "\nsmp:    splits=0 "), 0) << r.out;
}

// The report's table use counts the stores of every processor: a table far
// too small for the search is full, whether one processor filled it or four.
TEST(Processors, TheReportCountsEveryProcessorsTableStores) {
    for (int mp : {1, 4}) {
        // Deep enough for any search to overfill 4096 slots.
        auto r = run_engine("", "easy\nmp " + std::to_string(mp) + "\nhash trans 64K\nsd 12\ngo\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\nhash: .* full=(\d+\.\d)%)"))) << r.out;
        // Two processors filling one slot at the same moment may both count it.
        EXPECT_GE(std::stod(m[1].str()), 99.0) << "mp " << mp << "\n" << r.out;
        EXPECT_LE(std::stod(m[1].str()), 101.0) << "mp " << mp << "\n" << r.out;
    }
}

TEST(Processors, NoChildOutlivesTheEngine) {
    // exit, and the end of input.
    // Four processors whatever the machine's cores: the settings file asks for them.
    for (const char* session : {"sd 3\ngo\nexit\n", "sd 3\ngo\n"}) {
        auto r = run_engine(session, four_processors);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(count_of(r.teardown, "Killing process "), default_processors() - 1 + 3);
        EXPECT_TRUE(all_gone(r.dir)) << session;
    }
    // A signal to the master in the middle of a search: SIGTERM runs the
    // engine's cleanup, SIGKILL leaves it to the children to notice.
    for (int signal_number : {SIGTERM, SIGKILL}) {
        Session e({{"YARVO.ini", four_processors}});
        ASSERT_GT(e.pid, 0);
        e.send("omin 0\nsd 40\ngo\n");
        ASSERT_TRUE(e.wait_for("Depth          Time     Score   PV (nodes)\n")) << e.out;
        ASSERT_TRUE(e.wait_for(" 1. ")) << e.out;
        EXPECT_EQ(processes_in(e.dir), 4) << "the master and three children";
        kill(e.pid, signal_number);
        EXPECT_EQ(e.wait_exit(), 128 + signal_number);
        EXPECT_TRUE(all_gone(e.dir)) << "signal " << signal_number;
    }
}

// A table size set after start-up, as every UCI GUI and many start-up files
// set it, must be the table all four processors use: the master's largest
// shared mapping (the transposition table) is mapped by every child.
TEST(Processors, ChildrenShareATableResizedAfterStartUp) {
    // Lines to send, each with the text to wait for; a resize typed while
    // the engine searches reaches the children before the next search.
    struct Step {
        const char* send;
        const char* wait;
    };
    const std::vector<std::vector<Step>> ways = {
        {{"hash trans 64M\nsd 3\ngo\n", "\nsmp:"}},
        {{"uci\nsetoption name Hash value 64\nisready\nposition startpos\ngo depth 3\n", "bestmove "}},
        {{"xboard\nprotover 2\nmemory 64\nnew\nsd 3\ngo\n", "\nmove "}},
        {{"sd 3\ne4\n", " (pondering)\nDepth          Time"},
         {"hash trans 64M\n", "trans hash size set to 64M\n"},
         {"easy\n", "\nsmp:"},
         {"go\n", "\nsmp:"}},
        {{"uci\nposition startpos\ngo infinite\n", "info depth"},
         {"setoption name Hash value 64\n", "info string trans hash size set to 64M\n"},
         {"stop\n", "bestmove "},
         {"go depth 3\n", "bestmove "}},
    };
    for (const auto& way : ways) {
        Session e({{"YARVO.ini", four_processors}});
        ASSERT_GT(e.pid, 0);
        for (const Step& step : way) {
            e.send(step.send);
            ASSERT_TRUE(e.wait_for(step.wait)) << step.send << "\n" << e.out;
        }
        const std::string name = way.front().send;
        const auto master = shared_mappings(e.pid);
        ASSERT_FALSE(master.empty());
        auto table = master.begin();
        for (auto m = master.begin(); m != master.end(); ++m)
            if (m->second > table->second) table = m;
        EXPECT_GE(table->second, 64ul << 20) << name;
        const auto pids = pids_in(e.dir);
        EXPECT_EQ(pids.size(), 4u) << name;
        for (pid_t pid : pids) {
            if (pid == e.pid) continue;
            EXPECT_EQ(shared_mappings(pid).count(table->first), 1u) << "child " << pid << ": " << name;
        }
        e.send("quit\n");
        EXPECT_EQ(e.wait_exit(), 0) << name;
    }
}

namespace {

// The size of the master's transposition table (its largest shared mapping)
// and whether every other process maps it too.
struct TableSeen {
    unsigned long bytes;
    bool shared;
};
TableSeen table_seen(const Session& e) {
    const auto master = shared_mappings(e.pid);
    TableSeen seen = {0, true};
    unsigned long inode = 0;
    for (const auto& [node, bytes] : master)
        if (bytes > seen.bytes) seen = {bytes, true}, inode = node;
    for (pid_t pid : pids_in(e.dir))
        if (pid != e.pid && shared_mappings(pid).count(inode) == 0) seen.shared = false;
    return seen;
}

}  // namespace

// A table size and a number of processors asked for while a search runs wait
// for its end: the search goes on with the processors and the table it began
// with, and when it is over all of them change at once. Checked while an
// endless search runs (the engine thinking on its own move with an hour to
// spend, a UCI go infinite), then after the line that ends it.
TEST(Processors, ATableOrProcessorChangeDuringASearchWaitsForItsEnd) {
    struct Way {
        bool terminal;
        const char* start;    // the search, and the first line of its output to wait for
        const char* started;
        const char* change;   // the change, and a reply that shows it was read
        const char* read;
        const char* end;      // what ends the search, and the end of its output
        const char* ended;
        const char* next;     // one more search, and its end
        const char* next_ended;
    };
    const Way ways[] = {
        {true, "mp 4\nhash trans 8M\nomin 0\nst 3600\ngo\n", "Depth          Time     Score   PV (nodes)\n",
         "mp 2\nhash trans 32M\ndisplay\n", "a b c d e f g h\n", "force\n", "\nsmp:", "sd 3\ngo\n", "\nsmp:"},
        {false, "uci\nsetoption name Threads value 4\nsetoption name Hash value 8\nisready\nposition startpos\n"
                "go infinite\n", "info depth 2 ",
         "setoption name Threads value 2\nsetoption name Hash value 32\nisready\n", "readyok\n", "stop\n",
         "bestmove ", "isready\ngo depth 3\n", "bestmove "},
    };
    for (const Way& way : ways) {
        Session e({}, way.terminal);
        ASSERT_GT(e.pid, 0);
        e.send(way.start);
        ASSERT_TRUE(e.wait_for(way.started)) << e.out;
        ASSERT_TRUE(e.wait_for("\n")) << e.out;
        const size_t changed = e.out.size();
        e.send(way.change);
        ASSERT_TRUE(e.wait_for(way.read)) << e.out;
        // The search runs on as it began.
        EXPECT_EQ(e.out.find("Killing process", changed), std::string::npos) << e.out;
        EXPECT_EQ(processes_in(e.dir), 4) << way.start;
        TableSeen seen = table_seen(e);
        EXPECT_EQ(seen.bytes, 8ul << 20) << way.start;
        EXPECT_TRUE(seen.shared) << way.start;

        e.send(way.end);
        ASSERT_TRUE(e.wait_for(way.ended)) << e.out;
        ASSERT_TRUE(e.wait_for("\n")) << e.out;
        if (way.terminal) {
            // Its report counts the nodes of the four processors it had.
            const std::string report = e.out.substr(e.out.rfind("\nsmp:"));
            EXPECT_EQ(count_of(report.substr(0, report.find('\n', 1)), ","), 3) << report;
        }
        e.send(way.next);
        ASSERT_TRUE(e.wait_for(way.next_ended)) << e.out;
        ASSERT_TRUE(e.wait_for("\n")) << e.out;
        // The console tells of the three children ended; a UCI GUI hears
        // nothing of the pool.
        EXPECT_EQ(count_of(e.out.substr(changed), "Killing process "), way.terminal ? 3 : 0) << e.out;
        EXPECT_EQ(processes_in(e.dir), 2) << way.start;
        seen = table_seen(e);
        EXPECT_EQ(seen.bytes, 32ul << 20) << way.start;
        EXPECT_TRUE(seen.shared) << way.start;
        e.send("quit\n");
        EXPECT_EQ(e.wait_exit(), 0) << way.start;
    }
}

namespace {

// The text from the first `first` at or after `from` to the end of the
// `last` that follows it; "" if there is none.
std::string text_between(const std::string& out, size_t from, const std::string& first, const std::string& last) {
    const size_t start = out.find(first, from);
    if (start == std::string::npos) return "";
    const size_t end = out.find(last, start);
    return end == std::string::npos ? "" : out.substr(start, end + last.size() - start);
}

// The first whole line at or after `from` that `pattern` matches, behind the
// prompt when there is one; "" if none.
std::string line_from(const std::string& out, size_t from, const std::regex& pattern) {
    static const std::regex prompt(R"(^(\(yarvo\)\d+\.(\.\.)? )+)");
    std::istringstream lines(out.substr(from));
    for (std::string line; std::getline(lines, line);) {
        line = std::regex_replace(line, prompt, "");
        if (std::regex_match(line, pattern)) return line;
    }
    return "";
}

}  // namespace

// The commands that run while the engine ponders see the game's position,
// and the pondering search goes on afterwards on the line it was on: the
// board, its move list and its evaluation are the same during the search as
// after it, the move the search finds after a ponder hit is a legal one, and
// the next search plays a legal move. (A command that writes a move with its
// check mark makes the move to see the check.)
TEST(Processors, CommandsTypedDuringAFourProcessorPonderLeaveTheGameIntact) {
    struct Typed {
        const char* line;
        const char* reply;   // a line of the answer; none for a silent command
    };
    const Typed typed[] = {
        {"moves", R"(\d+ moves?: .*)"},
        {"display", R"(    a b c d e f g h)"},
        {"eval", R"([+-]?\d+\.\d\d)"},
        {"history", R"(1\. e4\t\S+)"},
        {"sort", R"( *\S+: +-?\d+)"},
        {"verify", nullptr},
    };
    const std::regex iteration(R"(\[ *\d+/ *\d+\] +\d+\.\d\d\d .*)");
    Session e;
    ASSERT_GT(e.pid, 0);
    e.send("sd 4\ne4\n");
    ASSERT_TRUE(e.wait_for_line(std::regex(R"(\(yarvo\)2\. (\S+) \(pondering\))"))) << e.out;
    std::smatch m;
    const std::string hint_line = e.out.substr(e.out.rfind("(yarvo)2. "));
    ASSERT_TRUE(std::regex_search(hint_line, m, std::regex(R"(2\. (\S+) \(pondering\))"))) << e.out;
    const std::string expected = m[1].str();
    const size_t pondering = e.out.size();
    ASSERT_TRUE(e.wait_for("Depth          Time     Score   PV (nodes)\n")) << e.out;
    ASSERT_TRUE(e.wait_for_line(iteration)) << e.out;
    std::string board, moves, value;
    for (int round = 0; round < 2; round++) {
        for (const Typed& t : typed) {
            const size_t from = e.out.size();
            e.send(std::string(t.line) + "\n");
            // The board's self-check says nothing when the board is sound.
            if (t.reply == nullptr) continue;
            ASSERT_TRUE(e.wait_for_line(std::regex(t.reply))) << t.line << "\n" << e.out;
            if (t.line == std::string("moves")) moves = line_from(e.out, from, std::regex(t.reply));
            if (t.line == std::string("eval")) value = line_from(e.out, from, std::regex(t.reply));
            if (t.line == std::string("display")) board = text_between(e.out, from, "  +---", "a b c d e f g h\n");
        }
    }
    // The search goes on past another iteration, and the expected reply
    // turns it into the engine's own: its move is played.
    ASSERT_TRUE(e.wait_for_line(iteration)) << e.out;
    const std::string during = e.out.substr(pondering);
    ASSERT_EQ(during.find("\nsearch: nodes="), std::string::npos) << "the pondering search ran on\n" << e.out;
    e.send(expected + "\n");
    ASSERT_TRUE(e.wait_for_line(std::regex(R"(\(yarvo\)2\.\.\. \S+)"))) << e.out;
    const std::string answer = move_played(e.out);

    // Back to the position the commands saw: the engine's answer was one of
    // the legal moves, and board, moves and evaluation are what they were.
    const size_t hit = e.out.size();
    e.send("force\nundo\nmoves\n");
    ASSERT_TRUE(e.wait_for_line(std::regex(R"((\(yarvo\)\S+ )*\d+ moves?: .*)"))) << e.out;
    const std::string replies = line_from(e.out, hit, std::regex(typed[0].reply));
    EXPECT_NE(replies.find(" " + answer + " "), std::string::npos) << answer << " not in " << replies << "\n" << e.out;
    const size_t after = e.out.size();
    e.send("undo\nmoves\neval\ndisplay\n");
    ASSERT_TRUE(e.wait_for("a b c d e f g h\n")) << e.out;
    EXPECT_EQ(line_from(e.out, after, std::regex(typed[0].reply)), moves) << e.out;
    EXPECT_EQ(line_from(e.out, after, std::regex(typed[2].reply)), value) << e.out;
    EXPECT_EQ(text_between(e.out, after, "  +---", "a b c d e f g h\n"), board) << e.out;

    // The next search on four processors plays one of the listed moves.
    e.send("go\n");
    ASSERT_TRUE(e.wait_for("\nsmp:")) << e.out;
    ASSERT_TRUE(e.wait_for_line(std::regex(R"(\(yarvo\)2\. \S+)"))) << e.out;
    const std::string played = move_played(e.out);
    EXPECT_NE(moves.find(" " + played + " "), std::string::npos) << played << " not in " << moves << "\n" << e.out;
    EXPECT_EQ(e.out.find("ILL("), std::string::npos) << e.out;
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

// xboard sets the number of processors with cores (four at most) and the
// transposition table's megabytes with memory (the table test above sees
// the children share it); a count that is no count changes nothing.
TEST(Processors, XboardCoresSetsTheProcessorCount) {
    struct Case {
        const char* line;
        int processors;
    };
    const Case cases[] = {{"cores 2", 2}, {"cores 1", 1}, {"cores 16", 4}, {"cores 0", 4}, {"cores x", 4}};
    Session e;
    ASSERT_GT(e.pid, 0);
    e.send("xboard\nprotover 2\nnew\nforce\n");
    ASSERT_TRUE(e.wait_for("feature done=1\n")) << e.out;
    for (const Case& c : cases) {
        if (c.processors == 4) e.send("cores 4\n");
        e.send(std::string(c.line) + "\nsd 2\ngo\n");
        ASSERT_TRUE(e.wait_for("\nmove ")) << c.line << "\n" << e.out;
        e.send("force\nping 1\n");
        ASSERT_TRUE(e.wait_for("pong 1\n")) << e.out;
        EXPECT_EQ(processes_in(e.dir), c.processors) << c.line;
    }
    EXPECT_EQ(count_of(e.out, "Usage: cores number_of_processors\n"), 2) << e.out;
    e.send("memory 0\nmemory 8M\nmemory 16\nping 2\n");
    ASSERT_TRUE(e.wait_for("pong 2\n")) << e.out;
    EXPECT_EQ(count_of(e.out, "Usage: memory megabytes\n"), 2) << e.out;
    EXPECT_EQ(count_of(e.out, "trans hash size set to 16M\n"), 1) << e.out;
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

// A child processor killed from outside (the out-of-memory killer, a user's
// kill), during a search or between two: the master says so, makes the pool
// anew and searches on; nothing waits for the lost child.
TEST(Processors, AChildKilledFromOutsideIsReplaced) {
    const std::regex gone(R"((\(yarvo\)\S+ )?Processor [1-3] \(pid \d+\) has gone; the 4 processors are made anew\.)");
    const auto kill_a_child = [](Session& e) {
        for (pid_t pid : pids_in(e.dir))
            if (pid != e.pid) return kill(pid, SIGKILL) == 0;
        return false;
    };
    Session e({{"YARVO.ini", four_processors}});
    ASSERT_GT(e.pid, 0);
    // An analysis has no end of its own: the child goes in the middle of it.
    e.send("omin 0\nanalyze\n");
    ASSERT_TRUE(e.wait_for("Depth          Time     Score   PV (nodes)\n")) << e.out;
    ASSERT_TRUE(e.wait_for_line(std::regex(R"( *\[? *\d+/ *\d+\]? +\d+\.\d\d\d .*)"))) << e.out;
    ASSERT_EQ(processes_in(e.dir), 4);
    ASSERT_TRUE(kill_a_child(e));
    ASSERT_TRUE(e.wait_for_line(gone)) << e.out;
    // The analysis goes on with the new pool.
    ASSERT_TRUE(e.wait_for_line(std::regex(R"( *\[? *\d+/ *\d+\]? +\d+\.\d\d\d .*)"))) << e.out;
    EXPECT_EQ(processes_in(e.dir), 4);
    e.send("exit\nsd 5\ngo\n");
    ASSERT_TRUE(e.wait_for_line(std::regex(R"(\(yarvo\)1\. \S+)"))) << e.out;
    // Between searches: the next search makes the pool anew before it starts.
    e.send("easy\nforce\ndisplay\n");
    ASSERT_TRUE(e.wait_for("a b c d e f g h\n")) << e.out;
    ASSERT_TRUE(kill_a_child(e));
    e.send("go\n");
    ASSERT_TRUE(e.wait_for_line(gone)) << e.out;
    ASSERT_TRUE(e.wait_for_line(std::regex(R"(\(yarvo\)1\.\.\. \S+)"))) << e.out;
    EXPECT_EQ(processes_in(e.dir), 4);
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    EXPECT_TRUE(all_gone(e.dir));
}

// The iteration a lost child cut short is searched again on the new pool,
// not skipped: the first iteration to end after the loss is the one that
// was running when the child went.
TEST(Processors, TheIterationALostChildCutShortIsSearchedAgain) {
    const std::regex final_line(R"(\[ *(\d+)/ *\d+\] +\d+\.\d\d\d .*)");
    // The depth of the last iteration that ended in `text`, 0 if none.
    const auto last_depth = [&](const std::string& text) {
        int depth = 0;
        std::istringstream lines(text);
        std::smatch m;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_search(line, m, final_line)) depth = std::stoi(m[1].str());
        return depth;
    };
    Session e;
    ASSERT_GT(e.pid, 0);
    e.send("mp 2\nomin 0\nanalyze\n");
    // An analysis has no end of its own; the child goes once it is well under way.
    for (int i = 0; i < 6; i++) ASSERT_TRUE(e.wait_for_line(final_line)) << e.out;
    pid_t child = 0;
    for (pid_t pid : pids_in(e.dir))
        if (pid != e.pid) child = pid;
    ASSERT_GT(child, 0);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_TRUE(e.wait_for_line(std::regex(R"(Processor 1 \(pid \d+\) has gone; the 2 processors are made anew\.)")))
        << e.out;
    // The output read so far may run past the line that says so.
    const size_t gone_at = e.out.find(" has gone; ");
    const int before = last_depth(e.out.substr(0, gone_at));
    ASSERT_GT(before, 0) << e.out;
    ASSERT_TRUE(e.wait_for_line(final_line)) << e.out;
    const size_t next = e.out.find('\n', gone_at);
    std::smatch m;
    const std::string after = e.out.substr(next);
    ASSERT_TRUE(std::regex_search(after, m, std::regex(R"(\n\[ *(\d+)/)"))) << e.out;
    EXPECT_EQ(std::stoi(m[1].str()), before + 1) << e.out;
    e.send("exit\nquit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

// A weight changed by evalparam reaches every processor: a queen worth a
// pawn gives a fixed-depth score on four processors within a few
// centipawns of the one-processor score, where children still on the old
// weights would score the queen at twelve pawns in their share of the tree.
TEST(Processors, AnEvaluationWeightReachesEveryProcessor) {
    const char* fens[] = {
        "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq - 0 1",
        "rnb1kbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
    };
    // The score of the last iteration at depth 7, in centipawns.
    const auto score = [](const std::string& out) {
        std::smatch m;
        std::string::const_iterator at = out.begin();
        int cp = 100000;
        while (std::regex_search(at, out.end(), m, std::regex(R"(\n\[ 7/ *\d+\] +\S+ +([+-]?\d+)\.(\d\d) )"))) {
            const int pawns = std::stoi(m[1].str());
            cp = pawns * 100 + (m[1].str()[0] == '-' ? -1 : 1) * std::stoi(m[2].str());
            at = m[0].second;
        }
        return cp;
    };
    for (const char* fen : fens) {
        int scores[2] = {0, 0};
        for (int i = 0; i < 2; i++) {
            // The pool is made before the weight changes. omin 0: the last
            // iteration is printed however few nodes it took. The hand-set
            // weights first, whose queen is worth what row 0 says (fitted
            // square tables may carry much of a piece's worth).
            const std::string ini = std::string("easy\nomin 0\nmp ") + (i == 0 ? "1" : "4") + "\n" +
                                    read_text_file(std::string(YARVO_TEST_DATA) + "/../../weights/hand-set.ini") +
                                    "evalparam 0 100 400 400 600 100 10000 0\nnew\nforce\nsetboard " + fen +
                                    "\nsd 7\ngo\n";
            auto r = run_engine("", ini);
            EXPECT_EQ(r.status, 0);
            scores[i] = score(r.out);
            ASSERT_LT(scores[i], 100000) << r.out;
        }
        EXPECT_LT(scores[0], 400) << fen << ": the queen counts for a pawn";
        // Four processors' trees may settle a few tenths apart; children left
        // on the old weights score up to twelve pawns away.
        EXPECT_LE(std::abs(scores[1] - scores[0]), 100) << fen << ": one processor " << scores[0] << ", four " << scores[1];
    }
}

// Many short searches back to back on four processors, in a fast game
// against a second engine on one processor: a clock of a few centiseconds,
// so that most searches stop while the processors share the root moves;
// pondering, which the opponent's move cuts short or turns into the search;
// then fixed depths, which end with every processor idle. Each move the
// four processors play must be legal in its own position, which the
// opponent checks as it takes the move: a value or a stop that one search
// leaves behind must never reach the next.
TEST(Processors, EveryMoveOfManyShortSearchesIsLegal) {
#ifdef YARVO_SANITIZED
    const int searches = 60;
#else
    const int searches = 200;
#endif
    const int clocks[] = {1, 3, 6, 12, 25, 50};   // centiseconds left on both clocks
    Session engine, opponent;
    ASSERT_GT(engine.pid, 0);
    ASSERT_GT(opponent.pid, 0);
    engine.send("xboard\nprotover 2\ncores 4\npost\nnew\nlevel 0 0:05 0\n");
    opponent.send("xboard\nprotover 2\ncores 1\neasy\nnew\nlevel 0 0:05 0\n");
    ASSERT_TRUE(engine.wait_for("feature done=1\n")) << engine.out;
    ASSERT_TRUE(opponent.wait_for("feature done=1\n")) << opponent.out;
    std::string reply = "go";   // what the engine gets next: its first go, then the opponent's moves
    for (int i = 0; i < searches; i++) {
        // A depth limit takes the clock's place for good: the last quarter.
        if (i == searches * 3 / 4) engine.send("sd 3\n");
        engine.send(i % 7 < 3 ? "hard\n" : "easy\n");
        const std::string clock = std::to_string(clocks[i % 6]);
        engine.send("time " + clock + "\notim " + clock + "\n" + reply + "\n");
        const std::string line = engine.expect(R"(^move \S+$|^(1-0|0-1|1/2-1/2) \{)");
        ASSERT_FALSE(line.empty()) << engine.transcript();
        if (line.rfind("move ", 0) != 0) {
            // The opponent's move ended the game, as both say: a new one starts.
            ASSERT_FALSE(opponent.expect(R"(^(1-0|0-1|1/2-1/2) \{)").empty()) << opponent.transcript();
            engine.send("new\nlevel 0 0:05 0\n");
            opponent.send("new\nlevel 0 0:05 0\n");
            reply = "go";
            continue;
        }
        const std::string move = line.substr(5);
        opponent.send("time " + clock + "\notim " + clock + "\n" + move + "\n");
        const std::string answer = opponent.expect(R"(^move \S+$|^(1-0|0-1|1/2-1/2) \{|Illegal move)");
        ASSERT_FALSE(answer.empty()) << opponent.transcript();
        ASSERT_EQ(answer.find("Illegal move"), std::string::npos)
            << "search " << i << " played " << move << "\n" << opponent.transcript() << "\n" << engine.transcript();
        reply = answer.substr(5);
        if (answer.rfind("move ", 0) != 0) {
            // The engine's move ended the game.
            ASSERT_FALSE(engine.expect(R"(^(1-0|0-1|1/2-1/2) \{)").empty()) << engine.transcript();
            engine.send("new\nlevel 0 0:05 0\n");
            opponent.send("new\nlevel 0 0:05 0\n");
            reply = "go";
        }
    }
    EXPECT_EQ(engine.out.find("ILL("), std::string::npos) << engine.out;
    engine.send("quit\n");
    opponent.send("quit\n");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(opponent.wait_exit(), 0);
}
