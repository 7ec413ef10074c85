// The game-file commands as a user types them: the PGN database (open, load,
// save, read back by another PGN tool), the opening book (bookc, bookl,
// bookp, book moves in play), EPD suites (test), the symmetry test
// (testeval) and flip, with their usage lines and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "session.h"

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

TEST(Files, OnlyRegularFilesAreRead) {
    auto r = run_engine("open .\nbookl /dev/null\ntest . 100\ntesteval /dev/zero\nbookc . x.book 1 1 1\n"
                        "bookc /dev/null . 1 1 1\nsave .\ndisplay\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "(yarvo)1. .: not a regular file; nothing read from it.\n")) << r.out;
    EXPECT_TRUE(has(r, "Trying opening book /dev/null... /dev/null: not a regular file; nothing read from it.\n"))
        << r.out;
    EXPECT_EQ(count_of(r.out, ".: not a regular file; nothing read from it.\n"), 3) << r.out;
    EXPECT_TRUE(has(r, "/dev/zero: not a regular file; nothing read from it.\n")) << r.out;
    // Nor is anything but a regular file written: a FIFO would block the engine.
    EXPECT_EQ(count_of(r.out, ".: not a regular file; nothing written to it.\n"), 2) << r.out;
    EXPECT_TRUE(has(r, "1 | R N B Q K B N R |\n")) << r.out;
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
    // The game as loaded keeps its result and its other tags.
    EXPECT_EQ(saved.rfind("[Event \"corr\"]\n[Site \"?\"]\n[Date \"1965.??.??\"]\n[Round \"?\"]\n"
                          "[White \"Estrin, Y.\"]\n[Black \"Berliner, H.\"]\n[Result \"0-1\"]\n[ECO \"C57\"]\n"
                          "[PlyCount \"84\"]\n[EventDate \"1965.??.??\"]\n\n1.e4 e5 2.Nf3 Nc6 ",
                          0),
              0u)
        << saved;
    EXPECT_NE(saved.find(" b3 0-1\n"), std::string::npos) << saved;
}

namespace {

// The games of a PGN text: for each, its tag lines in sorted order (a save
// may write them in another order) and the word that ends its movetext.
struct GameTags {
    std::vector<std::string> tags;
    std::string ending;
};
std::vector<GameTags> games_of(const std::string& text) {
    std::vector<GameTags> games;
    std::istringstream lines(text);
    GameTags game;
    bool in_moves = false;
    const std::regex result(R"((^|\s)(1-0|0-1|1/2-1/2|\*)(\s|$))");
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!in_moves && line.rfind("[", 0) == 0) {
            game.tags.push_back(line);
            continue;
        }
        if (line.empty() && !in_moves) continue;
        in_moves = true;
        std::smatch m;
        if (std::regex_search(line, m, result)) {
            game.ending = m[2].str();
            std::sort(game.tags.begin(), game.tags.end());
            games.push_back(game);
            game = GameTags{};
            in_moves = false;
        }
    }
    return games;
}

}  // namespace

// Every game of the fixture, loaded and saved again, keeps its result (tag
// and movetext) and every tag it had; the one set up from a FEN says so
// with SetUp.
TEST(Files, ReSavedGamesKeepTheirResultsAndTags) {
    std::string input = "open " + fixtures + "/games.pgn\n";
    for (int g = 1; g <= 200; g++) input += "load " + std::to_string(g) + "\nsave saved.pgn\n";
    auto r = run_engine(input + "exit\n");
    ASSERT_EQ(r.status, 0);
    const std::vector<GameTags> original = games_of(read_text_file(fixtures + "/games.pgn"));
    const std::vector<GameTags> saved = games_of(read_file_in_last_dir("saved.pgn"));
    ASSERT_EQ(original.size(), 200u);
    ASSERT_EQ(saved.size(), 200u);
    int set_up = 0;
    for (size_t g = 0; g < 200; g++) {
        EXPECT_EQ(saved[g].tags, original[g].tags) << "game " << g + 1;
        EXPECT_EQ(saved[g].ending, original[g].ending) << "game " << g + 1;
        for (const std::string& tag : saved[g].tags) set_up += tag.rfind("[FEN ", 0) == 0;
    }
    EXPECT_EQ(set_up, 1);
}

