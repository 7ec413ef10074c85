// The weight tables' parameter rows, the evalparam command and parameter
// sets: parsing, 16-bit storage, the three messages, the printed form read
// back, and black's piece-square half following white's.
#include <gtest/gtest.h>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "test_engine.h"

namespace {

// Runs an evalparam line as the console would hand it over: its words, the
// command word first. Returns what it printed.
std::string run_evalparam(const std::string& line) {
    // The word list is finished before any pointer into it is taken, because growing the vector
    // may move the strings and leave earlier pointers dangling.
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    // The array ends in a null pointer as argv does, while the count passed below leaves it out.
    args.push_back(nullptr);
    testing::internal::CaptureStdout();
    set_eval_param(args.data(), int(words.size()));
    return testing::internal::GetCapturedStdout();
}

std::string printed_params(const EVAL_PARAMETER* set) {
    testing::internal::CaptureStdout();
    print_params(set);
    return testing::internal::GetCapturedStdout();
}

// Keeps the live weights as they were before each test and puts them back.
class EvalParams : public testing::Test {
protected:
    // The extra zeroed entry has null values and so ends the set, just as the live table is walked
    // until values is null.
    EVAL_PARAMETER saved[EVAL_PARAMETER_COUNT + 1] = {};
    void SetUp() override {
        start_engine();
        // The set needs its own storage before weights can be copied into it; copy_params takes
        // the source first and the destination second.
        initialize_params(saved);
        copy_params(eval_parameter, saved);
    }
    void TearDown() override {
        // The weights go back before the saved storage is freed, since the copy reads from it.
        copy_params(saved, eval_parameter);
        free_params(saved);
    }
};

}  // namespace

TEST_F(EvalParams, TableShapes) {
    int rows = 0;
    while (eval_parameter[rows].values != nullptr) rows++;
    EXPECT_EQ(rows, EVAL_PARAMETER_COUNT);
    EXPECT_EQ(eval_parameter[1].values, &piece_square_value[WHITE][0][0]);
    // Six pieces by 64 squares: the row covers only white's half of the table.
    EXPECT_EQ(eval_parameter[1].size1 * eval_parameter[1].size2, 384);
    EXPECT_EQ(eval_parameter[13].values, &king_shelter_value[0][0]);
    EXPECT_EQ(eval_parameter[24].values, &side_tm_value);
    EXPECT_EQ(eval_parameter[24].dimensions, 0);
}

// One console line, the exact text it must print, and optionally one weight to look at afterwards.
struct EvalParamCase {
    const char* line;
    const char* output;
    const int16_t* weight;   // checked when not null
    int16_t expected;
};

TEST_F(EvalParams, CommandCases) {
    // Values wrap to 16 bits: 70000 - 65536 = 4464, and 18446744073709551626 is 2^64 + 10, so it
    // stores 10. Row numbers must not wrap: 4294967299 is 2^32 + 3, and row 3 has to keep its -30.
    // A word without digits reads as 0, so "evalparam x" sets row 0. A single-value row ignores
    // extra words, while a vector with too few or too many is refused and left unchanged.
    const EvalParamCase cases[] = {
        {"evalparam 3 -25", "", &early_queen_value, -25},
        {"evalparam 3 -25 7", "", &early_queen_value, -25},
        {"evalparam 3 +12abc", "", &early_queen_value, 12},
        {"evalparam 3 x", "", &early_queen_value, 0},
        {"evalparam 24 70000", "", &side_tm_value, 4464},
        {"evalparam 24 -70000", "", &side_tm_value, -4464},
        {"evalparam 24 18446744073709551626", "", &side_tm_value, 10},
        {"evalparam 2 1 2 3", "Invalid parameter count.\n", &development_value[0], 15},
        {"evalparam 2 1 2 3 4 5 6", "Invalid parameter count.\n", &development_value[0], 15},
        {"evalparam 2 9 8 7 6 5", "", &development_value[4], 5},
        {"evalparam 29 1", "Invalid parameter number.\n", nullptr, 0},
        {"evalparam 25 -10 -20 -30 -1 -2 -3", "", &threat_value[1][2], -3},
        {"evalparam 26 110 400 400 620 1200 10000 7", "", &piece_endgame_value[6], 7},
        {"evalparam -1 1", "Invalid parameter number.\n", nullptr, 0},
        {"evalparam 4294967299 1", "Invalid parameter number.\n", &early_queen_value, -30},
        {"evalparam 2", "Usage: evalparam param_number value(s)...\n", nullptr, 0},
        {"evalparam", "Usage: evalparam param_number value(s)...\n", nullptr, 0},
        {"evalparam x 7 400 400 600 1200 10000 0", "", &piece_value[0], 7},
    };
    for (const auto& c : cases) {
        // Each case starts from the saved weights, so a refused line is checked against the
        // default and not against what an earlier case stored.
        copy_params(saved, eval_parameter);
        EXPECT_EQ(run_evalparam(c.line), c.output) << c.line;
        if (c.weight != nullptr) {
            EXPECT_EQ(*c.weight, c.expected) << c.line;
        }
    }
}

