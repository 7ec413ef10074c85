// The console's commands: the diagram, perft, divide and perf, the self-check, the
// game history, settings, position set-up from text and files, command files,
// hash sizes, and bad input of every kind, after which the engine goes on.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "session.h"

namespace {

bool has(const ::Run& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

const std::string start_diagram =
    "  +-----------------+\n"
    "8 | r n b q k b n r |\n"
    "7 | p p p p p p p p |\n"
    "6 |   .   .   .   . |\n"
    "5 | .   .   .   .   |\n"
    "4 |   .   .   .   . |\n"
    "3 | .   .   .   .   |\n"
    "2 | P P P P P P P P |\n"
    "1 | R N B Q K B N R |\n"
    "  +-----------------+ <-\n"
    "    a b c d e f g h\n";

}  // namespace

TEST(Commands, DisplayShowsTheDiagram) {
    auto r = run_engine("display\nforce\ne4\ndisplay\n");
    EXPECT_TRUE(has(r, "(yarvo)1. " + start_diagram)) << r.out;
    EXPECT_TRUE(has(r, "(yarvo)1... "
                       "  +-----------------+ <-\n"
                       "8 | r n b q k b n r |\n"))
        << r.out;
    EXPECT_TRUE(has(r, "4 |   .   . P .   . |\n"));
}

TEST(Commands, PerftAndDivide) {
    auto r = run_engine("perft 3\ndivide 2\ndivide 1\nperft\nperft 0\ndivide 64\ndivide 1 2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\(yarvo\)1\. moves=8902 time=\d+\.\d{3}\n)"))) << r.out;
    EXPECT_TRUE(has(r, "(yarvo)1.    a3=20\n   b3=20\n")) << r.out;
    EXPECT_TRUE(has(r, "  Nh3=20\nmoves=400 time="));
    // At depth 1 each root move counts once.
    EXPECT_TRUE(has(r, "  Nh3=1\nmoves=20 time="));
    EXPECT_TRUE(has(r, "Usage: perft depth\n"));
    EXPECT_TRUE(has(r, "Usage: divide depth\n"));
    EXPECT_EQ(count_of(r.out, "Depth must be between 1 and 63.\n"), 2);
}

