// The fit of the weights to game results: the data helper keeps the quiet
// positions of finished games only, and the fit moves the weights towards
// what a fixture's results say, printing evalparam lines that read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

bool has(const ::Run& r, const std::string& text) { return r.out.find(text) != std::string::npos; }


// Sixteen plies of knights going back and forth (the opening plies, which
// the helper skips), then captures, recaptures and checks.
const std::string quiet_pgn =
    "[Event \"quiet positions\"]\n[Result \"1-0\"]\n[SetUp \"1\"]\n"
    "[FEN \"r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 0 1\"]\n\n"
    "1. Ng1 Ng8 2. Nf3 Nf6 3. Ng1 Ng8 4. Nf3 Nf6 5. Ng1 Ng8 6. Nf3 Nf6 7. Ng1 Ng8\n"
    "8. Nf3 Nf6 9. Nxe5 Nxe5 10. d4 Ng6 11. Bc4 Nxe4 12. Bxf7+ Kxf7 13. Nxe4 d5\n"
    "14. Ng5+ Ke8 15. O-O 1-0\n\n"
    "[Event \"unfinished\"]\n[Result \"*\"]\n\n"
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3\n"
    "O-O 9. h3 Nb8 10. d4 Nbd7 *\n";

// Positions a pawn up that were drawn, and positions a queen up that were
// won: the best weights make a pawn worth next to nothing here, so the fit
// must bring the first scores towards 0 and keep the others decisive.
struct FitCase {
    const char* fen;
    const char* result;
    int pawn_up;
};
const FitCase fit_cases[] = {
    {"rnbqkbnr/ppppppp1/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "1/2-1/2", 1},
    {"rnbqkbnr/pppppp1p/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "1/2-1/2", 1},
    {"rnbqkbnr/1ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "1/2-1/2", 1},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQkq - 0 1", "1/2-1/2", 1},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPP1P/RNBQKBNR b KQkq - 0 1", "1/2-1/2", 1},
    {"rnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQkq - 0 1", "1/2-1/2", 1},
    {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "1-0", 0},
    {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "1-0", 0},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", "0-1", 0},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq - 0 1", "0-1", 0},
};

// The scores "eval" prints, in order, as centipawns.
std::vector<int> scores(const std::string& out) {
    std::vector<int> v;
    const std::regex score(R"(([+-]\d+)\.(\d\d)\n)");
    for (std::sregex_iterator i(out.begin(), out.end(), score), end; i != end; ++i) {
        const int whole = std::stoi((*i)[1]), cents = std::stoi((*i)[2]);
        v.push_back(whole * 100 + ((*i)[1].str()[0] == '-' ? -cents : cents));
    }
    return v;
}

std::string eval_each_case() {
    std::string s;
    for (const FitCase& c : fit_cases) s += std::string("setboard ") + c.fen + "\neval\n";
    return s;
}

}  // namespace

TEST(Fit, DataHelperKeepsTheQuietPositionsOfFinishedGames) {
    auto r = run_engine("mp 1\nfitdata\nfitdata games.pgn\nfitdata missing.pgn out.txt\n"
                        "fitdata games.pgn out.txt\nexit\n", "", {{"games.pgn", quiet_pgn}});
    EXPECT_TRUE(has(r, "Usage: fitdata pgn_file_name positions_file_name\n")) << r.out;
    EXPECT_TRUE(has(r, "missing.pgn: file not found.\n")) << r.out;
    // Thirteen positions after the opening plies; the unfinished game gives none.
    EXPECT_TRUE(has(r, "2 games: 8 of 13 positions kept.\n")) << r.out;
    const std::string kept = read_file_in_last_dir("out.txt");
    const char* const quiet[] = {
        "r1bqkb1r/pppp1ppp/5n2/4n3/4P3/2N5/PPPP1PPP/R1BQKB1R w KQkq - 0 10 1-0\n",   // 9... Nxe5
        "r1bq1b1r/pppp1kpp/6n1/8/3PN3/8/PPP2PPP/R1BQK2R b KQ - 0 13 1-0\n",           // 13. Nxe4
        "r1bqkb1r/ppp3pp/6n1/3p2N1/3P4/8/PPP2PPP/R1BQ1RK1 b - - 3 15 1-0\n",          // 15. O-O
    };
    for (const char* line : quiet) EXPECT_NE(kept.find(line), std::string::npos) << line << kept;
    const char* const not_quiet[] = {
        "r1bqkb1r/pppp1ppp/2n2n2/4N3/4P3/2N5/PPPP1PPP/R1BQKB1R b KQkq - 0 9",   // the knight can be taken back
        "r1bqkb1r/pppp1Bpp/6n1/8/3Pn3/2N5/PPP2PPP/R1BQK2R b KQkq - 0 12",       // in check
        "r1bq1b1r/pppp1kpp/6n1/8/3Pn3/2N5/PPP2PPP/R1BQK2R w KQ - 0 13",         // the knight on e4 hangs
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R",              // an opening ply
    };
    for (const char* fen : not_quiet) EXPECT_EQ(kept.find(fen), std::string::npos) << fen << kept;
    // The one game that gave positions ends them with a blank line.
    EXPECT_EQ(count_of(kept, "\n"), 9);
    EXPECT_EQ(count_of(kept, "\n\n"), 1);
    EXPECT_EQ(kept.substr(kept.size() - 2), "\n\n");
}