// A game that was not loaded, or has moved on from the loaded one, gives
// the tags nobody knows in the standard's forms and the board's result; a
// game set up from a position carries SetUp with its FEN.
TEST(Files, SavedTagsTakeTheStandardFormsForWhatIsUnknown) {
    auto r = run_engine("force\ne4\nsave a.pgn\nsetboard 8/8/8/8/8/5k2/7q/5K2 b - - 0 50\nQh1\nsave b.pgn\n"
                        "open " + fixtures + "/games.pgn\nload 1\nundo\nsave c.pgn\n");
    EXPECT_EQ(read_file_in_last_dir("a.pgn"),
              "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
              "[Black \"?\"]\n[Result \"*\"]\n\n1.e4 *\n\n");
    const std::string b = read_file_in_last_dir("b.pgn");
    EXPECT_NE(b.find("[Result \"0-1\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/5k2/7q/5K2 b - - 0 50\"]\n\n50...Qh1# 0-1 {Black mates}\n"),
              std::string::npos)
        << b;
    // Taken back a move, the game is no longer the one its file scored.
    const std::string c = read_file_in_last_dir("c.pgn");
    EXPECT_NE(c.find("[Result \"*\"]\n\n1.e4 e5 "), std::string::npos) << c;
    EXPECT_NE(c.find("42.Rxa7 *\n"), std::string::npos) << c;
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

namespace {

// Black's replies to 1.e4 in the fixture games, as the book lists them.
const std::string replies_to_e4 = "c6: games=5 winp=20.0%\nd6: games=2 winp=50.0%\ne6: games=9 winp=33.3%\n"
                                  "c5: games=9 winp=11.1%\nd5: games=3 winp=66.7%\ne5: games=120 winp=40.4%\n"
                                  "Nf6: games=2 winp=50.0%\n";

}  // namespace

TEST(Files, BookBuiltFromGamesIsTheSameFileEverywhere) {
    // start.book was built by this command on another machine: the same
    // games give the same bytes, the keys included.
    auto r = run_engine("bookc " + fixtures + "/games.pgn built.book 2 2 -1\nnew\nbookp\nforce\ne4\nbookp\nexit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "200 games loaded.\nAllocating book buffer of 400 positions...\n"
                       "Dumping positions to book... 15 positions written.\n"))
        << r.out;
    EXPECT_EQ(read_file_in_last_dir("built.book"), read_text_file(fixtures + "/start.book"));
    // The book just built is the active one.
    EXPECT_TRUE(has(r, "(yarvo)1. c4: games=3 winp=100.0%\nd4: games=37 winp=37.8%\n"
                       "e4: games=152 winp=62.2%\nNf3: games=4 winp=50.0%\n"))
        << r.out;
    EXPECT_TRUE(has(r, "(yarvo)1... " + replies_to_e4)) << r.out;
}

// The book build, the fit's data helper and the tuner replay every game of a
// file on the board: the game in progress is there again when they end, its moves
// and the side to move kept, and play goes on from it.
TEST(Files, ToolsThatReplayGamesGiveTheGameBack) {
    const auto diagrams = [](const std::string& out) {
        std::vector<std::string> found;
        const std::regex diagram(R"(\+-{17}\+[^\n]*\n[^+]*\+-{17}\+[^\n]*\n)");
        for (std::sregex_iterator i(out.begin(), out.end(), diagram), end; i != end; ++i) found.push_back(i->str());
        return found;
    };
    for (const std::string& tool : {"bookc " + fixtures + "/games.pgn built.book 2 10 -1",
                                   "fitdata " + fixtures + "/games.pgn pos.txt",
                                   // The line after it ends the tuner after a pass, and then runs.
                                   "tune " + fixtures + "/decided.pgn"}) {
        auto r = run_engine("force\ne4\ne5\nNf3\ndisplay\n" + tool + "\ndisplay\nNc6\nexit\n");
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> seen = diagrams(r.out);
        ASSERT_EQ(seen.size(), 2u) << tool << "\n" << r.out;
        EXPECT_EQ(seen[1], seen[0]) << tool;
        EXPECT_TRUE(has(r, "(yarvo)2... (yarvo)3. ")) << tool << "\n" << r.out;   // Nc6 made, White to move
        EXPECT_FALSE(has(r, "Illegal move")) << tool << "\n" << r.out;
    }
}