TEST_F(EvalParams, AttackWeightsVector) {
    EXPECT_EQ(run_evalparam("evalparam 17 3 1 2 4 6 0"), "");
    const int16_t expected[6] = {3, 1, 2, 4, 6, 0};
    for (int p = 0; p < 6; p++) EXPECT_EQ(king_safety_att_weight[p], expected[p]) << p;
}

TEST_F(EvalParams, PrintedForm) {
    std::string text = printed_params(eval_parameter);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // This has to stop the test on failure, because the lines are indexed up to 24 below.
    ASSERT_EQ(lines.size(), size_t(EVAL_PARAMETER_COUNT));
    EXPECT_EQ(lines[3], "evalparam 3 -30");
    // Rows with several values print two spaces after the number, single values only one.
    EXPECT_EQ(lines[17], "evalparam 17  2 1 1 3 5 0");
    EXPECT_EQ(lines[0], "evalparam 0  100 400 400 600 1200 10000 0");
    EXPECT_EQ(lines[24], "evalparam 24 10");
}

// What the tuner prints must set the weights back exactly.
TEST_F(EvalParams, PrintedLinesReadBack) {
    std::string text = printed_params(eval_parameter);
    for (int i = 0; eval_parameter[i].values != nullptr; i++) {
        // A row's value count follows from its dimensions: one for a scalar, size1 for a vector,
        // size1 * size2 for a table.
        int n = eval_parameter[i].dimensions == 0 ? 1
              : eval_parameter[i].dimensions == 1 ? eval_parameter[i].size1
              : eval_parameter[i].size1 * eval_parameter[i].size2;
        // Every weight is overwritten with a pattern (-3, 4, 11, ...) so that the comparison below
        // can pass only if the printed lines really restore them. The largest, 383 * 7 - 3 = 2678,
        // fits in 16 bits.
        for (int k = 0; k < n; k++) eval_parameter[i].values[k] = int16_t(k * 7 - 3);
    }
    std::istringstream in(text);
    // The failure label is cut to 40 characters because row 1 prints 384 values.
    for (std::string l; std::getline(in, l);) EXPECT_EQ(run_evalparam(l), "") << l.substr(0, 40);
    EXPECT_EQ(printed_params(eval_parameter), text);
    EXPECT_EQ(piece_square_value[BLACK][KNIGHT][0], piece_square_value[WHITE][KNIGHT][56]);
}

TEST_F(EvalParams, PieceSquareRowMirrorsBlack) {
    std::string line = "evalparam 1";
    for (int k = 0; k < 384; k++) {
        line += ' ';
        // Each value names its own place: k = 130 gives 2 + 100 * 2 = 202, square 2 of piece 2, so
        // a misplaced entry shows where it came from.
        line += std::to_string(k % 64 + 100 * (k / 64));
    }
    EXPECT_EQ(run_evalparam(line), "");
    for (int p = PAWN; p <= KING; p++)
        for (int s = 0; s < 64; s++) {
            EXPECT_EQ(piece_square_value[WHITE][p][s], s + 100 * p);
            // s ^ 56 flips the rank and keeps the file: black's square 0 reads white's square 56.
            EXPECT_EQ(piece_square_value[BLACK][p][s], (s ^ 56) + 100 * p);
        }
}

