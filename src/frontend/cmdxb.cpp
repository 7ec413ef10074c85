// The xboard command table and the handlers that xboard shares with the
// console: who plays which side, pondering, search output, depth limit,
// set-up of a position and taking back a move.
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "search/search.h"

const COMMAND xb_commands[] = {
    {0, "?", nullptr, 1, cmd_null},
    {0, "accepted", nullptr, 0, cmd_null},
    {0, "easy", nullptr, 0, cmd_easy},
    {0, "force", nullptr, 1, cmd_force},
    {0, "go", nullptr, 0, cmd_go},
    {0, "hard", nullptr, 0, cmd_hard},
    {0, "new", nullptr, 1, cmd_new},
    {0, "nopost", nullptr, 0, cmd_nopost},
    {0, "post", nullptr, 0, cmd_post},
    {0, "quit", nullptr, 0, cmd_exit},
    {0, "random", nullptr, 0, cmd_null},
    {0, "rejected", nullptr, 0, cmd_null},
    {0, "sd", nullptr, 0, cmd_sd},
    {0, "setboard", nullptr, 1, cmd_setboard},
    {0, "undo", nullptr, 1, cmd_undo},
    {0, nullptr, nullptr, 0, nullptr},
};

// The longest position text setboard accepts, its terminating NUL included.
constexpr int SETBOARD_TEXT_SIZE = 256;

void cmd_easy() { hard = 0; }

void cmd_force() { yarvo_side = EMPTY; }

void cmd_go() { yarvo_side = board.side_tm; }

void cmd_hard() { hard = 1; }

void cmd_nopost() { post = 0; }

void cmd_post() { post = 1; }

void cmd_null() {}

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
    max_depth = PLY * depth;
}

void cmd_setboard() {
    if (cmd_input.arg_count < 3 || cmd_input.arg_count > 7) {
        print("Usage: setboard board_position side_to_move [castle_status [ep_square "
              "[move_count [fifty_move_count]]]]\n");
        return;
    }
    char fen[SETBOARD_TEXT_SIZE];
    int length = 0;
    for (int i = 1; i < cmd_input.arg_count; i++) {
        int n = int(strlen(cmd_input.arg[i]));
        // A text that does not fit is refused whole rather than cut into a
        // different position.
        if (length + n + 1 >= SETBOARD_TEXT_SIZE) {
            print("Position text longer than %i characters; position unchanged.\n",
                  SETBOARD_TEXT_SIZE - 1);
            return;
        }
        memcpy(fen + length, cmd_input.arg[i], size_t(n));
        length += n;
        fen[length++] = ' ';
    }
    fen[length] = 0;
    initialize_board(fen);
}

void cmd_undo() {
    if (board.game_entry <= board.game_stack) {
        if (protocol == 1 || protocol == 4) print("Error (no move to undo): undo\n");
        else print("No move to undo.\n");
        return;
    }
    unmake_move();
    search_age = (search_age + 255) % 256;
    yarvo_side = EMPTY;
    game_over = 0;
    game_result = 0;
}