TEST(Fit, MovesTheWeightsTowardsTheResultsAndPrintsLinesThatReadBack) {
    std::string fixture;
    for (const FitCase& c : fit_cases) fixture += std::string(c.fen) + " " + c.result + "\n";
    auto r = run_engine("mp 1\n" + eval_each_case() + "fit positions.txt 3 2\n" + eval_each_case() + "exit\n", "",
                        {{"positions.txt", fixture}});
    EXPECT_EQ(r.status, 0);
    std::smatch m;
    const std::regex done(R"(Fit done: error (\d\.\d+) to (\d\.\d+), held-out)");
    ASSERT_TRUE(std::regex_search(r.out, m, done)) << r.out;
    EXPECT_LT(std::stod(m[2]), std::stod(m[1]) / 2) << r.out;
    EXPECT_TRUE(has(r, "Fit: 10 positions (0 held out)")) << r.out;
    EXPECT_EQ(count_of(r.out, "Fit pass "), 3) << r.out;

    const std::vector<int> v = scores(r.out);
    ASSERT_EQ(v.size(), 2 * std::size(fit_cases)) << r.out;
    for (size_t i = 0; i < std::size(fit_cases); i++) {
        const int before = v[i], after = v[i + std::size(fit_cases)];
        if (fit_cases[i].pawn_up) EXPECT_LT(std::abs(after), std::abs(before) / 2) << fit_cases[i].fen;
        else EXPECT_GE(std::abs(after), 900) << fit_cases[i].fen;
    }

    // The printed weights, read as commands by a fresh engine, give the
    // scores the fit left.
    std::string ini;
    const std::regex line(R"(evalparam \d+ [^\n]*\n)");
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), line), end; i != end; ++i) ini += i->str();
    EXPECT_EQ(count_of(ini, "evalparam "), EVAL_ROWS) << r.out;
    auto again = run_engine("mp 1\n" + eval_each_case() + "exit\n", ini);
    EXPECT_FALSE(has(again, "Invalid parameter")) << again.out;
    EXPECT_EQ(scores(again.out), std::vector<int>(v.begin() + std::size(fit_cases), v.end()));
}

// The king's endgame table is read by the king's square for either colour,
// so a fit that moved one rank's entry without its mirror would score a
// position and its colour-flipped twin differently. The fixture's kings
// stand on their own back ranks and white always wins: a table fitted per
// square would raise white's rank and lower black's.
TEST(Fit, KeepsTheKingTableMirroredForBothColours) {
    const std::string fixture =
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 1-0\n"
        "3k4/8/8/8/8/8/3P4/3K4 b - - 0 1 1-0\n"
        "6k1/8/8/8/8/8/6P1/6K1 w - - 0 1 1-0\n"
        "1k6/8/8/8/8/8/1P6/1K6 b - - 0 1 1-0\n";
    auto r = run_engine("mp 1\nfit positions.txt 2 1\nexit\n",
                        "", {{"positions.txt", fixture}});
    std::smatch m;
    const std::string out = r.out;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(evalparam 23 ([^\n]*)\n)"))) << out;
    std::istringstream in(m[1].str());
    std::vector<int> table{std::istream_iterator<int>(in), std::istream_iterator<int>()};
    ASSERT_EQ(table.size(), 64u) << out;
    for (int s = 0; s < 64; s++) EXPECT_EQ(table[s], table[s ^ 56]) << "square " << s << "\n" << out;
    EXPECT_TRUE(has(r, "Fit done")) << out;
}

