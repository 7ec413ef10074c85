// The search's time limits: how the engine's clock and the time control in
// force turn into a soft and a hard limit, and when the clock plays no part.
#include <gtest/gtest.h>
#include <string>

#include "frontend/frontend.h"
#include "globals.h"
#include "test_engine.h"

namespace {

class TimeLimits : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); }
    void TearDown() override {
        max_depth = 0;
        max_nodes = 0;
        protocol = 0;
        set_time_control(0, 300000, 0);   // the start-up default
    }
};

struct LimitCase {
    const char* what;
    int32_t moves, base, increment;   // as given to the time control
    int32_t clock;                    // the engine's clock when the search starts
    int32_t soft, hard;
};

TEST_F(TimeLimits, SoftAndHardFromTheClock) {
    const LimitCase cases[] = {
        // Sudden death: a 64th of the clock, four times that at most.
        {"five minutes", 0, 300000, 0, 300000, 4687, 18748},
        {"one minute left", 0, 300000, 0, 60000, 937, 3748},
        // An increment: a 32nd of the clock plus half the increment.
        {"2 s increment", 0, 300000, 2000, 300000, 10375, 41500},
        // ... capped by an eighth and a half of the clock.
        {"increment, little left", 0, 300000, 2000, 1000, 125, 500},
        // Periods: the plies left in the period (80 for 40 moves) and two more.
        {"40 moves in 5 minutes", 40, 300000, 0, 300000, 1851, 7404},
        // ... and only two thirds of that from 59999 ms down.
        {"40 moves, under a minute", 40, 300000, 0, 59999, 246, 984},
        {"40 moves, one minute", 40, 300000, 0, 60000, 370, 1480},
    };
    for (const LimitCase& c : cases) {
        set_time_control(c.moves, c.base, c.increment);
        set_yarvo_clock(c.clock);
        testing::internal::CaptureStdout();
        set_time_limit();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(time_limit_soft, c.soft) << c.what;
        EXPECT_EQ(time_limit_hard, c.hard) << c.what;
        EXPECT_EQ(out.rfind("Time: (us=", 0), 0u) << c.what << ": " << out;
    }
}

// A fixed time per move, a depth limit or a node limit leaves both limits 0.
TEST_F(TimeLimits, NoLimitsWhenTheClockPlaysNoPart) {
    struct Case { const char* what; int32_t move_time, depth; uint64_t nodes; };
    const Case cases[] = {
        {"st 2", 2000, 0, 0},
        {"sd 6", 0, 6 * 4, 0},
        {"node limit", 0, 0, 50000},
    };
    for (const Case& c : cases) {
        if (c.move_time) set_time_control(0, 0, c.move_time);
        else set_time_control(0, 300000, 0);
        max_depth = c.depth;
        max_nodes = c.nodes;
        time_limit_soft = time_limit_hard = 1;
        testing::internal::CaptureStdout();
        set_time_limit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_EQ(time_limit_soft, 0) << c.what;
        EXPECT_EQ(time_limit_hard, 0) << c.what;
    }
}

// The limits are printed except under UCI and in the analysis modes.
TEST_F(TimeLimits, PrintedOnlyOutsideUciAndAnalysis) {
    set_time_control(0, 300000, 0);
    for (int mode : {0, 1, 2, 3, 4}) {
        protocol = mode;
        testing::internal::CaptureStdout();
        set_time_limit();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(time_limit_soft, 4687) << "mode " << mode;
        EXPECT_EQ(out.empty(), mode >= 2) << "mode " << mode << ": " << out;
    }
}

}  // namespace
