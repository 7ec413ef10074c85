// The players' clocks, the limits of a search and the search's poll: how
// long the engine may think and when a running search must stop.
#include <sys/time.h>

#include <algorithm>
#include <cstring>

#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

PLAYER_CLOCK player_clock[2];
TIME_CONTROL time_control;
int32_t last_time = 0;
int32_t last_side = EMPTY;
int32_t search_start_time = 0;
int32_t time_limit_soft = 0, time_limit_hard = 0;

// Wall clock in ms; wraps in 32 bits, only differences are used.
int32_t get_time() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return int32_t(uint32_t(tv.tv_sec) * 1000u + uint32_t(tv.tv_usec / 1000));
}

void start_time() { search_start_time = get_time(); }

int32_t time_used() { return int32_t(uint32_t(get_time()) - uint32_t(search_start_time)); }

// Which clocks a GUI has reported (xboard time and otim, UCI wtime and
// btime) since the last side change: a report already holds a new period's
// time, which the change that ends the period must not give again.
static bool clock_reported[2] = {false, false};

void set_time_control(int32_t moves, int32_t base, int32_t increment) {
    time_control.moves = moves;
    time_control.base_time = base;
    if (moves != 0 || base != 0) {
        time_control.increment = increment;
        time_control.move_time = 0;
    } else {
        time_control.move_time = increment;
        time_control.increment = 0;
    }
    if (moves != 0) time_control.moves_left = 2 * moves;
    player_clock[0].time = player_clock[1].time = base;
    last_time = 0;
    last_side = EMPTY;
    clock_reported[0] = clock_reported[1] = false;
}

// A new game or position starts the period count afresh too.
void reset_clocks() {
    player_clock[0].time = player_clock[1].time = time_control.base_time;
    if (time_control.moves != 0) time_control.moves_left = 2 * time_control.moves;
    last_time = 0;
    last_side = EMPTY;
    clock_reported[0] = clock_reported[1] = false;
}

void set_yarvo_clock(int32_t ms) {
    player_clock[0].time = ms;
    clock_reported[0] = true;
    last_time = get_time();
}

void set_opponent_clock(int32_t ms) {
    player_clock[1].time = ms;
    clock_reported[1] = true;
    last_time = get_time();
}

// Charges the time since the last switch to the player who just moved.
void update_clocks() {
    if (last_side == EMPTY) {
        last_side = board.side_tm;
        return;
    }
    if (board.side_tm == last_side) return;
    PLAYER_CLOCK& mover = player_clock[yarvo_side == board.side_tm ? 1 : 0];
    int32_t now = get_time();
    if (last_time != 0) mover.time -= now - last_time;
    if (time_control.increment != 0) mover.time += time_control.increment;
    // The ply that makes the period's last move opens the next period, so
    // that each side's count stays in step with a GUI's from period to
    // period: a search never sees the count at 0.
    // A clock the GUI reported since the last change has the new period's
    // time already.
    if (time_control.moves != 0 && --time_control.moves_left <= 0) {
        for (int i = 0; i < 2; i++)
            if (!clock_reported[i]) player_clock[i].time += time_control.base_time;
        time_control.moves_left = 2 * time_control.moves;
    }
    clock_reported[0] = clock_reported[1] = false;
    last_time = now;
    last_side = board.side_tm;
}

void set_time_limit() {
    if (time_control.move_time != 0 || max_depth != 0 || max_nodes != 0) {
        time_limit_soft = time_limit_hard = 0;
        return;
    }
    int32_t c = player_clock[0].time, t;
    if (time_control.increment != 0) {
        t = c / 32 + time_control.increment / 2;
    } else if (time_control.moves != 0) {
        // moves_left counts the plies of both sides: the engine's own moves
        // left in the period, this one included, are half of it rounded up.
        // The margin of three moves keeps time in hand for the unstable
        // searches that run past the soft limit and for the period's last
        // moves.
        t = c / ((time_control.moves_left + 1) / 2 + 3);
    } else {
        t = c / 64;
    }
    time_limit_soft = std::min(c / 8, t);
    time_limit_hard = std::min(c / 2, 4 * t);
    if (protocol != PROTOCOL_UCI && protocol != PROTOCOL_CONSOLE_ANALYSIS && protocol != PROTOCOL_XBOARD_ANALYSIS)
        print("Time: (us=%T them=%T) soft=%T hard=%T\n", player_clock[0].time, player_clock[1].time,
              time_limit_soft, time_limit_hard);
}

void set_depth_limit(int32_t plies) { max_depth = PLY * plies; }

// The score factor of an unstable search, by how far the running score has
// fallen (or risen) from the last search's.
static int instability_factor(int delta) {
    struct ROW { int below; int factor; };
    constexpr ROW rows[] = {{-300, 16}, {-180, 10}, {-100, 6}, {-60, 3}, {-30, 1},
                            {31, 0},    {71, 1},    {161, 3}};
    for (const ROW& r : rows)
        if (delta < r.below) return r.factor;
    return 7;
}

// A fixed time per move is a limit the GUI enforces: a move that arrives
// after it loses on time. The search stops short of it by what a poll
// interval and the way back to the GUI may take, a tenth of the time and at
// most 100 ms.
static int32_t move_time_limit() {
    int32_t t = time_control.move_time;
    return t - std::min(t / 10, 100);
}

