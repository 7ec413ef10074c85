// The tuner's random change of the weights: how many elements a pass
// changes, which element a line names, and the value it leaves there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "eval/eval.h"
#include "files/files.h"
#include "files_helpers.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"
#include "test_engine.h"

namespace {

int element_count_of(const EVAL_PARAMETER& p) {
    return p.dimensions == 0 ? 1 : p.dimensions == 1 ? p.size1 : p.size1 * p.size2;
}

}  // namespace

TEST(Tune, ModifyEvalChangesFourElementsThenThree) {
    start_engine();
    for (int round = 0; round < 100; round++) {
        const int failures = round % 8;
        EVAL_PARAMETER set[EVAL_PARAMETER_COUNT + 1];
        initialize_params(set);
        copy_params(eval_parameter, set);
        std::string out = printed([&] { modify_eval(set, failures); });
        std::istringstream lines(out);
        int count = 0, changed_elsewhere = 0;
        struct Named {
            int row, index, target;
        };
        std::vector<Named> named;
        auto times_named = [&](int row, int index) {
            int n = 0;
            for (const Named& e : named) n += e.row == row && e.index == index;
            return n;
        };
        for (std::string line; std::getline(lines, line); count++) {
            int row, x, y, old, target;
            float factor;
            ASSERT_EQ(sscanf(line.c_str(), "Modifying %d[%d][%d] by %f: %d to %d", &row, &x, &y, &factor, &old,
                             &target),
                      6)
                << line;
            ASSERT_GE(row, 0);
            ASSERT_LT(row, EVAL_PARAMETER_COUNT);
            const EVAL_PARAMETER& p = eval_parameter[row];
            int index = p.dimensions == 2 ? x * p.size2 + y : x;
            // An element named a second time in the pass starts from its new value.
            if (times_named(row, index) == 0) {
                EXPECT_EQ(old, p.values[index]) << line;
            }
            EXPECT_GE(factor, 0.78f);
            EXPECT_LE(factor, 1.281f);
            // The factor is printed rounded to three places.
            EXPECT_NEAR(target, double(old) * factor, std::abs(old) * 0.0005 + 1) << line;
            named.push_back({row, index, target});
        }
        // The stored value is the printed target and an offset of -2 to 2.
        for (const Named& e : named) {
            if (times_named(e.row, e.index) != 1) continue;
            int now = set[e.row].values[e.index];
            EXPECT_TRUE(now >= e.target - 2 && now <= e.target + 2) << e.row << " " << e.index << " now " << now;
        }
        EXPECT_EQ(count, failures < 4 ? 4 : 3) << out;
        for (int row = 0; row < EVAL_PARAMETER_COUNT; row++)
            for (int i = 0; i < element_count_of(set[row]); i++) {
                changed_elsewhere += times_named(row, i) == 0 && set[row].values[i] != eval_parameter[row].values[i];
            }
        EXPECT_EQ(changed_elsewhere, 0);
        free_params(set);
    }
}

namespace {

// Twenty plies of a Ruy Lopez, then 11. Nbd2 Nxe4 12. Nxe4 d5: Black throws
// a knight away for a pawn, White's two moves are sound.
constexpr const char* KNIGHT_LOST =
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O "
    "9. h3 Nb8 10. d4 Nbd7 11. Nbd2 Nxe4 12. Nxe4 d5";

// The tuner's measure of one game: what its moves past the twentieth ply
// fall short of the engine's short searches, summed over the loser's moves.
uint32_t measured(const char* result) {
    write_file("measured.pgn", std::string("[Result \"") + result + "\"]\n\n" + KNIGHT_LOST + " " + result + "\n");
    uint32_t delta = 0;
    printed([&] {
        EXPECT_EQ(pgn_open("measured.pgn"), 1);
        hash_clear();
        pgn_load(1, tune_pgn_func, &delta);
    });
    return delta;
}

}  // namespace

// Won by White, the game measures Black's blunder; won by Black, White's
// sound moves; drawn, nothing.
TEST(Tune, MeasuresTheLosersMoves) {
    start_engine();
    quiet_input();
    if (process_count != 1) initialize_smp(1);
    input_buffer[0] = 0;
    smp_data->stop = 0;
    engine_state = 3;
    const uint32_t white_won = measured("1-0"), black_won = measured("0-1"), drawn = measured("1/2-1/2");
    engine_state = 0;
    initialize_board(nullptr);
    EXPECT_GE(white_won, 200u);
    EXPECT_LT(black_won, 100u);
    EXPECT_EQ(drawn, 0u);
}
