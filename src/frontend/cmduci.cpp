// The UCI command table and the UCI handlers: the identification, position
// set-up with its moves, go with its limits and clocks, stop, ponderhit,
// isready, and the hash-size and processor-count options.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "smp/smp.h"
#include "search/search.h"

const COMMAND uci_commands[] = {
    {0, "debug", nullptr, RUN_ANY_TIME, cmd_null},
    {0, "go", nullptr, RUN_ANY_TIME, cmd_uci_go},
    {0, "isready", nullptr, RUN_ANY_TIME, cmd_isready},
    {0, "ponderhit", nullptr, RUN_ANY_TIME, cmd_ponderhit},
    {0, "position", nullptr, RUN_WHEN_IDLE, cmd_position},
    {0, "quit", nullptr, RUN_WHEN_IDLE, cmd_exit},
    {0, "setoption", nullptr, RUN_ANY_TIME, cmd_setoption},
    {0, "stop", nullptr, RUN_WHEN_IDLE, cmd_uci_stop},
    {0, "ucinewgame", nullptr, RUN_WHEN_IDLE, cmd_new},
    {0, nullptr, nullptr, 0, nullptr},
};

int32_t uci_bestmove_owed = 0;

namespace {

// The root moves a go's searchmoves lists; none = every legal move.
MOVE search_moves[MAX_ROOT_MOVES];
int search_move_count = 0;

// The words that end a searchmoves list.
int is_go_keyword(const char* word) {
    static const char* const keywords[] = {"wtime", "btime",    "winc",     "binc", "movestogo", "depth",
                                           "nodes", "mate",     "movetime", "infinite", "ponder", "searchmoves"};
    for (const char* k : keywords)
        if (!strcmp(word, k)) return 1;
    return 0;
}

// Reads the moves of a searchmoves list from token i on; the index of the
// first token after it. A move that is not legal here is dropped.
int read_search_moves(int i) {
    char text[INPUT_BUFFER_SIZE];
    for (; i < cmd_input.arg_count && !is_go_keyword(cmd_input.arg[i]); i++) {
        snprintf(text, sizeof(text), "%s", cmd_input.arg[i]);
        const MOVE move = bare_move(MOVE(input_move(text, INPUT_FIND)));
        if (move == 0) {
            print("info string searchmoves: %.900s is not a legal move here; dropped\n", cmd_input.arg[i]);
            continue;
        }
        int listed = 0;
        for (int k = 0; k < search_move_count; k++) listed |= search_moves[k] == move;
        if (!listed && search_move_count < MAX_ROOT_MOVES) search_moves[search_move_count++] = move;
    }
    return i;
}

// 1 when a go's words set a limit of time, depth, nodes or mate, or say it
// has none (infinite, ponder).
int limited(char* const* words, int count) {
    static const char* const limits[] = {"wtime", "btime", "movetime", "depth", "nodes", "mate", "infinite", "ponder"};
    for (int i = 1; i < count; i++)
        for (const char* l : limits)
            if (!strcmp(words[i], l)) return 1;
    return 0;
}

}  // namespace

void restrict_root_moves() {
    if (search_move_count == 0) return;
    int kept = 0;
    for (int i = 0; i < root_move_count; i++) {
        const MOVE move = bare_move(root_move_list[i].move);
        for (int k = 0; k < search_move_count; k++)
            if (search_moves[k] == move) root_move_list[kept++] = root_move_list[i];
    }
    search_move_count = 0;
    if (kept > 0) root_move_count = kept;
}