TEST(Fit, FilesWithoutPositionsAndBadArguments) {
    auto r = run_engine("mp 1\neval\nfit\nfit a b c d e\nfit missing.txt\nfit empty.txt\nfit empty.txt -1\n"
                        "fit empty.txt 1 0\neval\nexit\n", "", {{"empty.txt", "not a position\n8/8 w\nrnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1 1-0\n"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "Usage: fit file_name [passes [processes [others_file_name]]]\n"), 2) << r.out;
    EXPECT_TRUE(has(r, "missing.txt: No such file or directory\n")) << r.out;
    EXPECT_FALSE(has(r, "missing.txt: no positions")) << r.out;
    EXPECT_TRUE(has(r, "FEN parse error: ")) << r.out;
    EXPECT_TRUE(has(r, "empty.txt: no positions found.\n")) << r.out;
    EXPECT_EQ(count_of(r.out, "Passes must be 0 or more, processes 1 to 64.\n"), 2) << r.out;
    // The start position scores as before: the weights are untouched.
    const std::vector<int> v = scores(r.out);
    ASSERT_EQ(v.size(), 2u) << r.out;
    EXPECT_EQ(v[0], v[1]) << r.out;
}

// The hand-set weights, which the fitted ones replaced as the defaults, stay
// one command away: sourced, they give the evaluation they gave as the
// defaults, to the centipawn, and keep it colour-symmetric.
TEST(Fit, HandSetWeightsFileGivesTheHandSetEvaluation) {
    const struct {
        const char* fen;
        int score;
    } hand_set[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 10},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 66},
        {"r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1", -31},
        {"8/5k2/1P6/8/8/6p1/5K2/8 w - - 0 1", 208},
        {"8/8/8/4k3/8/8/8/KBN5 w - - 0 1", 806},
        {"2r2rk1/pp3ppp/2n1b3/q2pP3/3P4/P1PB1N2/2Q2PPP/R4RK1 b - - 0 1", -100},
        {"6k1/5p1p/6p1/8/8/2q5/5PPP/3Q2K1 b - - 0 1", 11},
    };
    const std::string path = std::string(YARVO_TEST_DATA) + "/../../weights/hand-set.ini";
    EXPECT_EQ(count_of(read_text_file(path), "\nevalparam "), EVAL_ROWS) << path;
    std::string input = "mp 1\n";
    for (const auto& c : hand_set) input += std::string("setboard ") + c.fen + "\neval\n";
    const auto built_in = run_engine(input + "exit\n");
    auto r = run_engine("mp 1\nsource " + path + "\n" + input + "testeval " + YARVO_TEST_DATA +
                        "/positions.epd\nexit\n");
    EXPECT_EQ(r.status, 0);
    for (const char* complaint : {"Invalid parameter", "Usage:", "Illegal move", "No such file", "failed"})
        EXPECT_FALSE(has(r, complaint)) << r.out;
    const std::vector<int> v = scores(r.out);
    ASSERT_EQ(v.size(), std::size(hand_set)) << r.out;
    for (size_t i = 0; i < std::size(hand_set); i++) EXPECT_EQ(v[i], hand_set[i].score) << hand_set[i].fen;
    EXPECT_TRUE(has(r, "score=302/302 100.0%\n")) << r.out;
    // The built-in weights are not these.
    EXPECT_NE(scores(built_in.out), v) << built_in.out;
}

// Every weights file the engine ships, and the built-in weights, score each
// position and its colour-flipped twin alike: a fit that moved a table entry
// apart from its mirror would show here. Each file reads back without a
// complaint and sets every row.
TEST(Fit, EveryShippedWeightsFileKeepsTheEvaluationColourSymmetric) {
    const std::filesystem::path dir = std::filesystem::path(YARVO_TEST_DATA) / ".." / ".." / "weights";
    std::vector<std::string> sets = {""};
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".ini") sets.push_back(entry.path().string());
    ASSERT_GE(sets.size(), 2u) << dir;
    for (const std::string& path : sets) {
        if (!path.empty()) {
            EXPECT_EQ(count_of(read_text_file(path), "\nevalparam "), EVAL_ROWS) << path;
        }
        const std::string source = path.empty() ? "" : "source " + path + "\n";
        auto r = run_engine("mp 1\n" + source + "testeval " + YARVO_TEST_DATA + "/positions.epd\nexit\n");
        EXPECT_EQ(r.status, 0) << path;
        for (const char* complaint : {"Invalid parameter", "Usage:", "No such file", "failed"}) {
            EXPECT_FALSE(has(r, complaint)) << path << "\n" << r.out;
        }
        EXPECT_TRUE(has(r, "score=302/302 100.0%\n")) << (path.empty() ? "built-in" : path) << "\n" << r.out;
    }
}

