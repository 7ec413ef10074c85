// The clocks as the commands set them and the moves charge them: level, st,
// time and otim, periods that run out and start again, increments, and the
// clocks and limits a UCI go gives.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frontend.h"
#include "globals.h"
#include "search/search.h"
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
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Usage: st time\nUsage: time time_in_centiseconds\nUsage: otim time_in_centiseconds\n");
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
