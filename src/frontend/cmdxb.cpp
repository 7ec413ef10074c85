// The xboard command table and the handlers of xboard's commands, several
// of which the console shares: the protocol's feature list, who plays which
// side, pondering, search output, time controls, clocks and limits, ping,
// set-up of a position and taking back a move.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

const COMMAND xb_commands[] = {
    {0, ".", nullptr, RUN_ANY_TIME, cmd_stats},
    {0, "?", nullptr, RUN_WHEN_IDLE, cmd_null},
    {0, "accepted", nullptr, RUN_ANY_TIME, cmd_null},
    {0, "analyze", nullptr, RUN_WHEN_IDLE, cmd_analyze_x},
    {0, "easy", nullptr, RUN_ANY_TIME, cmd_easy},
    {0, "computer", nullptr, RUN_ANY_TIME, cmd_computer},
    {0, "cores", nullptr, RUN_WHEN_IDLE, cmd_cores},
    {0, "force", nullptr, RUN_WHEN_IDLE, cmd_force},
    // Pondering searches the position after the expected reply: it stops,
    // so that go gives the engine the side to move of the game itself.
    {0, "go", nullptr, RUN_UNLESS_PONDERING, cmd_go},
    {0, "hard", nullptr, RUN_ANY_TIME, cmd_hard},
    {0, "ics", nullptr, RUN_ANY_TIME, cmd_ics},
    {0, "level", nullptr, RUN_ANY_TIME, cmd_level},
    {0, "memory", nullptr, RUN_WHEN_IDLE, cmd_memory},
    {0, "new", nullptr, RUN_WHEN_IDLE, cmd_new},
    {0, "nopost", nullptr, RUN_ANY_TIME, cmd_nopost},
    {0, "otim", nullptr, RUN_ANY_TIME, cmd_otim},
    {0, "ping", nullptr, RUN_ANY_TIME, cmd_ping},
    {0, "post", nullptr, RUN_ANY_TIME, cmd_post},
    {0, "protover", nullptr, RUN_ANY_TIME, cmd_protover},
    {0, "quit", nullptr, RUN_ANY_TIME, cmd_exit},
    {0, "random", nullptr, RUN_ANY_TIME, cmd_null},
    {0, "rating", nullptr, RUN_ANY_TIME, cmd_rating},
    {0, "rejected", nullptr, RUN_ANY_TIME, cmd_rejected},
    {0, "result", nullptr, RUN_WHEN_IDLE, cmd_result},
    {0, "sd", nullptr, RUN_ANY_TIME, cmd_sd},
    {0, "setboard", nullptr, RUN_WHEN_IDLE, cmd_setboard},
    {0, "st", nullptr, RUN_ANY_TIME, cmd_st},
    {0, "time", nullptr, RUN_ANY_TIME, cmd_time},
    {0, "undo", nullptr, RUN_WHEN_IDLE, cmd_undo},
    {0, nullptr, nullptr, 0, nullptr},
};

// The longest position text setboard accepts, its terminating NUL included.
constexpr int SETBOARD_TEXT_SIZE = 256;

// Times typed by a user or sent by a GUI, in ms, kept within what the
// clocks can add up without overflowing (a little over eleven days).
static int32_t clock_ms(int64_t ms) {
    constexpr int64_t limit = 1000000000;
    return int32_t(std::clamp(ms, -limit, limit));
}

// A number of seconds, whole or with a decimal fraction, in ms: xboard sends
// "level 0 0:05 0.1" for five seconds and a tenth a move.
static int32_t increment_ms(const char* text) {
    double seconds = strtod(text, nullptr);
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::clamp(seconds, -1e6, 1e6);
    return clock_ms(std::llround(seconds * 1000));
}

void cmd_xboard() {
    protocol = PROTOCOL_XBOARD;
    initialize_cmds();
    end_prompt_line();
}

void cmd_protover() {
    if (cmd_input.arg_count != 2) {
        print("Usage: protover protocol_version\n");
        return;
    }
    if (atoi(cmd_input.arg[1]) <= 1) {
        print("tellusererror Only protover >= 2 supported.\n");
        exit(1);
    }
    print("feature ping=1\n");
    print("feature setboard=1\n");
    print("feature playother=0\n");
    print("feature san=%i\n", notation == 1 ? 1 : 0);
    print("feature usermove=0\n");
    print("feature time=1\n");
    print("feature draw=0\n");
    print("feature sigint=0\n");
    print("feature sigterm=0\n");
    print("feature reuse=1\n");
    print("feature analyze=1\n");
    print("feature myname=\"YARVO%s\"\n", version_str);
    print("feature colors=0\n");
    print("feature ics=1\n");
    print("feature name=0\n");
    print("feature pause=0\n");
    print("feature smp=1\n");
    print("feature memory=1\n");
    print("feature done=1\n");
}

// The count a GUI's cores or memory command gives: digits only, at least 1;
// 0 for anything else.
static int gui_count(const char* text) {
    if (strspn(text, "0123456789") != strlen(text) || strlen(text) > 6) return 0;
    return atoi(text);
}

// cores N: the number of processors, as mp sets it; a GUI that offers more
// than the pool can hold gets four.
void cmd_cores() {
    const int n = cmd_input.arg_count == 2 ? gui_count(cmd_input.arg[1]) : 0;
    if (n < 1) {
        print("Usage: cores number_of_processors\n");
        return;
    }
    set_processor_count(std::min(n, MAX_PROCESSORS));
}