namespace {

// The longest FEN text position accepts, its terminating NUL included.
constexpr int POSITION_TEXT_SIZE = 256;

// Plays the moves from token i on, as far as they are legal; the first token
// that is no legal move ends the list and is skipped. Returns the index of
// the token after it.
int play_move_list(int i) {
    char text[INPUT_BUFFER_SIZE];
    for (; i < cmd_input.arg_count; i++) {
        snprintf(text, sizeof(text), "%s", cmd_input.arg[i]);
        if (input_move(text, INPUT_CHECK)) {
            snprintf(text, sizeof(text), "%s", cmd_input.arg[i]);
            if (input_move(text, INPUT_PLAY)) continue;
        }
        // The GUI learns which move it was: the game it sent is cut there.
        print("info string Illegal move %.900s: the move list is cut there\n", cmd_input.arg[i]);
        return i + 1;
    }
    return i;
}

// A number of milliseconds from a GUI, kept within what the clocks can add
// up without overflowing.
int32_t uci_ms(const char* text) {
    return int32_t(std::clamp(atoll(text), -1000000000LL, 1000000000LL));
}

}  // namespace

void cmd_uci() {
    protocol = PROTOCOL_UCI;
    notation = 0;
    initialize_cmds();
    end_prompt_line();
    print("id name YARVO%s\n", version_str);
    print("id author Ilvane\n");
    // The values in force (the settings file may have set them), so that a
    // GUI shows what the engine uses.
    const uint64_t mb = hash_size * 2 * sizeof(HASH_ENTRY) >> 20;
    print("option name Hash type spin default %i min 1 max 4096\n", int(std::clamp<uint64_t>(mb, 1, 4096)));
    print("option name Threads type spin default %i min 1 max %i\n", process_count, MAX_PROCESSORS);
    // Pondering is the GUI's to drive (go ponder); GUIs that enable it
    // through this option never ponder without it.
    print("option name Ponder type check default false\n");
    print("option name MultiPV type spin default %i min 1 max %i\n", multi_pv, MAX_MULTI_PV);
    print("uciok\n");
}

void cmd_isready() { ping = 1; }

// Threads: the number of processors, set as the mp command sets it (during a
// search, for the next one).
static void set_threads(const char* digits) {
    if (strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 1) return;
    const int n = atoi(digits);
    if (n < 1 || n > MAX_PROCESSORS) return;
    set_processor_count(n);
}

// The transposition table's size (Hash, in MB), given as hash trans NM
// gives it, the number of processors (Threads) and the number of lines
// (MultiPV) are the options; Ponder and any other option change nothing.
void cmd_setoption() {
    int name = -1, value = -1;
    for (int i = 1; i < cmd_input.arg_count; i++) {
        if (!strcmp(cmd_input.arg[i], "name") && name < 0) name = i + 1;
        else if (!strcmp(cmd_input.arg[i], "value") && value < 0) value = i + 1;
    }
    if (name < 0 || value < 0 || value >= cmd_input.arg_count || value != name + 2) return;
    if (!strcasecmp(cmd_input.arg[name], "Threads")) {
        set_threads(cmd_input.arg[value]);
        return;
    }
    if (!strcasecmp(cmd_input.arg[name], "MultiPV")) {
        const char* digits = cmd_input.arg[value];
        if (strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 3) return;
        const int n = atoi(digits);
        if (n >= 1 && n <= MAX_MULTI_PV) multi_pv = n;
        return;
    }
    if (strcasecmp(cmd_input.arg[name], "Hash")) return;
    const char* digits = cmd_input.arg[value];
    if (strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 4) return;
    int mb = atoi(digits);
    if (mb < 1 || mb > 4096) return;
    resize_trans_mb(mb);
}

void cmd_position() {
    int i = 1;
    while (i < cmd_input.arg_count) {
        const char* word = cmd_input.arg[i];
        if (!strcmp(word, "startpos")) {
            initialize_board(nullptr);
            refused_position[0] = 0;
            i++;
        } else if (!strcmp(word, "fen")) {
            char fen[POSITION_TEXT_SIZE];
            int end = i + 1;
            while (end < cmd_input.arg_count && strcmp(cmd_input.arg[end], "moves")) end++;
            // A text that does not fit, or is no position, is refused with
            // its moves: the next go has nothing to search.
            if (!join_args(i + 1, end, fen, POSITION_TEXT_SIZE)) {
                print("info string FEN text longer than %i characters; position refused\n",
                      POSITION_TEXT_SIZE - 1);
                refuse_position("FEN text too long");
                return;
            }
            i = end;
            if (!initialize_board(fen)) {
                refuse_position();
                return;
            }
            refused_position[0] = 0;
        } else if (!strcmp(word, "searchmoves")) {
            i = read_search_moves(i + 1) - 1;
            if (search_move_count == 0) print("info string searchmoves: no legal move listed; every move is searched\n");
        } else if (!strcmp(word, "moves")) {
            i = play_move_list(i + 1);
        } else {
            i++;
        }
    }
    // Only a go makes the engine search.
    yarvo_side = EMPTY;
}