namespace {

// The evalparam lines of a transcript: the weights a fit printed.
std::string weight_lines(const std::string& out) {
    std::string lines;
    const std::regex line(R"(evalparam \d+ [^\n]*\n)");
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i) lines += i->str();
    return lines;
}

}  // namespace

// Whole games are held out, not blocks of positions, and a second file of
// other games is scored beside: neither changes what the fit learns. Twenty
// games of three positions each: the tenth and the twentieth are held out.
TEST(Fit, HoldsOutWholeGamesAndScoresOtherGamesWithoutLearningFromThem) {
    std::string learned, flipped;
    for (int g = 0; g < 20; g++) {
        for (int j = 0; j < 3; j++) {
            const FitCase& c = fit_cases[(g + j) % std::size(fit_cases)];
            learned += std::string(c.fen) + " " + c.result + "\n";
            // The held-out games with other results: the fit must not see them.
            const std::string other = std::string(c.result) == "1-0" ? "0-1" : "1-0";
            flipped += std::string(c.fen) + " " + (g % 10 == 9 ? other : std::string(c.result)) + "\n";
        }
        learned += "\n";
        flipped += "\n";
    }
    const std::string others = std::string(fit_cases[0].fen) + " 1-0\n" + fit_cases[6].fen + " 0-1\n\n" +
                               fit_cases[1].fen + " 1/2-1/2\n" + fit_cases[8].fen + " 1-0\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"learned.txt", learned}, {"flipped.txt", flipped}, {"others.txt", others}};
    auto with_others = run_engine("mp 1\nfit learned.txt 2 1 others.txt\nexit\n", "", files);
    auto alone = run_engine("mp 1\nfit learned.txt 2 1\nexit\n", "", files);
    auto with_flipped = run_engine("mp 1\nfit flipped.txt 2 1\nexit\n", "", files);
    for (const ::Run* r : {&with_others, &alone, &with_flipped}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_TRUE(has(*r, "Fit: 60 positions (6 held out)")) << r->out;
        EXPECT_TRUE(has(*r, "Fit held-out: error changed by ")) << r->out;
        EXPECT_TRUE(std::regex_search(r->out, std::regex(R"(Fit held-out: [^\n]* over 2 games\n)"))) << r->out;
    }
    EXPECT_TRUE(has(with_others, "others ")) << with_others.out;
    EXPECT_TRUE(has(with_others, "(4 positions)")) << with_others.out;
    EXPECT_TRUE(std::regex_search(with_others.out, std::regex(R"(Fit done: [^\n]*, others \d\.\d+ to \d\.\d+\n)")))
        << with_others.out;
    EXPECT_TRUE(std::regex_search(with_others.out, std::regex(R"(Fit others: [^\n]* over 2 games\n)")))
        << with_others.out;
    EXPECT_FALSE(has(alone, "others")) << alone.out;

    const std::string weights = weight_lines(alone.out);
    EXPECT_EQ(count_of(weights, "evalparam "), EVAL_ROWS) << alone.out;
    EXPECT_EQ(weight_lines(with_others.out), weights);
    EXPECT_EQ(weight_lines(with_flipped.out), weights);
    // The flipped results were read all the same: their error is another.
    std::smatch a, b;
    const std::regex held(R"(Fit: [^\n]* held-out (\d\.\d+))");
    ASSERT_TRUE(std::regex_search(alone.out, a, held)) << alone.out;
    ASSERT_TRUE(std::regex_search(with_flipped.out, b, held)) << with_flipped.out;
    EXPECT_NE(a[1].str(), b[1].str());

    auto missing = run_engine("mp 1\nfit learned.txt 1 1 missing.txt\nexit\n", "", files);
    EXPECT_TRUE(has(missing, "missing.txt: No such file or directory\n")) << missing.out;
    EXPECT_FALSE(has(missing, "Fit")) << missing.out;
}

