// The evaluation tuner: random local search over the weights. Each pass
// scales three or four weights by random factors, replays the decided games
// of a PGN file and sums how far each losing move falls short of what short
// searches think best; a change is kept when that sum falls.
#include <algorithm>
#include <cstring>

#include "eval/eval.h"
#include "files/files.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

namespace {

constexpr uint32_t NO_SCORE = 0x80000000u;
constexpr int TUNE_SKIP_PLIES = 20;   // the opening plies of a game say nothing

// A search of the current position as a PV node with the open window.
int32_t tune_search(int32_t depth) {
    root_entry = board.game_entry;
    nodes_until_check = nodes_per_check;
    search_call(&board.search_stack[0], 0, depth, 1, -MATE, MATE, board.move_stack, NODE_PV, SEARCH_RETURN);
    return search(&board.search_stack[1]);
}

// A line that came while the tuner worked is read at the end of a pass when
// the searches did not read it themselves (from a script or a pipe they
// never do, so every pass is measured whole). 1 at the end of input: the
// run ends there, and the program after its weights are printed.
int read_pending_line() {
    if (input_buffer[0] != 0 || !line_waiting()) return 0;
    if (input_at_end()) return 1;
    read_line(input_buffer, INPUT_BUFFER_SIZE);
    return 0;
}

}  // namespace

void modify_eval(EVAL_PARAMETER* table, int failures) {
    int rows = 0;
    while (table[rows].values != nullptr) rows++;
    if (rows == 0) return;
    const int changes = 4 - std::min(failures / 4, 1);
    for (int i = 0; i < changes; i++) {
        const uint64_t v = random_hashkey();
        const uint32_t lo = uint32_t(v), hi = uint32_t(v >> 32), mid = uint32_t(v >> 16);
        const int row = int(lo % uint32_t(rows));
        EVAL_PARAMETER& p = table[row];
        int x = 0, y = 0;
        if (p.dimensions >= 1) x = int(mid % uint32_t(p.size1));
        if (p.dimensions == 2) y = int(hi % uint32_t(p.size2));
        int16_t& value = p.values[p.dimensions == 2 ? x * p.size2 + y : x];
        const float factor = 0.7807764064f + float(uint32_t(v >> 48)) * 7.629510946571827e-06f;
        const int old = value;
        const int target = int(float(old) * factor);
        print("Modifying %i[%i][%i] by %.3f: %i to %i\n", row, x, y, double(factor), old, target);
        value = int16_t(target + int(v % 5) - 2);
        if (p.values == &piece_square_value[WHITE][0][0]) mirror_piece_square_values();
    }
}

int tune_pgn_func(void* data, PGN_GAME* game) {
    uint32_t* score = static_cast<uint32_t*>(data);
    int winner;
    if (!strncmp(game->result, "1-0", 3)) winner = WHITE;
    else if (!strncmp(game->result, "0-1", 3)) winner = BLACK;
    else return 1;
    if (board.game_entry - board.game_stack <= TUNE_SKIP_PLIES) return 0;
    if (board.side_tm != winner) return 0;
    // A line waiting to be run ends the pass: its searches would stop at once.
    if (input_buffer[0] != 0) return 1;

    const MOVE loser_move = board.game_entry[-1].move;
    unmake_move();
    const VALUE best = VALUE(tune_search(3 * PLY));
    make_move(loser_move);
    const VALUE played = VALUE(-tune_search(2 * PLY));
    if (played < best) *score += uint32_t(best - played);
    return 0;
}

void tune_pgn(const char* path) {
    const int n = pgn_open(path);
    if (n < 0) return;
    if (n == 0) {
        print("%.900s: no games found.\n", path);
        return;
    }
    initialize_params(best_params);
    copy_params(eval_parameter, best_params);
    input_buffer[0] = 0;
    engine_state = ENGINE_ANALYSING;
    smp_block[board.id].idle = 0;
    int failures = 0;
    uint32_t best = NO_SCORE;
    {
        // The passes replay every game on the board; the game in progress
        // is back before the line that ends them runs.
        const KEPT_GAME kept;
        for (;;) {
            copy_params(best_params, eval_parameter);
            modify_eval(eval_parameter, failures);
            hash_clear();
            uint32_t delta = 0;
            for (int g = 1; g <= n && input_buffer[0] == 0; g++) pgn_load(g, tune_pgn_func, &delta);
            // A pass cut short by a line of input measured only part of the games.
            const int whole = input_buffer[0] == 0;
            if (whole && delta < best) {
                copy_params(eval_parameter, best_params);
                failures = 0;
                best = delta;
            } else {
                failures++;
            }
            print("Score delta=%u best=%u\n", delta, best);
            if (read_pending_line() || input_buffer[0] != 0) break;
        }
    }
    // The tuner's own "exit" ends the run; any other line ends it too and is
    // left to run in the console afterwards.
    if (input_buffer[0] != 0 && command(input_buffer) == CMD_DEFERRED) input_buffer[0] = 0;
    print_params(best_params);
    free_params(best_params);
    engine_state = ENGINE_IDLE;
}