// perf counts the moves of repeated generation; a rate in millions of moves
// a second is given only when the run lasted long enough to time.
TEST(Commands, PerfGivesARateOnlyWhenItCanBeTimed) {
    struct PerfCase {
        const char* command;
        const char* moves;
        bool rate;   // the run surely takes a millisecond or more
    };
    const PerfCase cases[] = {
        {"perf 0", "moves=0", false},
        {"perf 1", "moves=20", false},
        {"perf 100000", "moves=2000000", true},
    };
    const std::regex line(R"(moves=\d+( rate=\d+\.\d\d| \(under a millisecond: no rate\))\n)");
    for (const PerfCase& c : cases) {
        auto r = run_engine(std::string(c.command) + "\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, line)) << r.out;
        EXPECT_EQ(m.str(0).rfind(std::string(c.moves) + " ", 0), 0u) << m.str(0);
        if (c.rate) {
            EXPECT_NE(m.str(0).find(" rate="), std::string::npos) << m.str(0);
        }
    }
    EXPECT_TRUE(has(run_engine("perf\n"), "Usage: perf iterations\n"));
}

// From a script or a pipe the console's tools (perft, divide, test,
// testeval, tune) run to their end and print their result; the lines after
// them wait and then run in order, and the end of input ends the program
// only after the result. Each script is fed through a pipe all at once.
TEST(Commands, ToolsInAScriptRunToTheEndAndNoLineIsLost) {
    const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::string endgame = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
    // The evaluation of the second position, as a run of its own gives it.
    auto alone = run_engine("setboard " + endgame + "\neval\n");
    std::smatch value;
    ASSERT_TRUE(std::regex_search(alone.out, value, std::regex(R"(\(yarvo\)1\. ([-+][0-9]+\.[0-9]{2})\n)")))
        << alone.out;
    const std::string suite = "4k3/8/8/8/8/8/3Q4/4K3 w - - bm Qd7+; id \"a\";\n"
                              "4k3/8/8/8/8/8/3R4/4K3 w - - bm Rd7; id \"b\";\n"
                              "6k1/5ppp/8/8/8/8/8/4R1K1 w - - bm Re8#; id \"c\";\n";
    const std::string decided = std::string(YARVO_TEST_DATA) + "/decided.pgn";
    const std::string kings = "setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1\nmoves\n";
    struct Script {
        std::string lines;
        std::vector<std::string> expected;   // in this order
    };
    const Script scripts[] = {
        {"setboard " + kiwipete + "\nperft 4\nsetboard " + endgame + "\nperft 4\neval\nexit\n",
         {"moves=4085603 ", "moves=43238 ", "(yarvo)1. " + value[1].str() + "\n"}},
        {"perft 5\n", {"moves=4865609 "}},
        {"divide 5\nmoves\n", {"  Nh3=", "moves=4865609 ", "20 moves: "}},
        {"test three.epd 100\n" + kings, {"id=a ", "id=b ", "id=c ", "/3 ", "5 moves: "}},
        {"testeval three.epd\n" + kings, {"score=3/3 ", "5 moves: "}},
        // The tuner runs until a line comes: it reads one after a whole
        // pass; its own exit ends the run, any other line ends it and runs.
        {"mp 1\ntune " + decided + "\n", {"Score delta=", "evalparam 24 "}},
        {"mp 1\ntune " + decided + "\n" + kings, {"Score delta=", "evalparam 24 ", "5 moves: "}},
    };
    for (const Script& script : scripts) {
        Session s({{"three.epd", suite}});
        s.send(script.lines);
        s.close_input();
        EXPECT_EQ(s.wait_exit(300), 0) << script.lines << s.out;
        size_t at = 0;
        for (const std::string& text : script.expected) {
            at = s.out.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << " missing or out of order after:\n" << script.lines << s.out;
        }
        EXPECT_EQ(s.out.find("Count stopped"), std::string::npos) << s.out;
        EXPECT_EQ(s.out.find("Illegal move"), std::string::npos) << s.out;
    }
}

TEST(Commands, VerifyIsSilentOnASoundBoard) {
    auto r = run_engine("force\ne4\nd5\nexd5\nverify\nundo\nverify\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "YARVO Version 1.4.6031 RX\n\n(yarvo)1. (yarvo)1. (yarvo)1... (yarvo)2. "
                     "(yarvo)2... (yarvo)2... (yarvo)2. (yarvo)2. ");
}

TEST(Commands, HistoryFromEitherSide) {
    auto r = run_engine("force\ne4\ne5\nNf3\nhistory\n"
                       "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
                       "e5\nNf3\nNc6\nhistory\n");
    EXPECT_TRUE(has(r, "(yarvo)2... 1. e4\te5\n2. Nf3\n")) << r.out;
    EXPECT_TRUE(has(r, "1. ...\te5\n2. Nf3\tNc6\n")) << r.out;
}

TEST(Commands, OutputMinimum) {
    auto r = run_engine("omin -1\nomin 5\nomin\nomin 1 2\n");
    EXPECT_TRUE(has(r, "Node count must be >= 0.\n"));
    EXPECT_TRUE(has(r, "Output minimum set at 5 nodes.\n"));
    EXPECT_EQ(count_of(r.out, "Usage: omin node_count\n"), 2);
}

TEST(Commands, SetfenReadsTheFenFieldsOfALine) {
    const std::string fens =
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
        "7k/8/8/8/8/8/8/K7 w - - bm Kb2; id \"two kings\";\n"
        "this is no position\n";
    auto r = run_engine("setfen fens.epd 2\ndisplay\nsetfen fens.epd 9\ndisplay\nsetfen fens.epd 0\n"
                       "setfen missing.epd 1\nsetfen fens.epd\nsetfen fens.epd 3\ndisplay\n"
                       "setfen fens.epd 1\nmoves\n",
                       "", {{"fens.epd", fens}});
    EXPECT_EQ(r.status, 0);
    // Line 2; line 9 and line 0 change nothing; a missing file is reported
    // on the error stream and the engine goes on.
    EXPECT_EQ(count_of(r.out, "8 |   .   .   .   k |\n"), 2) << r.out;
    EXPECT_TRUE(has(r, "Usage: setfen fen_file position_number\n"));
    // A line that is no position sets up the start position with a message.
    EXPECT_TRUE(has(r, "FEN parse error: ")) << r.out;
    EXPECT_TRUE(has(r, start_diagram));
    EXPECT_TRUE(has(r, "20 moves: a6 ")) << r.out;
}

TEST(Commands, SourceRunsAFileThenReturnsToTheUser) {
    auto r = run_engine("source cmds.txt\nmoves\nsource missing.txt\nmoves\nsource\n", "",
                       {{"cmds.txt", "force\nnotation coord\n# a comment\ne2e4\n"}});
    EXPECT_EQ(r.status, 0);
    // The file's lines are neither echoed nor prompted for; its move is made.
    EXPECT_EQ(count_of(r.out, "(yarvo)1... 20 moves: a7a6 "), 2) << r.out;
    EXPECT_EQ(r.out.find("notation"), std::string::npos);
    EXPECT_TRUE(has(r, "Usage: source source_file\n"));
}

TEST(Commands, SourceFileThatSourcesAnother) {
    auto r = run_engine("moves\n", "source second.txt\ne4\n",
                       {{"second.txt", "force\nnotation lsan\n"}});
    // The first file is given up: its e4 is never played.
    EXPECT_TRUE(has(r, "(yarvo)1. 20 moves: a2-a3 ")) << r.out;
}

TEST(Commands, SetboardForceUndoGo) {
    auto r = run_engine("undo\nforce\ne4\nundo\ndisplay\nsetboard 8/8 w\nsetboard a b c d e f g\n"
                       "setboard 4k3/8/8/8/8/8/8/4K2R w K\nmoves\nsetboard " +
                       std::string(300, '8') + " w\ndisplay\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "No move to undo.\n"), 1) << r.out;
    EXPECT_TRUE(has(r, "(yarvo)1. " + start_diagram)) << r.out;
    EXPECT_EQ(count_of(r.out, "Usage: setboard board_position side_to_move [castle_status [ep_square "
                              "[fifty_move_count [move_count]]]]\n"),
              1)
        << r.out;
    // Three tokens are enough: the other fields take their defaults.
    EXPECT_TRUE(has(r, " O-O \n")) << r.out;
    EXPECT_TRUE(has(r, "Position text longer than 255 characters; position unchanged.\n")) << r.out;
    EXPECT_TRUE(has(r, "1 | .   .   K   . R |\n")) << r.out;
}

TEST(Commands, SetboardWithGarbageGivesTheStartPosition) {
    auto r = run_engine("force\ne4\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x\ndisplay\n"
                        "setboard 8/8/8/8/8/8/8/8/8 w\nsetboard \xe9\xff\x80 \x81\nmoves\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "FEN parse error: bad side to move char 'x'\n")) << r.out;
    EXPECT_TRUE(has(r, "FEN parse error: square off board\n")) << r.out;
    EXPECT_TRUE(has(r, start_diagram));
    EXPECT_TRUE(has(r, "20 moves: a3 ")) << r.out;
}

TEST(Commands, GoMakesTheEnginePlayAndSdBoundsTheDepth) {
    auto r = run_engine("sd 0\nsd 64\nsd\nforce\nsd 1\nnopost\ngo\ndisplay\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "tellusererror Depth must be between 1 and 63.\n"), 2);
    EXPECT_TRUE(has(r, "Usage: sd depth\n"));
    // The engine's move follows the white prompt; then it is black's turn.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\(yarvo\)1\. (\(yarvo\)1\. )?[a-hN][a-h1-8x]+\n\(yarvo\)1\.\.\. )")))
        << r.out;
}

TEST(Commands, HashSizes) {
    auto r = run_engine("hash trans 1M\nhash pawn 1K\nhash eval 48K\nhash qsearch 64K\nhash foo 1M\n"
                       "hash trans 10\nhash pawn -5M\nhash trans\nnew\nhashprobe\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r, "trans hash size set to 1M\n"));
    EXPECT_TRUE(has(r, "pawn hash size set to 1K\n"));
    EXPECT_TRUE(has(r, "eval hash size set to 48K\n"));
    EXPECT_TRUE(has(r, "qsearch hash size set to 64K\n"));
    EXPECT_TRUE(has(r, "Invalid table type. Valid parameters are \"trans\", \"qsearch\", \"eval\", and \"pawn\".\n"));
    EXPECT_TRUE(has(r, "Hash size too small: 10\n"));
    EXPECT_TRUE(has(r, "Hash size too small: -5M\n"));
    EXPECT_TRUE(has(r, "Usage: hash table_type size\n"));
    EXPECT_TRUE(has(r, "Hash miss.\n")) << r.out;
}

TEST(Commands, EvalAndEvalparam) {
    auto r = run_engine("eval\nevalparam 2\nevalparam " + std::to_string(EVAL_ROWS) + " 1\nevalparam -1 1\nevalparam 2 1 2 3\n"
                       "evalparam 3 -25\neval\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\(yarvo\)1\. [+-]\d+\.\d\d\n)"))) << r.out;
    EXPECT_TRUE(has(r, "Usage: evalparam param_number value(s)...\n"));
    EXPECT_EQ(count_of(r.out, "Invalid parameter number.\n"), 2);
    EXPECT_TRUE(has(r, "Invalid parameter count.\n"));
}

TEST(Commands, SortListsEveryMoveWithItsScore) {
    auto r = run_engine("force\nsort\n");
    std::regex row(R"( *[a-hNBRQKO][a-h1-8x=+#NBRQ-]*: +-?\d+\n)");
    auto begin = std::sregex_iterator(r.out.begin(), r.out.end(), row);
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 20) << r.out;
}

// Analysis mode takes the commands that make sense while it runs: the
// diagram, the evaluation and the legal moves answer at once, a table size
// and the number of processors take effect as the analysis goes on; every
// other command of the mode it was entered from says that it cannot run
// there (xboard's in xboard's own form), and a line that is neither a
// command nor a move stays an error.
TEST(Commands, AnalysisModeTakesTheCommandsThatMakeSenseThere) {
    struct Case {
        const char* line;
        const char* reply;   // a whole line of the answer, behind the prompt when there is one
    };
    const Case console[] = {
        {"display", "    a b c d e f g h"},
        {"eval", R"([+-]?\d+\.\d\d)"},
        {"moves", R"(20 moves: a3 .*)"},
        {"hash trans 16M", "trans hash size set to 16M"},
        {"mp 2", R"(Killing process 3\(pid=\d+\)\.\.\.)"},
        {"sd 4", "sd cannot be used while analysing; exit leaves analysis mode."},
        {"perft 3", "perft cannot be used while analysing; exit leaves analysis mode."},
        {"frobnicate", "Error."},
    };
    const Case xboard[] = {
        {"moves", R"(20 moves: a3 .*)"},
        {"sd 4", R"(Error \(not legal in analysis mode\): sd)"},
        {"level 40 5 0", R"(Error \(not legal in analysis mode\): level)"},
    };
    const std::regex progress(R"((\(yarvo\.analyze\)\S+ )*\[? *\d+/ *\d+\]? +\d+\.\d\d\d .*)");
    Session e;
    ASSERT_GT(e.pid, 0);
    e.send("mp 4\nanalyze\n");
    ASSERT_TRUE(e.wait_for_line(progress)) << e.out;
    for (const Case& c : console) {
        e.send(std::string(c.line) + "\n");
        ASSERT_TRUE(e.wait_for_line(std::regex(std::string(R"((\(yarvo\.analyze\)\S+ )*)") + c.reply)))
            << c.line << "\n" << e.out;
    }
    // The analysis goes on.
    ASSERT_TRUE(e.wait_for_line(progress)) << e.out;
    e.send("exit\nxboard\nprotover 2\nanalyze\n");
    ASSERT_TRUE(e.wait_for("feature done=1\n")) << e.out;
    for (const Case& c : xboard) {
        e.send(std::string(c.line) + "\n");
        ASSERT_TRUE(e.wait_for_line(std::regex(c.reply))) << c.line << "\n" << e.out;
    }
    e.send("exit\nquit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}