// What the tools give back is the whole game: the side the engine plays
// (it answers the next move as before) and the loaded game's tags.
TEST(Files, ToolsThatReplayGamesGiveTheEnginesSideAndTheTagsBack) {
    for (const std::string& tool : {"bookc " + fixtures + "/games.pgn built.book 2 10 -1",
                                   "fitdata " + fixtures + "/decided.pgn pos.txt",
                                   "tune " + fixtures + "/decided.pgn"}) {
        auto played = run_engine("sd 2\n" + tool + "\ne4\n");
        EXPECT_TRUE(std::regex_search(played.out, std::regex(R"(\(yarvo\)1\.\.\. [a-hKQRBN]\S*\n)")))
            << tool << "\n" << played.out;
        auto saved = run_engine("open " + fixtures + "/games.pgn\nload 1\n" + tool + "\nsave s.pgn\n");
        const std::string text = read_file_in_last_dir("s.pgn");
        EXPECT_EQ(text.rfind("[Event \"corr\"]\n", 0), 0u) << tool << "\n" << text;
        EXPECT_NE(text.find("[Result \"0-1\"]\n"), std::string::npos) << tool << "\n" << text;
    }
}

// The test suites search and evaluate positions of their own: the game in
// progress comes back, with the side the engine plays, and the input they
// held back is read again (an analysis after a suite still hears its exit).
TEST(Files, TestSuitesGiveTheGameBack) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"one.epd", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"mate\";\n"},
        {"mated.epd", "4k3/8/8/8/8/8/4P3/4K3 w - - id \"pawn\";\n3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - id \"mated\";\n"},
    };
    for (const std::string tool : {"test one.epd 1", "testeval mated.epd"}) {
        auto r = run_engine("force\ne4\ne5\neval\n" + tool + "\neval\ndisplay\nanalyze\nexit\n", "", files, 120);
        EXPECT_EQ(r.status, 0) << tool << "\n" << r.out;
        std::smatch m;
        const std::regex evals(R"(\(yarvo\)2\. ([-+]\d+\.\d\d)\n[\s\S]*\n\(yarvo\)2\. ([-+]\d+\.\d\d)\n)");
        ASSERT_TRUE(std::regex_search(r.out, m, evals)) << tool << "\n" << r.out;
        EXPECT_EQ(m[1].str(), m[2].str()) << tool << "\n" << r.out;
        EXPECT_TRUE(has(r, "5 | .   .   p   .   |\n4 |   .   . P .   . |\n")) << tool << "\n" << r.out;
        // A decided record announces its result as it is read, and no more.
        EXPECT_LE(count_of(r.out, "1-0 {White mates}"), 1) << tool << "\n" << r.out;
    }
    auto played = run_engine("sd 2\ntest one.epd 1\ne4\n", "", files);
    EXPECT_TRUE(std::regex_search(played.out, std::regex(R"(\(yarvo\)1\.\.\. [a-hKQRBN]\S*\n)"))) << played.out;
}

// bench too gives the game back, when it ends and when a line stops it.
TEST(Files, BenchGivesTheGameBack) {
    Session s({}, true);
    ASSERT_TRUE(s.wait_for("(yarvo)1. "));
    s.send("force\ne4\ne5\neval\n");
    const std::string before = s.expect(R"(\(yarvo\)2\. [-+]\d+\.\d\d$)");
    ASSERT_NE(before, "") << s.transcript();
    s.send("bench");
    ASSERT_TRUE(s.wait_for("Running benchmark.", 120)) << s.transcript();
    // A line that may not run while the engine searches stops the benchmark.
    s.send("bookp");
    ASSERT_TRUE(s.wait_for("Nodes per second=", 300)) << s.transcript();
    s.send("eval");
    const std::string after = s.expect(R"(\(yarvo\)2\. [-+]\d+\.\d\d$)", 120);
    ASSERT_NE(after, "") << s.transcript();
    EXPECT_EQ(after.substr(after.rfind(' ') + 1), before.substr(before.rfind(' ') + 1)) << s.transcript();
    s.send("exit");
    EXPECT_EQ(s.wait_exit(120), 0);
}