int time_is_up() {
    int32_t elapsed = time_used();
    if (elapsed < time_limit_soft) return 0;
    if (current_depth <= PLY) return 0;
    if (engine_state != ENGINE_THINKING && engine_state != ENGINE_TESTING) return 0;
    if (max_depth != 0 || max_nodes != 0 || time_control.move_time != 0) {
        sum_stats();
        if (max_depth != 0 && current_depth > max_depth) return 1;
        if (max_nodes != 0 && nodes + q_nodes > max_nodes) return 1;
        if (time_control.move_time != 0 && elapsed > move_time_limit()) return 1;
        return 0;
    }
    if (elapsed > time_limit_hard) return 1;
    if (current_depth <= 3 * PLY) return 0;
    int d = current_depth / PLY;
    VALUE s = best_score_by_depth[d];
    int32_t n = pv_changes_by_depth[d];
    if (s == -MATE) {
        s = best_score_by_depth[d - 1];
        n = pv_changes_by_depth[d - 1];
    }
    int delta = int16_t(s - last_root_score);
    int e = std::max(n / 2 - 1, 0);
    int f = std::min(instability_factor(delta) + e, 16);
    return elapsed >= time_limit_soft + (f * time_limit_soft) / 4;
}

// The board goes back to the game position while a line read by the poll
// runs, so that commands and moves see the real position: the search's own
// moves are taken back, and while pondering the expected reply too. They are
// kept aside in `line` (their number is returned): a command may make moves
// of its own on the history above the game position (a move written with its
// check mark is made to see the check), and every processor's split points
// hold the search's line as it was.
int take_back_to(const GAME_ENTRY* root, MOVE* line) {
    int count = 0;
    while (board.game_entry > root) {
        unmake_move();
        line[count++] = board.game_entry->move;
    }
    return count;
}

static int take_back_to_game(MOVE* line) {
    int count = take_back_to(root_entry, line);
    if (engine_state == ENGINE_PONDERING && board.game_entry > board.game_stack) {
        unmake_move();
        line[count++] = board.game_entry->move;
    }
    return count;
}

// The search's moves are made again, the deepest last. A ponder hit has
// already made the expected reply on the game position `game`.
static void restore_search_line(const GAME_ENTRY* game, const MOVE* line, int count) {
    count -= int(board.game_entry - game);
    while (count > 0) {
        const int made = make_move(line[--count]);
        ASSERT(made);
    }
}

// A line that is no command, read while the engine searches: a ponder hit,
// another move, or an error. 1 = stop the search.
static int poll_move() {
    if (engine_state == ENGINE_THINKING) {
        if (protocol != PROTOCOL_UCI) print("Error.\n");
        return 0;
    }
    if (refused_in_analysis(input_buffer)) return 0;
    char text[INPUT_BUFFER_SIZE];
    memcpy(text, input_buffer, sizeof(text));
    if (!input_move(text, INPUT_CHECK)) {
        if (protocol != PROTOCOL_UCI) print("Error.\n");
        return 0;
    }
    if (engine_state == ENGINE_PONDERING) {
        memcpy(text, input_buffer, sizeof(text));
        MOVE typed = bare_move(MOVE(input_move(text, INPUT_FIND)));
        if (typed == ponder_move && make_move(typed)) {
            // The pondering search goes on as the search of the engine's own
            // reply, on its clock; the expected reply is now the game's move.
            engine_state = ENGINE_THINKING;
            update_clocks();
            return 0;
        }
    }
    return 1;
}

int stop_search() {
    if (input_buffer[0] != 0 || smp_data->stop) return 1;
    if (time_is_up()) return 1;
    // A script or a pipe speaks to the console without waiting for its
    // replies: the engine's own search runs to its limits and makes its move
    // before the next line runs. Pondering and analysis give way to a line
    // as at a terminal; GUIs, on pipes too, are read as ever.
    if (protocol == PROTOCOL_CONSOLE && engine_state == ENGINE_THINKING && !input_is_terminal()) return 0;
    // A search that would never end by itself (pondering, analysis) gives way
    // to the next line of a command file as to a typed one; the engine's own
    // search and a test suite run to their limits first.
    const int endless = engine_state != ENGINE_THINKING && engine_state != ENGINE_TESTING;
    if (!(endless && command_file_line_waiting())) {
        if (!input_available()) return 0;
        // The end of input stops only the endless searches; a search on the
        // engine's own move finishes and plays first, and the main loop then
        // ends the program at its next read.
        if (input_at_end()) return endless;
    }

    MOVE line[GAME_STACK_SIZE];
    const int made = take_back_to_game(line);
    const GAME_ENTRY* game = board.game_entry;
    // An idle master has taken its root move back too; the machine makes it
    // again from the history when it leaves, so its entry must outlive the
    // command.
    const bool root_kept = root_entry != nullptr && root_entry < board.game_stack + GAME_STACK_SIZE;
    const GAME_ENTRY root_move = root_kept ? *root_entry : GAME_ENTRY{};
    read_line(input_buffer, INPUT_BUFFER_SIZE);
    int stop = 0;
    switch (command(input_buffer)) {
    case CMD_DEFERRED: stop = 1; break;
    case CMD_DONE: break;
    default: stop = poll_move(); break;
    }
    if (ping && protocol == PROTOCOL_UCI) {
        print("readyok\n");
        ping = 0;
    }
    if (root_kept && board.game_entry <= root_entry) *root_entry = root_move;
    restore_search_line(game, line, made);
    if (!stop) input_buffer[0] = 0;
    return stop;
}
