// The command table of the two analysis modes (console and xboard), the
// commands that enter and leave them, and the status line of a search.
#include "frontend/frontend.h"
#include "search/search.h"

const COMMAND an_commands[] = {
    {0, ".", nullptr, 0, cmd_stats},
    {0, "bk", nullptr, 0, cmd_null},
    {0, "display", nullptr, 0, cmd_display},
    {0, "exit", nullptr, 1, cmd_analyze_exit},
    {0, "hint", nullptr, 0, cmd_null},
    {0, "new", nullptr, 1, cmd_new},
    {0, "setboard", nullptr, 1, cmd_setboard},
    {0, "undo", nullptr, 1, cmd_undo},
    {0, nullptr, nullptr, 0, nullptr},
};

void cmd_analyze() {
    yarvo_side = EMPTY;
    protocol = 3;
    initialize_cmds();
}

void cmd_analyze_x() {
    yarvo_side = EMPTY;
    protocol = 4;
    initialize_cmds();
}

void cmd_analyze_exit() {
    engine_state = 0;
    protocol = protocol == 4 ? 1 : 0;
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
