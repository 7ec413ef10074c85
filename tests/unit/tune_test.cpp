// The tuner's random change of the weights: how many elements a pass
// changes, which element a line names, and the value it leaves there.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "eval/eval.h"
#include "files_helpers.h"
#include "test_engine.h"

namespace {

int element_count_of(const EVAL_PARAMETER& p) {
    return p.dimensions == 0 ? 1 : p.dimensions == 1 ? p.size1 : p.size1 * p.size2;
}

}  // namespace

TEST(Tune, ModifyEvalChangesFourElementsThenThree) {
    start_engine();
    for (int failures : {0, 3, 4, 9}) {
        EVAL_PARAMETER set[EVAL_PARAMETER_COUNT + 1];
        initialize_params(set);
        copy_params(eval_parameter, set);
        std::string out = printed([&] { modify_eval(set, failures); });
        std::istringstream lines(out);
        int count = 0, changed_elsewhere = 0;
        std::vector<std::pair<int, int>> named;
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
            // The same element may be named twice in one pass.
            bool twice = false;
            for (auto& n : named) twice |= n == std::make_pair(row, index);
            if (!twice) {
                EXPECT_EQ(old, p.values[index]) << line;
            }
            EXPECT_GE(factor, 0.78f);
            EXPECT_LE(factor, 1.281f);
            EXPECT_EQ(target, int(float(old) * factor)) << line;
            int now = set[row].values[index];
            if (!twice) {
                EXPECT_TRUE(now >= target - 2 && now <= target + 2) << line << " now " << now;
            }
            named.push_back({row, index});
        }
        EXPECT_EQ(count, failures < 4 ? 4 : 3) << out;
        for (int row = 0; row < EVAL_PARAMETER_COUNT; row++)
            for (int i = 0; i < element_count_of(set[row]); i++) {
                bool is_named = false;
                for (auto& n : named) is_named |= n == std::make_pair(row, i);
                changed_elsewhere += !is_named && set[row].values[i] != eval_parameter[row].values[i];
            }
        EXPECT_EQ(changed_elsewhere, 0);
        free_params(set);
    }
}