// K is the scale at which the logistic of the static scores fits the results
// best: the error printed for it is the error the positions' own scores give
// there, and no other K gives less.
TEST(Fit, FitsTheScaleWhereTheErrorIsLeast) {
    const std::string decided = std::string(YARVO_TEST_DATA) + "/decided.pgn";
    auto r = run_engine("mp 1\nfitdata " + decided + " pos.txt\nfit pos.txt 0\nexit\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(Fit: (\d+) positions[^\n]*K=(\d+\.\d+), error (\d\.\d+),)")))
        << r.out;
    const int n = std::stoi(m[1]);
    const double k = std::stod(m[2]), error = std::stod(m[3]);
    EXPECT_GT(n, 50);

    // Each position's score from white's side, as the engine evaluates it.
    std::istringstream lines(read_file_in_last_dir("pos.txt"));
    std::string line, input = "mp 1\n";
    std::vector<double> results;
    std::vector<int> white;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        const size_t cut = line.rfind(' ');
        const std::string result = line.substr(cut + 1), fen = line.substr(0, cut);
        results.push_back(result == "1-0" ? 1.0 : result == "0-1" ? 0.0 : 0.5);
        white.push_back(fen.find(" w ") != std::string::npos);
        input += "setboard " + fen + "\neval\n";
    }
    ASSERT_EQ(int(results.size()), n);
    auto evals = run_engine(input + "exit\n");
    const std::vector<int> v = scores(evals.out);
    ASSERT_EQ(v.size(), results.size()) << evals.out;
    const auto error_at = [&](double scale) {
        double sum = 0;
        for (size_t i = 0; i < v.size(); i++) {
            const double s = white[i] ? v[i] : -v[i];
            const double e = results[i] - 1.0 / (1.0 + std::pow(10.0, -scale * s / 400.0));
            sum += e * e;
        }
        return sum / double(v.size());
    };
    EXPECT_NEAR(error_at(k), error, 2e-6) << "K=" << k;
    for (double other = 0.1; other <= 5.0; other += 0.1)
        EXPECT_LE(error_at(k), error_at(other) + 1e-9) << "K=" << k << " against " << other;
    for (double step : {-0.01, 0.01}) EXPECT_LE(error_at(k), error_at(k + step) + 1e-9) << "K=" << k;
}

// The processors forked before a fit play with the weights it leaves, as
// with evalparam: a fit that learns the queen is worth little (every side a
// queen up lost) gives about the same fixed-depth score on four processors as
// on one, where children left on the weights from before the fit score the
// queen at several pawns more in their share. Four processors' trees differ
// from run to run, so their score may stray by a pawn or so: the test looks
// for the queen's side scored higher by more than that.
TEST(Fit, TheProcessorsPlayWithTheFittedWeights) {
    const std::string queen_up_lost =
        "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 0-1\n"
        "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1 0-1\n"
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1 1-0\n"
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq - 0 1 1-0\n"
        "rnb1kbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 0-1\n"
        "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1 1-0\n";
    const auto score = [](const std::string& out) {
        std::smatch m;
        std::string::const_iterator at = out.begin();
        int cp = 100000;
        while (std::regex_search(at, out.end(), m, std::regex(R"(\n\[ 7/ *\d+\] +\S+ +([+-]?\d+)\.(\d\d) )"))) {
            cp = std::stoi(m[1].str()) * 100 + (m[1].str()[0] == '-' ? -1 : 1) * std::stoi(m[2].str());
            at = m[0].second;
        }
        return cp;
    };
    // The positions, each with the sign that turns a score of the side to
    // move into one of the side with the queen.
    const struct {
        const char* fen;
        int queen_side;
    } cases[] = {{"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1},
                 {"rnb1kbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -1}};
    for (const auto& c : cases) {
        const char* fen = c.fen;
        int scores_of[2] = {0, 0};
        for (int i = 0; i < 2; i++) {
            // The pool is made before the fit changes the weights.
            // omin 0: four processors' search of depth 7 may take fewer nodes
            // than the output threshold, and print no line to read.
            const std::string ini = std::string("easy\nomin 0\nmp ") + (i == 0 ? "1" : "4") +
                                    "\nfit positions.txt 10 1\nnew\nforce\nsetboard " + fen + "\nsd 7\ngo\n";
            auto r = run_engine("", ini, {{"positions.txt", queen_up_lost}});
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(has(r, "Fit done")) << r.out;
            scores_of[i] = score(r.out);
            ASSERT_LT(scores_of[i], 100000) << r.out;
        }
        EXPECT_LT(scores_of[0], 800) << fen << ": the fitted queen is worth little";
        EXPECT_LE(c.queen_side * (scores_of[1] - scores_of[0]), 150)
            << fen << ": one processor " << scores_of[0] << ", four " << scores_of[1];
    }
}