TEST_F(EvalParams, DefaultsMirroredAtStart) {
    for (int p = PAWN; p <= KING; p++)
        for (int s = 0; s < 64; s++)
            EXPECT_EQ(piece_square_value[BLACK][p][s], piece_square_value[WHITE][p][s ^ 56]);
    // h3 and a3 differ, so a table mirrored left to right would be noticed.
    EXPECT_EQ(piece_square_value[WHITE][BISHOP][23], -3);   // h3
    EXPECT_EQ(piece_square_value[WHITE][BISHOP][16], -4);   // a3
    EXPECT_EQ(piece_square_value[WHITE][KING][6], 8);       // g1
}

TEST_F(EvalParams, SetsAreShapedAndCopied) {
    EVAL_PARAMETER set[EVAL_PARAMETER_COUNT + 1] = {};
    initialize_params(set);
    for (int i = 0; i < EVAL_PARAMETER_COUNT; i++) {
        ASSERT_NE(set[i].values, nullptr);
        // The set must own separate storage, or editing it would change the live weights.
        EXPECT_NE(set[i].values, eval_parameter[i].values);
        EXPECT_EQ(set[i].dimensions, eval_parameter[i].dimensions);
        EXPECT_EQ(set[i].size1, eval_parameter[i].size1);
        EXPECT_EQ(set[i].size2, eval_parameter[i].size2);
    }
    EXPECT_EQ(set[EVAL_PARAMETER_COUNT].values, nullptr);
    EXPECT_EQ(set[3].values[0], 0);   // zero-filled

    copy_params(eval_parameter, set);
    EXPECT_EQ(set[3].values[0], -30);
    EXPECT_EQ(set[1].values[383], piece_square_value[WHITE][KING][63]);
    set[1].values[0] = 77;            // white pawn on a1
    // Copying into the live table must also refresh black's half: white's square 0 reappears at 0
    // ^ 56 = 56.
    copy_params(set, eval_parameter);
    EXPECT_EQ(piece_square_value[WHITE][PAWN][0], 77);
    EXPECT_EQ(piece_square_value[BLACK][PAWN][56], 77);
    free_params(set);
}

// An empty square list means the mask must be empty.
struct TrappedRookMaskCase { int colour, file; std::vector<int> squares; };

TEST_F(EvalParams, DerivedMasks) {
    // The knights' and bishops' home squares: b1, c1, f1 and g1, then the same files on rank 8.
    EXPECT_EQ(development_mask[WHITE], mask_bb[1] | mask_bb[2] | mask_bb[5] | mask_bb[6]);
    EXPECT_EQ(development_mask[BLACK], mask_bb[57] | mask_bb[58] | mask_bb[61] | mask_bb[62]);
    // The mask runs from the king's file outwards to the corner, plus the square in front of that
    // corner: a king on c1 gives a1, b1, c1 and a2. On the d- and e-files it is empty.
    const TrappedRookMaskCase cases[] = {
        {WHITE, 6, {6, 7, 15}},          // king g1: g1, h1, h2
        {WHITE, 0, {0, 8}},              // king a1: a1, a2
        {WHITE, 2, {0, 1, 2, 8}},
        {WHITE, 3, {}},
        {WHITE, 4, {}},
        {BLACK, 5, {61, 62, 63, 55}},    // king f8: f8, g8, h8, h7
        {BLACK, 1, {56, 57, 48}},
    };
    for (const auto& c : cases) {
        BITBOARD expected = 0;
        for (int s : c.squares) expected |= mask_bb[s];
        EXPECT_EQ(trapped_rook_mask[c.colour][c.file], expected) << c.colour << " " << c.file;
    }
}