TEST(Files, BookLoadAndProbe) {
    auto r = run_engine("bookl missing.book\nbookp\nbookl " + fixtures + "/start.book\nbookp\nforce\nd4\nd5\nbookp\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "Trying opening book missing.book... missing.book: file not found.\n(yarvo)1. (yarvo)1. "))
        << r.out;
    EXPECT_TRUE(has(r, "start.book... successful.\n(yarvo)1. c4: games=3 winp=100.0%\n")) << r.out;
    // Beyond the book's two plies: nothing.
    EXPECT_TRUE(has(r, "(yarvo)2. (yarvo)2. ")) << r.out;
}

TEST(Files, EngineTakesItsFirstMovesFromTheBook) {
    auto r = run_engine("mp 1\nsd 2\nbookl " + fixtures + "/start.book\ne4\nexit\n");
    EXPECT_EQ(r.status, 0);
    const size_t listed = r.out.find(replies_to_e4);
    ASSERT_NE(listed, std::string::npos) << r.out;
    // No search before the book move, which is one of those listed.
    EXPECT_EQ(r.out.find("Depth"), std::string::npos) << r.out;
    std::smatch move;
    const std::string after = r.out.substr(listed + replies_to_e4.size());
    ASSERT_TRUE(std::regex_search(after, move, std::regex(R"(^\(yarvo\)1\.\.\. (\S+)\n)"))) << after;
    EXPECT_NE(replies_to_e4.find(move[1].str() + ": games="), std::string::npos) << move[1];
}

TEST(Files, TestSuiteReportAndScore) {
    const std::string only = "8/8/8/8/8/5k2/7q/5K2 w - -";   // Ke1 is the one legal move
    const std::string suite = only + " bm Ke1; id \"only move\";\n"
                              "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - bm Qd1+; id \"BK.01\";\n" +
                              only + " am Ke1; id \"avoid\";\n" +
                              // Each record has its own type: after an am record a bm record is a bm.
                              only + " bm Ke1; id \"after\";\n";
    auto r = run_engine("mp 1\ntest suite.epd 3000\ndisplay\n", "", {{"suite.epd", suite}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "-------------------------------------------\nid=only move bm=Ke1 fen=" + only + " \n")) << r.out;
    EXPECT_TRUE(has(r, "-------------------------------------------\nid=BK.01 bm=Qd1+ fen=1k1r4/pp1b1R2/3q2pp/"
                       "4p3/2B5/4Q3/PPP2B2/2K5 b - - \n"))
        << r.out;
    EXPECT_TRUE(has(r, "id=avoid am=Ke1 fen=")) << r.out;
    EXPECT_TRUE(has(r, "id=after bm=Ke1 fen=")) << r.out;
    EXPECT_EQ(count_of(r.out, "search: nodes="), 4);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(score=3/4 75\.0%\navg\.depth=\d+\.\d avg\.time=\d+\.\d{3} )"
                                                    R"(avg\.time\^2=\d+\.\d\d\n)")))
        << r.out;
    // The engine is idle again: display runs and no search follows.
    EXPECT_TRUE(has(r, "avg.time^2=")) << r.out;
    EXPECT_EQ(count_of(r.out, "Depth          Time"), 4);
}

TEST(Files, TestSuiteWithBadRecords) {
    const std::string only = "8/8/8/8/8/5k2/7q/5K2 w - -";
    const std::string suite = "short line here\n" + only + " bm Kg1 Ke1; id \"illegal\";\n" + only +
                              " bm Ke1 id \"open\";\n" + only + " id \"none\";\n" + only + " bm Ke1; id \"never\";\n";
    auto r = run_engine("mp 1\ntest missing.epd 100\ntest suite.epd 3000\n", "", {{"suite.epd", suite}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "missing.epd: No such file or directory\n")) << r.out;
    EXPECT_TRUE(has(r, "Bad epd record at position 1: short line here\n")) << r.out;
    EXPECT_TRUE(has(r, "Illegal solution at position 2: Kg1\n")) << r.out;
    EXPECT_TRUE(has(r, "id=illegal bm=Ke1 fen=")) << r.out;
    // Without its ";" the move list takes the id operation for moves.
    EXPECT_TRUE(has(r, "Illegal solution at position 3: id\nIllegal solution at position 3: open\n")) << r.out;
    EXPECT_TRUE(has(r, "id= bm=Ke1 fen=")) << r.out;
    EXPECT_TRUE(has(r, "No solutions given at position 4\nscore=2/4 50.0%\n")) << r.out;
    EXPECT_FALSE(has(r, "never")) << r.out;
}

