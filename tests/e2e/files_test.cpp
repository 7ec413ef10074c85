// The game-file commands as a user types them: the PGN database (open, load,
// save, read back by another PGN tool), the opening book (bookc, bookl,
// bookp, book moves in play), EPD suites (test), the symmetry test
// (testeval) and flip, with their usage lines and bad files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

bool has(const ::Run& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

const std::string fixtures = YARVO_TEST_DATA;

// The pgn-extract oracle, if installed.
std::string pgn_extract() {
    for (const char* path : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
        if (access(path, X_OK) == 0) return path;
    return "";
}

// The PlyCount tags pgn-extract gives the games of a file; its diagnostics
// go to `log`.
std::vector<int> ply_counts(const std::string& tool, const std::string& pgn, const std::string& log) {
    const std::string out = last_run_dir() + "/counted.pgn";
    std::string command = tool + " -s --plycount -o " + out + " -l " + log + " " + pgn;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<int> counts;
    const std::string text = read_text_file(out);
    const std::regex tag(R"re(\[PlyCount "(\d+)"\])re");
    for (std::sregex_iterator i(text.begin(), text.end(), tag), end; i != end; ++i)
        counts.push_back(std::stoi((*i)[1]));
    return counts;
}

}  // namespace

TEST(Files, UsageLines) {
    auto r = run_engine("open\nopen a b\nload\nsave\nsave a b\nbookc a b c d\nbookl\n"
                        "test x\ntesteval\ntesteval a b\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "Usage: open pgn_file_name\n"), 2);
    EXPECT_TRUE(has(r, "Usage: load game_number\n"));
    EXPECT_EQ(count_of(r.out, "Usage: save file_name\n"), 2);
    EXPECT_TRUE(has(r, "Usage: bookc pgn_file book_file min_play max_depth win_percent\n"));
    EXPECT_TRUE(has(r, "Usage: bookl book_file\n"));
    EXPECT_TRUE(has(r, "Usage: test file_name time_per_position\n"));
    EXPECT_EQ(count_of(r.out, "Usage: test file_name\n"), 2);
}

TEST(Files, PgnDatabaseSession) {
    auto r = run_engine("load 1\nopen missing.pgn\nload 1\nopen " + fixtures + "/games.pgn\nload 0\nload 201\n"
                        "load 1\nhistory\nsave game1.pgn\nsave /no/such/dir/x.pgn\nopen game1.pgn\nload 1\n"
                        "display\nexit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "No database loaded.\n"), 2);
    EXPECT_TRUE(has(r, "missing.pgn: file not found.\n"));
    EXPECT_TRUE(has(r, "200 games loaded.\n"));
    EXPECT_TRUE(has(r, "Invalid game number: 0. Valid numbers are 1-200\n"));
    EXPECT_TRUE(has(r, "Invalid game number: 201. Valid numbers are 1-200\n"));
    EXPECT_TRUE(has(r, "1. e4\te5\n2. Nf3\tNc6\n"));
    EXPECT_TRUE(has(r, "42. Rxa7\tb3\n"));
    EXPECT_TRUE(has(r, "/no/such/dir/x.pgn: file not found.\n"));
    EXPECT_TRUE(has(r, "1 games loaded.\n"));
    // The game loaded back from the saved file ends where the original did,
    // and the engine plays neither side: no search starts.
    EXPECT_TRUE(has(r, "7 | R   .   .   .   |\n6 | P .   .   .   . |\n"));
    EXPECT_FALSE(has(r, "Depth"));
    const std::string saved = read_file_in_last_dir("game1.pgn");
    EXPECT_EQ(saved.rfind("[Event \"corr\"]\n[Site \"?\"]\n[Date \"1965.??.??\"]\n[Round \"?\"]\n"
                          "[White \"Estrin, Y.\"]\n[Black \"Berliner, H.\"]\n[Result \"*\"]\n\n1.e4 e5 2.Nf3 Nc6 ",
                          0),
              0u)
        << saved;
}

TEST(Files, SavedGamesReadByPgnExtract) {
    const std::string tool = pgn_extract();
    if (tool.empty()) GTEST_SKIP() << "pgn-extract is not installed (scripts/setup.sh installs it)";
    std::string input = "open " + fixtures + "/games.pgn\n";
    for (int g = 1; g <= 200; g++) input += "load " + std::to_string(g) + "\nsave saved.pgn\n";
    auto r = run_engine(input + "exit\n");
    ASSERT_EQ(r.status, 0);
    const std::string dir = r.dir;
    std::vector<int> saved = ply_counts(tool, dir + "/saved.pgn", dir + "/saved.log");
    EXPECT_EQ(read_text_file(dir + "/saved.log"), "") << "pgn-extract complains about the saved games";
    std::vector<int> original = ply_counts(tool, fixtures + "/games.pgn", dir + "/original.log");
    // A malformed tag in the fixture makes pgn-extract see an extra game
    // without moves there.
    std::erase(original, 0);
    ASSERT_EQ(saved.size(), 200u);
    EXPECT_EQ(saved, original);
}
