// The engine thinking and playing through the console: its turn after a move,
// go, depth limits, the report, mates, and the benchmark.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "e2e.h"

namespace {

// The figure after "key=" on the first line that has it, or "" if none.
std::string figure(const std::string& out, const std::string& key) {
    std::smatch m;
    std::regex re(key + "=([0-9]+)");
    return std::regex_search(out, m, re) ? m[1].str() : "";
}

}  // namespace

TEST(EngineSearch, PlaysBlackAfterNewAndPrintsItsMoveAfterThePrompt) {
    auto r = run_engine("new\nsd 4\ne4\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Depth          Time     Score   PV (nodes)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("search: nodes="), std::string::npos) << r.out;
    // The reply comes after the black prompt, and the game goes on with white.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\(yarvo\)1\.\.\. ([a-hNBRQKO][-a-h1-8xO=NBRQ+#]*)\n)")))
        << r.out;
    EXPECT_NE(r.out.find("(yarvo)2. "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Illegal move"), std::string::npos) << r.out;
}

TEST(EngineSearch, GoMakesTheEnginePlayTheSideToMove) {
    auto r = run_engine("sd 3\ngo\n");
    EXPECT_EQ(r.status, 0);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(r.out, m, std::regex(R"(\(yarvo\)1\. [a-hN][a-h1-8]*\n)"))) << r.out;
    EXPECT_NE(r.out.find("(yarvo)1... "), std::string::npos) << r.out;
}

TEST(EngineSearch, FindsMateInOneAndTheGameEnds) {
    // Back-rank mate: Re8#.
    auto r = run_engine("omin 0\nsetboard 6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 0 1\nsd 3\ngo\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("+#1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Re8#\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1-0 {White mates}"), std::string::npos) << r.out;
}

TEST(EngineSearch, NoSearchOnceTheGameIsOver) {
    // Black is mated; go must not produce a move.
    auto r = run_engine("setboard 4R1k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1\ngo\ndisplay\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("1-0 {White mates}"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("search: nodes="), std::string::npos) << r.out;
}

TEST(EngineSearch, SameSearchTwiceGivesTheSameNodesAndMove) {
    // Node counts repeat on one processor; a pool's processors race.
    const std::string session = "mp 1\n"
                                "setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n"
                                "sd 6\ngo\n";
    auto a = run_engine(session);
    auto b = run_engine(session);
    ASSERT_FALSE(figure(a.out, "nodes").empty()) << a.out;
    EXPECT_EQ(figure(a.out, "nodes"), figure(b.out, "nodes"));
    // The move played; the ponder search after it ends with a time of its own.
    const auto move_line = [](const std::string& out) {
        const size_t at = out.rfind("(yarvo)3. ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    ASSERT_FALSE(move_line(a.out).empty()) << a.out;
    EXPECT_EQ(move_line(a.out), move_line(b.out));
}

TEST(EngineSearch, SdRefusesDepthsOutOfRange) {
    auto r = run_engine("sd 0\nsd 64\nsd\n");
    EXPECT_EQ(count_of(r.out, "tellusererror Depth must be between 1 and 63.\n"), 2) << r.out;
    EXPECT_NE(r.out.find("Usage: sd depth\n"), std::string::npos) << r.out;
}

// The console's bench on one processor, with a line after it that waits for
// its end, and `yarvo bench` as engine-testing frameworks run it: one
// processor whatever YARVO.ini says, and a last line "N nodes M nps" whose
// count is the console's, and the one recorded in bench/signature: a change
// that should leave the search alone proves here that it did.
TEST(EngineSearch, BenchRunsToTheEndWithTheSameNodeCountEveryTime) {
#ifdef YARVO_SANITIZED
    GTEST_SKIP() << "the benchmark's depths take too long under the sanitizers";
#endif
    auto a = run_engine("mp 1\nbench\neval\n");
    auto b = run_engine("", "mp 2\n", {}, 300, {"bench"});
    EXPECT_EQ(a.status, 0);
    EXPECT_NE(a.out.find("Running benchmark.......\n"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("Total time="), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("Nodes per second="), std::string::npos) << a.out;
    ASSERT_FALSE(figure(a.out, "Total nodes").empty()) << a.out;
    EXPECT_TRUE(std::regex_search(a.out, std::regex(R"(\nNodes per second=\d+\n\(yarvo\)1\. [-+]\d+\.\d\d\n)")))
        << "the evaluation follows the figures\n" << a.out;

    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_EQ(b.teardown, "") << "one processor has no children";
    std::smatch last;
    ASSERT_TRUE(std::regex_search(b.out, last, std::regex(R"(\n(\d+) nodes (\d+) nps\n$)"))) << b.out;
    EXPECT_EQ(last[1].str(), figure(a.out, "Total nodes"));
    EXPECT_EQ(figure(b.out, "Total nodes"), figure(a.out, "Total nodes"));
    EXPECT_EQ(last[2].str(), figure(b.out, "Nodes per second"));

    std::ifstream recorded_file(YARVO_BENCH_SIGNATURE);
    std::string recorded;
    ASSERT_TRUE(recorded_file >> recorded) << YARVO_BENCH_SIGNATURE;
    EXPECT_EQ(figure(a.out, "Total nodes"), recorded)
        << "the search visits other nodes than the recorded signature says: if it should, "
           "write the new count into bench/signature and put \"Bench: N\" in the commit message";
}