TEST(Files, EvaluationIsSymmetricOnRealGamePositions) {
    auto r = run_engine("testeval " + fixtures + "/positions.epd\ntesteval missing.epd\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "score=302/302 100.0%\n")) << r.out;
    EXPECT_FALSE(has(r, "failed")) << r.out;
    EXPECT_TRUE(has(r, "missing.epd: No such file or directory\n")) << r.out;
}

TEST(Files, FlipMirrorsTheBoard) {
    auto r = run_engine("force\ne4\nflip\ndisplay\nflip\ndisplay\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "(yarvo)1... (yarvo)1.   +-----------------+\n"
                       "8 | r n b q k b n r |\n"
                       "7 | p p p p . p p p |\n"
                       "6 |   .   .   .   . |\n"
                       "5 | .   .   p   .   |\n"
                       "4 |   .   .   .   . |\n"
                       "3 | .   .   .   .   |\n"
                       "2 | P P P P P P P P |\n"
                       "1 | R N B Q K B N R |\n"
                       "  +-----------------+ <-\n"))
        << r.out;
    EXPECT_TRUE(has(r, "4 |   .   . P .   . |\n")) << r.out;
}

namespace {

// The weights a tuning run printed: row number to its values.
std::map<int, std::vector<int>> printed_weights(const std::string& out) {
    std::map<int, std::vector<int>> rows;
    const std::regex line(R"((?:^|\n)(?:\(yarvo\)\d+\.(?:\.\.)? )?evalparam (\d+) ([-\d ]+)(?=\n))");
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i) {
        std::istringstream values((*i)[2].str());
        std::vector<int>& row = rows[std::stoi((*i)[1])];
        for (int v; values >> v;) row.push_back(v);
    }
    return rows;
}

// The elements each pass of the tuner changed, with their values before.
struct Change {
    int row, x, y, old;
};
std::vector<std::vector<Change>> changes_by_pass(const std::string& out) {
    std::vector<std::vector<Change>> passes;
    const std::regex line(R"(Modifying (\d+)\[(\d+)\]\[(\d+)\] by \d\.\d{3}: (-?\d+) to -?\d+\n)");
    for (size_t start = 0, end; (end = out.find("Score delta=", start)) != std::string::npos; start = end + 1) {
        const std::string pass = out.substr(start, end - start);
        std::vector<Change>& changes = passes.emplace_back();
        for (std::sregex_iterator i(pass.begin(), pass.end(), line), last; i != last; ++i)
            changes.push_back({std::stoi((*i)[1]), std::stoi((*i)[2]), std::stoi((*i)[3]), std::stoi((*i)[4])});
    }
    return passes;
}

// Where element (x, y) of a row sits in its printed values: the matrices are
// the piece-square tables (64 columns), the two mobility tables (32) and
// the king shelter (41).
size_t element_index(int row, int x, int y) {
    const int columns = row == 1 ? 64 : row == 11 || row == 12 ? 32 : row == 13 ? 41 : row == 25 ? 3
                      : row == 27 ? 4 : 0;
    return size_t(columns ? x * columns + y : x);
}

}  // namespace

TEST(Tune, RunEndsOnExitAndItsWeightsReadBack) {
    const std::string decided = fixtures + "/decided.pgn";
    auto first = run_engine("mp 1\ntune " + decided + "\nexit\nhelp\n");
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(has(first, "3 games loaded.\n")) << first.out;
    EXPECT_GE(count_of(first.out, "Score delta="), 1);
    auto weights = printed_weights(first.out);
    ASSERT_EQ(weights.size(), size_t(EVAL_ROWS)) << first.out;
    EXPECT_EQ(weights.begin()->first, 0);
    EXPECT_EQ(weights.rbegin()->first, EVAL_ROWS - 1);
    EXPECT_EQ(weights[1].size(), 384u);   // white's piece-square tables
    EXPECT_EQ(weights[3].size(), 1u);
    // Back in the console: the help lists its commands again.
    EXPECT_TRUE(has(first, "bench         benchmark chess search speed\n")) << first.out;

    // The printed lines, read as commands, are the weights the next run
    // starts from: its first changes start from their values, and what it
    // prints differs only where it changed something.
    std::ostringstream ini;
    for (const auto& [row, values] : weights) {
        ini << "evalparam " << row;
        for (int v : values) ini << ' ' << v;
        ini << '\n';
    }
    auto second = run_engine("mp 1\ntune " + decided + "\nexit\n", ini.str());
    EXPECT_EQ(second.status, 0);
    EXPECT_FALSE(has(second, "Invalid parameter")) << second.out;
    auto again = printed_weights(second.out);
    ASSERT_EQ(again.size(), size_t(EVAL_ROWS)) << second.out;
    auto passes = changes_by_pass(second.out);
    ASSERT_FALSE(passes.empty()) << second.out;
    const std::vector<Change>& changes = passes[0];
    EXPECT_GE(changes.size(), 3u) << second.out;
    for (const Change& c : changes) {
        EXPECT_EQ(weights[c.row][element_index(c.row, c.x, c.y)], c.old) << c.row << "[" << c.x << "][" << c.y << "]";
        again[c.row][element_index(c.row, c.x, c.y)] = weights[c.row][element_index(c.row, c.x, c.y)];
    }
    EXPECT_EQ(again, weights);
}

