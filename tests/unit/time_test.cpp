// The clock unit. The clocks as the commands set them and the moves charge
// them: level, st, time and otim, periods that run out and start again,
// increments, and the clocks and limits a UCI go gives. Then the search's
// time limits: how the engine's clock and the time control in force turn
// into a soft and a hard limit, and when the clock plays no part.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "frontend/frontend.h"
#include "globals.h"
#include "search/search.h"
#include "smp/smp.h"
#include "test_engine.h"

namespace {

class Clocks : public ::testing::Test {
protected:
    void SetUp() override {
        start_engine();
        initialize_board(nullptr);
    }
    void TearDown() override {
        board.side_tm = WHITE;
        board.side_ntm = BLACK;
        initialize_board(nullptr);
        protocol = 0;
        engine_state = 0;
        max_depth = 0;
        max_nodes = 0;
        notation = 1;
        initialize_cmds();
        set_time_control(0, 300000, 0);
    }

    // One side change as the main loop sees it: the other side is to move.
    static void side_change() {
        board.side_tm = int8_t(board.side_tm ^ 1);
        board.side_ntm = int8_t(board.side_ntm ^ 1);
        update_clocks();
    }

    static void run(const char* line) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(command(line), 1) << line;
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(Clocks, LevelReadsMovesMinutesSecondsAndIncrement) {
    struct Case { const char* line; int32_t moves, moves_left, base, increment; };
    const Case cases[] = {
        {"level 40 5 0", 40, 80, 300000, 0},
        {"level 0 0:30 5", 0, 80, 30000, 5000},   // moves_left is left as it was
        {"level 0 2 12", 0, 80, 120000, 12000},
        {"level 10 1:05 2", 10, 20, 65000, 2000},
        // xboard gives fractions of a second as decimals: 5 s + 0.1 s.
        {"level 0 0:05 0.1", 0, 20, 5000, 100},
        {"level 0 1 2.5", 0, 20, 60000, 2500},
    };
    for (const Case& c : cases) {
        run(c.line);
        EXPECT_EQ(time_control.moves, c.moves) << c.line;
        EXPECT_EQ(time_control.moves_left, c.moves_left) << c.line;
        EXPECT_EQ(time_control.base_time, c.base) << c.line;
        EXPECT_EQ(time_control.increment, c.increment) << c.line;
        EXPECT_EQ(time_control.move_time, 0) << c.line;
        EXPECT_EQ(player_clock[0].time, c.base) << c.line;
        EXPECT_EQ(player_clock[1].time, c.base) << c.line;
    }
    // Values a clock cannot hold are kept within bounds, not overflowed.
    run("level 40 999999999 999999999");
    EXPECT_GT(time_control.base_time, 0);
    EXPECT_GT(time_control.increment, 0);
    run("level 0 1 1e300");
    EXPECT_GT(time_control.increment, 0);
    run("level 0 1 nan");
    EXPECT_EQ(time_control.increment, 0);
}

TEST_F(Clocks, StTimeAndOtim) {
    run("st 2");
    EXPECT_EQ(time_control.move_time, 2000);
    EXPECT_EQ(time_control.base_time, 0);
    EXPECT_EQ(time_control.increment, 0);
    // The GUI's clock reports are xboard's.
    protocol = 1;
    initialize_cmds();
    run("time 6000");
    EXPECT_EQ(player_clock[0].time, 60000);
    run("otim 12345");
    EXPECT_EQ(player_clock[1].time, 123450);
    EXPECT_NE(last_time, 0);
    testing::internal::CaptureStdout();
    command("st");
    command("time 1 2");
    command("otim");
    // Under xboard they go out as comments.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "# Usage: st time\n# Usage: time time_in_centiseconds\n# Usage: otim time_in_centiseconds\n");
}

TEST_F(Clocks, PeriodsRunOutAndStartAgain) {
    run("level 40 5 0");
    yarvo_side = BLACK;
    update_clocks();   // the first update only notes who is to move
    EXPECT_EQ(time_control.moves_left, 80);
    for (int i = 0; i < 79; i++) side_change();
    EXPECT_EQ(time_control.moves_left, 1);
    const int32_t engine = player_clock[0].time, opponent = player_clock[1].time;
    // The 80th side change, Black's 40th move, ends the period: five more
    // minutes each, and the count starts again, so that every later period
    // ends with Black's move too.
    side_change();
    EXPECT_EQ(time_control.moves_left, 80);
    EXPECT_GE(player_clock[0].time, engine + 300000 - 1000);
    EXPECT_GE(player_clock[1].time, opponent + 300000 - 1000);
    EXPECT_LE(player_clock[0].time, engine + 300000);
    for (int i = 0; i < 79; i++) side_change();
    EXPECT_EQ(time_control.moves_left, 1);
    side_change();
    EXPECT_EQ(time_control.moves_left, 80);
    EXPECT_GE(player_clock[1].time, opponent + 600000 - 1000);
    // A new game counts its periods from its first move.
    for (int i = 0; i < 7; i++) side_change();
    initialize_board(nullptr);
    EXPECT_EQ(time_control.moves_left, 80);
    EXPECT_EQ(player_clock[0].time, 300000);
}

// xboard reports the clocks before the move it sends: when that move ends a
// period, the report already holds the new period's time, and the change
// gives it no second time; a change with no report since gives it as ever.
TEST_F(Clocks, APeriodReportedByTheGuiIsNotGivenTwice) {
    run("level 40 5 0");
    yarvo_side = WHITE;
    board.side_tm = WHITE;
    board.side_ntm = BLACK;
    update_clocks();
    for (int i = 0; i < 79; i++) side_change();   // the engine's 40th move made
    EXPECT_EQ(time_control.moves_left, 1);
    set_yarvo_clock(400000);                      // its clock with the new period
    set_opponent_clock(250000);
    side_change();                                // the opponent's 40th move ends the period
    EXPECT_EQ(time_control.moves_left, 80);
    EXPECT_EQ(player_clock[0].time, 400000);
    EXPECT_GE(player_clock[1].time, 250000 - 1000);
    EXPECT_LE(player_clock[1].time, 250000);
    // The next period ends with no report since the last change: five more
    // minutes each.
    for (int i = 0; i < 79; i++) side_change();
    const int32_t engine = player_clock[0].time;
    side_change();
    EXPECT_GE(player_clock[0].time, engine + 300000 - 1000);
}

TEST_F(Clocks, TheMoverIsChargedAndGetsTheIncrement) {
    run("level 0 1 3");
    yarvo_side = BLACK;
    update_clocks();
    // White (the opponent) moves: nobody is charged yet, but the increment
    // already applies.
    side_change();
    EXPECT_EQ(player_clock[1].time, 60000 + 3000);
    EXPECT_EQ(player_clock[0].time, 60000);
    // The engine moves: its clock is charged (a few ms at most here) and
    // gets the increment.
    side_change();
    EXPECT_LE(player_clock[0].time, 60000 + 3000);
    EXPECT_GE(player_clock[0].time, 60000 + 3000 - 1000);
    // No side change, no charge.
    const int32_t before = player_clock[0].time;
    update_clocks();
    EXPECT_EQ(player_clock[0].time, before);
}

TEST_F(Clocks, UciGoSetsTheEnginesClockIncrementAndLimits) {
    protocol = 2;
    initialize_cmds();
    // Black to move: btime and binc are the engine's.
    run("position startpos moves e2e4");
    run("go wtime 1000 btime 2000 winc 30 binc 40 movestogo 5");
    EXPECT_EQ(yarvo_side, BLACK);
    EXPECT_EQ(player_clock[0].time, 2000);
    EXPECT_EQ(player_clock[1].time, 1000);
    EXPECT_EQ(time_control.increment, 40);
    EXPECT_EQ(time_control.moves, 5);
    EXPECT_EQ(time_control.moves_left, 10);
    EXPECT_EQ(time_control.move_time, 0);
    EXPECT_EQ(engine_state, 0);

    run("go movetime 5000");
    EXPECT_EQ(time_control.move_time, 5000);
    EXPECT_EQ(time_control.increment, 0);
    EXPECT_EQ(player_clock[0].time, 0);

    run("go depth 5 nodes 100000");
    EXPECT_EQ(max_depth, 5 * PLY);
    EXPECT_EQ(max_nodes, 100000u);
    // Every go starts without the last one's limits.
    run("go wtime 5000 btime 5000");
    EXPECT_EQ(max_depth, 0);
    EXPECT_EQ(max_nodes, 0u);
    EXPECT_EQ(time_control.move_time, 0);

    run("go infinite");
    EXPECT_EQ(engine_state, 4);
    engine_state = 0;
    run("go ponder");
    EXPECT_EQ(engine_state, 4);
    run("ponderhit");
    EXPECT_EQ(engine_state, 1);
    engine_state = 0;
    // A ponderhit with nothing running leaves the engine idle.
    run("ponderhit");
    EXPECT_EQ(engine_state, 0);
}

TEST_F(Clocks, UciPositionPlaysItsMovesAndWaitsForGo) {
    protocol = 2;
    initialize_cmds();
    run("position startpos moves e2e4 e7e5 g1f3");
    EXPECT_EQ(board.side_tm, BLACK);
    EXPECT_EQ(board.game_entry - board.game_stack, 3);
    EXPECT_EQ(yarvo_side, EMPTY);
    // The list ends at the first move that is not legal; scanning goes on.
    run("position startpos moves e2e4 e2e4 d7d5");
    EXPECT_EQ(board.game_entry - board.game_stack, 1);
    run("position fen 4k3/4P3/8/8/8/8/8/4K3 w - - moves e1d1 e8d7 e7e8q");
    EXPECT_EQ(board.piece[60], QUEEN);
    EXPECT_EQ(board.side_tm, BLACK);
}

}  // namespace

// A fixed time per move is never used up to its end: the move must reach
// the GUI within it.
TEST_F(Clocks, AFixedTimePerMoveStopsShortOfItsEnd) {
    struct Case { int32_t move_time, elapsed, stop; };
    const Case cases[] = {
        {1000, 800, 0}, {1000, 950, 1}, {5000, 4800, 0}, {5000, 4950, 1}, {400, 300, 0}, {400, 370, 1},
    };
    engine_state = 1;
    current_depth = 8 * PLY;
    for (const Case& c : cases) {
        set_time_control(0, 0, c.move_time);
        time_limit_soft = time_limit_hard = 0;
        search_start_time = get_time() - c.elapsed;
        EXPECT_EQ(time_is_up(), c.stop) << c.move_time << " ms, " << c.elapsed << " ms used";
    }
    current_depth = 0;
}

namespace {

class TimeLimits : public ::testing::Test {
protected:
    void SetUp() override { start_engine(); }
    void TearDown() override {
        max_depth = 0;
        max_nodes = 0;
        protocol = 0;
        engine_state = 0;
        current_depth = 0;
        time_limit_soft = time_limit_hard = 0;
        set_time_control(0, 300000, 0);   // the start-up default
        initialize_board(nullptr);
    }
};

// A search that started `ms` milliseconds ago.
void started_ago(int32_t ms) { search_start_time = get_time() - ms; }

// The running iteration (in plies) with its score and best-move changes.
void iteration(int plies, VALUE score, int32_t changes) {
    current_depth = plies * 4;
    for (int d = 0; d <= MAX_PLY; d++) {
        best_score_by_depth[d] = -32767;
        pv_changes_by_depth[d] = 0;
    }
    best_score_by_depth[plies] = score;
    pv_changes_by_depth[plies] = changes;
}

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
        // Periods: the engine's own 40 moves left and a margin of three.
        {"40 moves in 5 minutes", 40, 300000, 0, 300000, 6976, 27904},
        {"40 moves, one minute", 40, 300000, 0, 60000, 1395, 5580},
        {"40 moves, 20 seconds", 40, 20000, 0, 20000, 465, 1860},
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

// With periods the clock is shared over the engine's own moves left in the
// period, half the plies of both sides left and rounded up, and three more:
// the count falls through the period and the eighth of the clock caps the
// last moves.
TEST_F(TimeLimits, PeriodsShareTheClockOverTheEnginesMovesLeft) {
    struct Case { const char* what; int32_t plies_left, clock, soft, hard; };
    const Case cases[] = {
        {"first move, White", 80, 60000, 1395, 5580},
        {"first move, Black", 79, 59000, 1372, 5488},
        {"half way, 20 moves left", 40, 30000, 1304, 5216},
        {"half way, Black's 20 left", 39, 30000, 1304, 5216},
        {"five moves left", 10, 8000, 1000, 4000},
        {"the period's last move", 1, 3000, 375, 1500},
    };
    for (const Case& c : cases) {
        set_time_control(40, 60000, 0);
        time_control.moves_left = c.plies_left;
        set_yarvo_clock(c.clock);
        testing::internal::CaptureStdout();
        set_time_limit();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(time_limit_soft, c.soft) << c.what;
        EXPECT_EQ(time_limit_hard, c.hard) << c.what;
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

// Between the soft and the hard limit a search on the clock stops unless it
// is unstable: its score fell or rose since the last search, or its best
// move keeps changing. With a soft limit of 4 s each step of the factor is
// worth another second; the margins keep the test clear of the clock's
// resolution.
TEST_F(TimeLimits, InstabilityBuysTimeUpToTheHardLimit) {
    struct Case { VALUE delta; int32_t changes; int factor; };
    const Case cases[] = {
        {0, 1, 0},     {30, 0, 0},   {-30, 2, 0},  {31, 0, 1},   {70, 0, 1},   {71, 0, 3},
        {160, 0, 3},   {161, 0, 7},  {-31, 0, 1},  {-60, 0, 1},  {-61, 0, 3},  {-100, 0, 3},
        {-101, 0, 6},  {-180, 0, 6}, {-181, 0, 10}, {-300, 0, 10}, {-301, 0, 16},
        {0, 4, 1},     {0, 9, 3},    {-301, 9, 16},  // changes: (n / 2) - 1 more, 16 at most
    };
    set_time_control(0, 300000, 0);
    engine_state = 1;
    time_limit_soft = 4000;
    time_limit_hard = 200000;
    last_root_score = 25;
    for (const Case& c : cases) {
        iteration(6, VALUE(25 + c.delta), c.changes);
        const int32_t stop_at = 4000 + c.factor * 1000;
        started_ago(stop_at - 500);
        EXPECT_EQ(time_is_up(), 0) << "delta " << c.delta << " changes " << c.changes;
        started_ago(stop_at + 5);
        EXPECT_EQ(time_is_up(), 1) << "delta " << c.delta << " changes " << c.changes;
    }
    // The difference is taken in 16 bits: from -32000 to 32000 is a fall.
    last_root_score = -32000;
    iteration(6, 32000, 0);
    started_ago(4000 + 15 * 1000);
    EXPECT_EQ(time_is_up(), 0);
    started_ago(4000 + 16 * 1000 + 5);
    EXPECT_EQ(time_is_up(), 1);
    // A running iteration without a score yet reads the one before.
    last_root_score = 25;
    iteration(6, 25 - 301, 0);
    best_score_by_depth[7] = -32767;
    current_depth = 7 * 4;
    started_ago(4000 + 15 * 1000);
    EXPECT_EQ(time_is_up(), 0);
}

TEST_F(TimeLimits, WhenTheClockDoesNotStopTheSearch) {
    set_time_control(0, 300000, 0);
    time_limit_soft = 1000;
    time_limit_hard = 2000;
    iteration(1, 0, 1);
    engine_state = 1;
    // The first iteration always completes, even past the hard limit.
    started_ago(5000);
    EXPECT_EQ(time_is_up(), 0);
    // Past the hard limit once it has.
    iteration(2, 0, 1);
    EXPECT_EQ(time_is_up(), 1);
    // Pondering, analysis and infinite searches never stop for time.
    for (int state : {2, 3, 4}) {
        engine_state = state;
        EXPECT_EQ(time_is_up(), 0) << "state " << state;
    }
    engine_state = 5;   // a test suite position is timed like a game move
    EXPECT_EQ(time_is_up(), 1);
    engine_state = 1;
    // Below the soft limit nothing stops; up to three plies only the hard
    // limit does.
    started_ago(500);
    EXPECT_EQ(time_is_up(), 0);
    iteration(3, -1000, 20);
    started_ago(1500);
    EXPECT_EQ(time_is_up(), 0);
}

// With a depth, node or move-time limit the clock's limits are not used.
TEST_F(TimeLimits, DepthNodesAndMoveTimeLimits) {
    engine_state = 1;
    time_limit_soft = time_limit_hard = 0;
    started_ago(10);
    max_depth = 5 * 4;
    iteration(5, 0, 1);
    EXPECT_EQ(time_is_up(), 0);
    iteration(6, 0, 1);
    EXPECT_EQ(time_is_up(), 1);
    max_depth = 0;

    max_nodes = 1000;
    smp_block[0].node_count = 600;
    smp_block[0].qnode_count = 400;
    EXPECT_EQ(time_is_up(), 0);
    smp_block[0].qnode_count = 401;
    EXPECT_EQ(time_is_up(), 1);
    max_nodes = 0;
    smp_block[0].node_count = smp_block[0].qnode_count = 0;

    set_time_control(0, 0, 2000);   // st 2
    started_ago(1500);
    EXPECT_EQ(time_is_up(), 0);
    started_ago(2500);
    EXPECT_EQ(time_is_up(), 1);
}

// Each side change charges the player who just moved and adds the
// increment; a period's plies count down and a new period refills both
// clocks.
TEST_F(TimeLimits, ClocksChargeTheMoverAndRefillByPeriod) {
    initialize_board(nullptr);
    yarvo_side = BLACK;
    set_time_control(0, 300000, 2000);
    update_clocks();   // only records the side to move
    EXPECT_EQ(player_clock[0].time, 300000);
    EXPECT_EQ(player_clock[1].time, 300000);
    ASSERT_EQ(make_move(0), 1);   // White (the opponent) has moved
    update_clocks();
    EXPECT_EQ(player_clock[1].time, 302000) << "first switch: no time charged yet";
    EXPECT_EQ(player_clock[0].time, 300000);
    last_time = get_time() - 3000;   // the engine thought for 3 s
    ASSERT_EQ(make_move(0), 1);
    update_clocks();
    EXPECT_LE(player_clock[0].time, 300000 - 3000 + 2000);
    EXPECT_GT(player_clock[0].time, 300000 - 3000 + 2000 - 500);
    EXPECT_EQ(player_clock[1].time, 302000);
    update_clocks();   // no side change: nothing happens
    EXPECT_LE(player_clock[0].time, 299000);
    EXPECT_EQ(player_clock[1].time, 302000);

    // One move each per period of a minute: the second ply ends the period
    // and opens the next.
    initialize_board(nullptr);
    set_time_control(1, 60000, 0);
    EXPECT_EQ(time_control.moves_left, 2);
    update_clocks();
    for (int ply = 1; ply <= 3; ply++) {
        ASSERT_EQ(make_move(0), 1);
        last_time = 0;   // charge nothing, count only
        update_clocks();
        EXPECT_EQ(time_control.moves_left, ply == 2 ? 2 : 1) << "ply " << ply;
    }
    EXPECT_EQ(player_clock[0].time, 120000);
    EXPECT_EQ(player_clock[1].time, 120000);
}

}  // namespace