// memory N: N megabytes for the transposition table, as hash trans NM gives it.
void cmd_memory() {
    const int mb = cmd_input.arg_count == 2 ? gui_count(cmd_input.arg[1]) : 0;
    if (mb < 1) {
        print("Usage: memory megabytes\n");
        return;
    }
    resize_trans_mb(mb);
}

void cmd_computer() {}

void cmd_rating() {}

void cmd_easy() { hard = 0; }

void cmd_force() { yarvo_side = EMPTY; }

void cmd_go() {
    if (position_refused()) {
        print("Error (illegal position): go\n");
        return;
    }
    yarvo_side = board.side_tm;
}

void cmd_hard() { hard = 1; }

void cmd_nopost() { post = 0; }

void cmd_level() {
    if (cmd_input.arg_count != 4) {
        print("Usage: level moves base increment\n");
        return;
    }
    // The base time is minutes, or minutes:seconds.
    const char* base_text = cmd_input.arg[2];
    int64_t base = int64_t(atoi(base_text)) * 60000;
    if (const char* colon = strchr(base_text, ':')) base += int64_t(atoi(colon + 1)) * 1000;
    // moves_left counts plies of both sides, twice the moves per period.
    int32_t moves = std::clamp(atoi(cmd_input.arg[1]), 0, 1000000);
    set_time_control(moves, clock_ms(base), increment_ms(cmd_input.arg[3]));
}

void cmd_st() {
    if (cmd_input.arg_count != 2) {
        print("Usage: st time\n");
        return;
    }
    // Seconds, whole or with a fraction: a GUI sends "st 0.5" for half a second.
    set_time_control(0, 0, std::max(increment_ms(cmd_input.arg[1]), 0));
}

void cmd_time() {
    if (cmd_input.arg_count != 2) {
        print("Usage: time time_in_centiseconds\n");
        return;
    }
    set_yarvo_clock(clock_ms(int64_t(atoi(cmd_input.arg[1])) * 10));
}

void cmd_otim() {
    if (cmd_input.arg_count != 2) {
        print("Usage: otim time_in_centiseconds\n");
        return;
    }
    set_opponent_clock(clock_ms(int64_t(atoi(cmd_input.arg[1])) * 10));
}

void cmd_ping() {
    if (cmd_input.arg_count != 2) {
        print("Usage: ping ping_number\n");
        return;
    }
    ping = atoi(cmd_input.arg[1]);
    // While pondering the answer cannot wait for a move of the engine's own.
    if (engine_state == ENGINE_PONDERING) {
        print("pong %i\n", ping);
        ping = 0;
    }
}

void cmd_ics() {
    if (cmd_input.arg_count != 2) {
        print("Usage: ics ics_host\n");
        return;
    }
    if (!strcmp(cmd_input.arg[1], "-")) return;
    ics_mode = 1;
    print("tellall Hello! This is YARVO %s playing (a computer program).\n", version_str);
}

void cmd_result() { game_over = 1; }

void cmd_post() { post = 1; }

void cmd_null() {}

// A GUI that rejects a feature gets the protocol's default: coordinate moves
// when it will not read SAN.
void cmd_rejected() {
    if (cmd_input.arg_count >= 2 && !strcmp(cmd_input.arg[1], "san")) notation = 0;
}

void cmd_sd() {
    if (cmd_input.arg_count != 2) {
        print("Usage: sd depth\n");
        return;
    }
    int depth = atoi(cmd_input.arg[1]);
    if (depth < 1 || depth > 63) {
        print("tellusererror Depth must be between 1 and 63.\n");
        return;
    }
    set_depth_limit(depth);
}

void cmd_setboard() {
    // A GUI is told in the form it shows its user; the refused position is
    // then neither searched nor played on.
    const int gui = protocol == PROTOCOL_XBOARD || protocol == PROTOCOL_XBOARD_ANALYSIS;
    if (cmd_input.arg_count < 3 || cmd_input.arg_count > 7) {
        if (gui) {
            refuse_position(cmd_input.arg_count < 3 ? "not enough information" : "too many fields");
            print("tellusererror Illegal position: %s\n", refused_position);
            return;
        }
        print("Usage: setboard board_position side_to_move [castle_status [ep_square "
              "[fifty_move_count [move_count]]]]\n");
        return;
    }
    char fen[SETBOARD_TEXT_SIZE];
    if (!join_args(1, cmd_input.arg_count, fen, SETBOARD_TEXT_SIZE)) {
        if (gui) {
            refuse_position("position text too long");
            print("tellusererror Illegal position: position text too long\n");
            return;
        }
        print("Position text longer than %i characters; position unchanged.\n",
              SETBOARD_TEXT_SIZE - 1);
        return;
    }
    if (initialize_board(fen, !gui)) {
        refused_position[0] = 0;
    } else if (gui) {
        refuse_position();
        print("tellusererror Illegal position: %s\n", refused_position);
    }
}

void cmd_undo() {
    if (board.game_entry <= board.game_stack) {
        if (protocol == PROTOCOL_XBOARD || protocol == PROTOCOL_XBOARD_ANALYSIS)
            print("Error (no move to undo): undo\n");
        else print("No move to undo.\n");
        return;
    }
    unmake_move();
    search_age = (search_age + 255) % 256;
    yarvo_side = EMPTY;
    game_over = 0;
    game_result = RESULT_NONE;
}