TEST(Tune, DatabasesWithNothingToMeasure) {
    // Drawn games and games of 20 plies or fewer give nothing to measure.
    const std::string drawn = "[Result \"1/2-1/2\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 "
                              "6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 11. c4 c6 1/2-1/2\n";
    const std::string short_win = "[Result \"1-0\"]\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
    auto r = run_engine("mp 1\ntune\ntune missing.pgn\ntune none.pgn\ntune drawn.pgn\nexit\ntune short.pgn\nexit\n"
                        "force\nnew\ndisplay\n",
                        "", {{"none.pgn", "[Event \"x\"]\n"}, {"drawn.pgn", drawn}, {"short.pgn", short_win}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "Usage: tune file_name\n")) << r.out;
    EXPECT_TRUE(has(r, "missing.pgn: file not found.\n")) << r.out;
    EXPECT_TRUE(has(r, "0 games loaded.\nnone.pgn: no games found.\n")) << r.out;
    EXPECT_GE(count_of(r.out, "Score delta=0 best=0\n"), 2) << r.out;
    EXPECT_EQ(count_of(r.out, "evalparam 24 "), 2) << r.out;
    // The engine is idle again: a new game starts and is shown.
    EXPECT_TRUE(has(r, "1 | R N B Q K B N R |\n")) << r.out;
}

// Drawn games measure nothing: the first pass is kept and every later one
// is rejected, so each of them starts again from the first pass's weights,
// the ones printed at the end. (The tuner goes on pass after pass until a
// line comes; here its exit comes after twenty passes or more.)
TEST(Tune, EveryPassStartsFromTheBestWeights) {
    const std::string drawn = "[Result \"1/2-1/2\"]\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1/2-1/2\n";
    Session s({{"drawn.pgn", drawn}});
    s.send("mp 1\ntune drawn.pgn");
    for (int pass = 0; pass < 20; pass++) ASSERT_TRUE(s.wait_for("Score delta=")) << s.out;
    s.send("exit");
    ASSERT_TRUE(s.wait_for("evalparam " + std::to_string(EVAL_ROWS - 1) + " ")) << s.out;
    s.close_input();
    ::Run r;
    r.status = s.wait_exit();
    r.out = s.out;
    EXPECT_EQ(r.status, 0);
    auto best = printed_weights(r.out);
    ASSERT_EQ(best.size(), size_t(EVAL_ROWS)) << r.out;
    auto passes = changes_by_pass(r.out);
    ASSERT_GE(passes.size(), 20u) << r.out;
    for (size_t pass = 1; pass < passes.size(); pass++) {
        for (size_t i = 0; i < passes[pass].size(); i++) {
            const Change& c = passes[pass][i];
            bool named_before = false;   // then it starts from this pass's own change
            for (size_t j = 0; j < i; j++)
                named_before |= passes[pass][j].row == c.row && passes[pass][j].x == c.x && passes[pass][j].y == c.y;
            if (named_before) continue;
            EXPECT_EQ(c.old, best[c.row][element_index(c.row, c.x, c.y)])
                << "pass " << pass + 1 << ": " << c.row << "[" << c.x << "][" << c.y << "]";
        }
    }
}

TEST(Files, XboardGameTakesBookMovesWithTheBookLine) {
    auto r = run_engine("xboard\nprotover 2\nnew\ne4\n", "mp 1\nbookl " + fixtures + "/start.book\n");
    EXPECT_EQ(r.status, 0);
    const std::string line = "0 0 0 0 (c6=5 d6=2 e6=9 c5=9 d5=3 e5=120 Nf6=2)\n";
    const size_t listed = r.out.find(line);
    ASSERT_NE(listed, std::string::npos) << r.out;
    std::smatch move;
    const std::string after = r.out.substr(listed + line.size());
    ASSERT_TRUE(std::regex_search(after, move, std::regex(R"(^move (\S+)\n)"))) << after;
    // The move played is one the book line listed.
    EXPECT_TRUE(std::regex_search(line, std::regex("[( ]" + move[1].str() + "=\\d"))) << move[1];
}
