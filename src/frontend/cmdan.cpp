// The command table of the two analysis modes (console and xboard), the
// commands that enter and leave them, and the status line of a search.
#include <cstdio>
#include <cstring>

#include "frontend/frontend.h"
#include "search/search.h"

// Table sizes and the number of processors end the analysis search and take
// effect as the analysis goes on, for every processor alike.
const COMMAND an_commands[] = {
    {0, ".", nullptr, RUN_ANY_TIME, cmd_stats},
    {0, "bk", nullptr, RUN_ANY_TIME, cmd_null},
    {0, "display", nullptr, RUN_ANY_TIME, cmd_display},
    {0, "eval", nullptr, RUN_ANY_TIME, cmd_eval},
    {0, "exit", nullptr, RUN_WHEN_IDLE, cmd_analyze_exit},
    {0, "hash", nullptr, RUN_WHEN_IDLE, cmd_hash},
    {0, "hint", nullptr, RUN_ANY_TIME, cmd_null},
    {0, "moves", nullptr, RUN_ANY_TIME, cmd_moves},
    {0, "mp", nullptr, RUN_WHEN_IDLE, cmd_mp},
    {0, "new", nullptr, RUN_WHEN_IDLE, cmd_new},
    {0, "setboard", nullptr, RUN_WHEN_IDLE, cmd_setboard},
    {0, "undo", nullptr, RUN_WHEN_IDLE, cmd_undo},
    {0, nullptr, nullptr, 0, nullptr},
};

int refused_in_analysis(const char* line) {
    if (protocol != PROTOCOL_CONSOLE_ANALYSIS && protocol != PROTOCOL_XBOARD_ANALYSIS) return 0;
    char word[64];
    if (sscanf(line, "%63s", word) != 1) return 0;
    const COMMAND* rows = protocol == PROTOCOL_CONSOLE_ANALYSIS ? def_commands : xb_commands;
    for (const COMMAND* row = rows; row->name; row++) {
        if (strcmp(row->name, word)) continue;
        if (protocol == PROTOCOL_XBOARD_ANALYSIS) print("Error (not legal in analysis mode): %s\n", word);
        else print("%s cannot be used while analysing; exit leaves analysis mode.\n", word);
        return 1;
    }
    return 0;
}

void cmd_analyze() {
    yarvo_side = EMPTY;
    protocol = PROTOCOL_CONSOLE_ANALYSIS;
    initialize_cmds();
}

void cmd_analyze_x() {
    yarvo_side = EMPTY;
    protocol = PROTOCOL_XBOARD_ANALYSIS;
    initialize_cmds();
}

void cmd_analyze_exit() {
    engine_state = ENGINE_IDLE;
    protocol = protocol == PROTOCOL_XBOARD_ANALYSIS ? PROTOCOL_XBOARD : PROTOCOL_CONSOLE;
    initialize_cmds();
}

// Time in centiseconds, nodes, the moves of this iteration still to come
// (the one being searched included), all root moves, and the move being
// searched. Before the first root move is handed out, the move about to be
// searched stands in for it.
void cmd_stats() {
    sum_stats();
    int32_t next = int32_t(next_root_move - root_move_list);
    int32_t current = next > 0 ? next - 1 : 0;
    int32_t left = root_move_count - current;
    if (root_move_count == 0) {
        print("stat01: %i %L 0 0 0\n", time_used() / 10, nodes + q_nodes);
        return;
    }
    print("stat01: %i %L 0 %i %i %M\n", time_used() / 10, nodes + q_nodes, left, root_move_count,
          root_move_list[current].move);
}