void cmd_uci_go() {
    yarvo_side = board.side_tm;
    uci_bestmove_owed = 0;
    search_move_count = 0;
    mate_target = 0;
    set_time_control(0, 0, 0);
    set_depth_limit(0);
    max_nodes = 0;
    const int white = board.side_tm == WHITE;
    int32_t increment = 0, moves_to_go = 0, move_time = 0;
    for (int i = 1; i < cmd_input.arg_count; i++) {
        const char* word = cmd_input.arg[i];
        const char* next = i + 1 < cmd_input.arg_count ? cmd_input.arg[i + 1] : nullptr;
        if (!strcmp(word, "infinite") || !strcmp(word, "ponder")) {
            engine_state = ENGINE_UCI_UNBOUNDED;
        } else if (!strcmp(word, "searchmoves")) {
            i = read_search_moves(i + 1) - 1;
            if (search_move_count == 0) print("info string searchmoves: no legal move listed; every move is searched\n");
        } else if (!strcmp(word, "moves")) {
            // Moves may change the position only while nothing is searched
            // on it.
            if (engine_state == ENGINE_IDLE) i = play_move_list(i + 1) - 1;
            else break;
        } else if (next == nullptr) {
            break;
        } else if (!strcmp(word, "wtime") || !strcmp(word, "btime")) {
            if ((word[0] == 'w') == white) set_yarvo_clock(uci_ms(next));
            else set_opponent_clock(uci_ms(next));
            i++;
        } else if (!strcmp(word, "winc") || !strcmp(word, "binc")) {
            if ((word[0] == 'w') == white) increment = std::max(uci_ms(next), 0);
            i++;
        } else if (!strcmp(word, "movestogo")) {
            moves_to_go = std::clamp(atoi(next), 0, 1000000);
            i++;
        } else if (!strcmp(word, "movetime")) {
            move_time = std::max(uci_ms(next), 0);
            i++;
        } else if (!strcmp(word, "depth")) {
            set_depth_limit(std::clamp(atoi(next), 0, MAX_PLY));
            i++;
        } else if (!strcmp(word, "nodes")) {
            long long n = atoll(next);
            max_nodes = n > 0 ? uint64_t(n) : 0;
            i++;
        } else if (!strcmp(word, "mate")) {
            // The search runs until it has found a mate in so many moves, or
            // is stopped.
            mate_target = std::clamp(atoi(next), 0, MAX_PLY);
            engine_state = ENGINE_UCI_UNBOUNDED;
            i++;
        }
    }
    // A go without any limit searches until the GUI stops it.
    if (!limited(cmd_input.arg, cmd_input.arg_count)) engine_state = ENGINE_UCI_UNBOUNDED;
    // The engine's increment and the moves to the next time control feed the
    // clock rules of an xboard level; a fixed time per move is st's.
    time_control.increment = increment;
    time_control.moves = moves_to_go;
    time_control.moves_left = 2 * moves_to_go;
    time_control.move_time = move_time;
}

void cmd_uci_stop() {
    engine_state = ENGINE_IDLE;
    if (uci_bestmove_owed) {
        print("bestmove 0000\n");
        uci_bestmove_owed = 0;
    }
}

void cmd_ponderhit() {
    if (uci_bestmove_owed) {
        print("bestmove 0000\n");
        uci_bestmove_owed = 0;
        return;
    }
    // Only a running search without end becomes the real one; an idle
    // engine stays idle.
    if (engine_state == ENGINE_UCI_UNBOUNDED) engine_state = ENGINE_THINKING;
}
