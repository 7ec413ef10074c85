// The native console's command table and the handlers of the console's own
// commands: positions and moves, perft, the benchmark, hash sizes, notation
// and output settings, command files.
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "files/files.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

const COMMAND def_commands[] = {
    {0, "analyze", "enter analysis mode", RUN_WHEN_IDLE, cmd_analyze},
    {0, "bench", "benchmark chess search speed", RUN_WHEN_IDLE, cmd_bench},
    {0, "bookc", "create a book from a pgn file", RUN_WHEN_IDLE, cmd_bookc},
    {0, "bookl", "load an opening book (YARVO native format)", RUN_ANY_TIME, cmd_bookl},
    {0, "bookp", "probe the current position in the opening book for a move", RUN_WHEN_IDLE, cmd_bookp},
    {0, "display", "display the current board position", RUN_ANY_TIME, cmd_display},
    {0, "divide", "display perft counts to depth - 1 for each root move", RUN_WHEN_IDLE, cmd_divide},
    {0, "easy", "turn pondering off", RUN_UNLESS_PONDERING, cmd_easy},
    {0, "eval", "display the static evaluation for the current position", RUN_ANY_TIME, cmd_eval},
    {0, "evalparam", "set an evaluation function parameter", RUN_WHEN_IDLE, cmd_evalparam},
    {0, "exit", "exit YARVO", RUN_ANY_TIME, cmd_exit},
    {0, "quit", "exit YARVO", RUN_ANY_TIME, cmd_exit},
    {0, "go", "set YARVO to move", RUN_UNLESS_PONDERING, cmd_go},
    {0, "hard", "turn pondering on", RUN_ANY_TIME, cmd_hard},
    {0, "hash", "set the hash table size for the various hash tables", RUN_ANY_TIME, cmd_hash},
    {0, "hashprobe", "display hash information for the current position", RUN_ANY_TIME, cmd_hashprobe},
    {0, "help", "display a list of commands", RUN_ANY_TIME, cmd_help},
    {0, "history", "display the move history of the current game", RUN_ANY_TIME, cmd_history},
    {0, "flip",
     "flip the board position from rank 1 to 8, reversing colors to create a symmetric position",
     RUN_WHEN_IDLE, cmd_flip},
    {0, "force", "set YARVO to move for neither side", RUN_WHEN_IDLE, cmd_force},
    {0, "level", "set the time control", RUN_WHEN_IDLE, cmd_level},
    {0, "load", "load a specific game from the internal PGN database", RUN_WHEN_IDLE, cmd_load},
    {0, "moves", "display all legal moves", RUN_ANY_TIME, cmd_moves},
    {0, "mp", "set the maximum number of processors to use", RUN_ANY_TIME, cmd_mp},
    {0, "new", "start a new game", RUN_WHEN_IDLE, cmd_new},
    {0, "notation", "set the notation for displaying moves in coordinate, SAN, and LSAN.", RUN_ANY_TIME,
     cmd_notation},
    {0, "omin", "(output minimum) set the minimum output limit in nodes", RUN_ANY_TIME, cmd_omin},
    {0, "nopost", "turn search output off", RUN_ANY_TIME, cmd_nopost},
    {0, "open", "open a PGN file into the internal database", RUN_WHEN_IDLE, cmd_open},
    {0, "perf", "time the move generator over a number of runs", RUN_WHEN_IDLE, cmd_perf},
    {0, "perft", "count the move paths of the current position to a depth", RUN_WHEN_IDLE, cmd_perft},
    {0, "post", "turn search output on", RUN_ANY_TIME, cmd_post},
    {0, "save", "save the current game into a PGN file", RUN_ANY_TIME, cmd_save},
    {0, "sd", "set YARVO to think for a certain depth each move", RUN_ANY_TIME, cmd_sd},
    {0, "setboard", "sets up a new FEN position", RUN_WHEN_IDLE, cmd_setboard},
    {0, "setfen", "sets up a FEN position from a file, given a line number", RUN_WHEN_IDLE, cmd_setfen},
    {0, "sort", "displays all moves for this position in a sorted order along with their scores",
     RUN_ANY_TIME, cmd_sort},
    {0, "source",
     "read the contents of a file as if they were commands, then return to standard input", RUN_ANY_TIME,
     cmd_source},
    {0, "st", "set YARVO to think for a certain time each move", RUN_ANY_TIME, cmd_st},
    {0, "test", "run YARVO on an EPD test suite", RUN_WHEN_IDLE, cmd_test},
    {0, "testeval", "test the symmetry of YARVO's eval", RUN_WHEN_IDLE, cmd_testeval},
    {0, "tune",
     "Given a pgn file of good quality games, tune the evaluation function to best match the moves",
     RUN_WHEN_IDLE, cmd_tune},
    {0, "fit", "fit the evaluation weights to a file of positions and game results", RUN_WHEN_IDLE, cmd_fit},
    {0, "fitdata", "write the quiet positions of pgn games, with their results, for fit", RUN_WHEN_IDLE,
     cmd_fitdata},
    {0, "uci", "switch to the UCI protocol (a GUI sends this itself)", RUN_WHEN_IDLE, cmd_uci},
    {0, "undo", "undoes a move", RUN_WHEN_IDLE, cmd_undo},
    {0, "verify", "check the board's records against each other", RUN_ANY_TIME, cmd_verify},
    {0, "xboard", "switch to the xboard protocol (a GUI sends this itself)", RUN_ANY_TIME, cmd_xboard},
    {0, nullptr, nullptr, 0, nullptr},
};

namespace {

constexpr int MOVE_LIST_SIZE = 1024;
constexpr int SAVE_NAME_SIZE = 128;

// A file name taken out of the command line, which the files' own readers
// reuse while they work.
struct FILE_NAME {
    char text[INPUT_BUFFER_SIZE];
    explicit FILE_NAME(const char* name) {
        size_t n = strnlen(name, sizeof(text) - 1);
        memcpy(text, name, n);
        text[n] = 0;
    }
};

// The byte count of a `hash` size: its leading number (after blanks and a
// sign, as atoll reads it) times the unit its text names. The number is held
// against the limit before it is multiplied, so no size can wrap. Answers -1
// for a size of 0 or below, 1 for one beyond the limit, else 0 with *bytes set.
int read_hash_bytes(const char* text, uint64_t* bytes) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    int negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    uint64_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + uint64_t(*p - '0');
        if (n > HASH_BYTES_LIMIT) {
            if (negative) return -1;
            return 1;
        }
    }
    if (negative || n == 0) return -1;
    uint64_t unit = 1;
    if (strchr(text, 'K')) unit = 1024;
    else if (strchr(text, 'M')) unit = 1048576;
    else if (strchr(text, 'G')) unit = 1073741824;
    if (n > HASH_BYTES_LIMIT / unit) return 1;
    *bytes = n * unit;
    return 0;
}

// perft and divide look at the input before each subtree of this many plies:
// often enough to answer within moments, too seldom to cost anything.
constexpr int PERFT_POLL_DEPTH = 3;
int perft_stopped = 0;

// The game position the count started from.
GAME_ENTRY* perft_root = nullptr;

// A line typed at the terminal during perft or divide is handled as during
// a benchmark's searches: a command that may run while the engine is busy
// runs at once, on the game position (`exit` and the end of input end the
// program); anything else stops the count and is left in the input buffer,
// where the main loop runs it next. From a script or a pipe nothing is read
// until the count is done.
int perft_poll() {
    if (!input_available()) return 0;
    // The count's moves are taken back while the line runs and kept, to be
    // made again afterwards: the history above the game may be written over
    // by the command (a move text with its check mark is made and unmade).
    MOVE line[MAX_PLY];
    int count = take_back_to(perft_root, line);
    read_line(input_buffer, INPUT_BUFFER_SIZE);
    int ran = command(input_buffer) == CMD_DONE;
    while (count > 0) make_move(line[--count]);
    if (ran) {
        input_buffer[0] = 0;
        return 0;
    }
    print("Count stopped by: %.900s\n", input_buffer);
    return 1;
}

// perft's count, with the input polled before every subtree of the last
// PERFT_POLL_DEPTH plies; 0 once stopped.
uint64_t perft_polled(int depth, MOVE* list) {
    if (depth <= PERFT_POLL_DEPTH) return perft(depth, list);
    BITBOARD checkers = check_squares();
    MOVE* end = checkers ? generate_evasions(list, checkers) : generate_moves(list);
    uint64_t count = 0;
    for (MOVE* m = list; m < end && !perft_stopped; m++) {
        if (depth - 1 <= PERFT_POLL_DEPTH && perft_poll()) {
            perft_stopped = 1;
            break;
        }
        if (!make_move(*m)) continue;
        count += perft_polled(depth - 1, end);
        unmake_move();
    }
    return count;
}

int read_depth() {
    int depth = atoi(cmd_input.arg[1]);
    if (depth < 1 || depth > 63) {
        print("Depth must be between 1 and 63.\n");
        return 0;
    }
    return depth;
}

}  // namespace

// The benchmark and the test suites search positions of their own on the
// one board: the game in progress, its clocks and its time control come
// back when they end.
void cmd_bench() {
    const KEPT_GAME kept;
    begin_tool();
    run_benchmark();
    end_tool();
}

void cmd_bookc() {
    if (cmd_input.arg_count != 6) {
        print("Usage: bookc pgn_file book_file min_play max_depth win_percent\n");
        return;
    }
    FILE_NAME pgn(cmd_input.arg[1]), book(cmd_input.arg[2]);
    book_update(pgn.text, book.text, atoi(cmd_input.arg[3]), atoi(cmd_input.arg[4]), atoi(cmd_input.arg[5]));
}

void cmd_bookl() {
    if (cmd_input.arg_count != 2) {
        print("Usage: bookl book_file\n");
        return;
    }
    book_load(FILE_NAME(cmd_input.arg[1]).text);
}

void cmd_bookp() { book_probe(); }

void cmd_display() { print("%B", &board); }

void cmd_divide() {
    if (cmd_input.arg_count != 2) {
        print("Usage: divide depth\n");
        return;
    }
    int depth = read_depth();
    if (depth == 0) return;
    MOVE list[MOVE_LIST_SIZE];
    MOVE* end = generate_legal_moves(list);
    int32_t start = get_time();
    uint64_t total = 0;
    perft_stopped = 0;
    perft_root = board.game_entry;
    engine_state = ENGINE_THINKING;
    begin_tool();
    for (MOVE* m = list; m < end; m++) {
        if (!make_move(*m)) continue;
        // perft counts depth 0 like depth 1; below a root move at depth 1
        // there is exactly the one path.
        uint64_t count = depth > 1 ? perft_polled(depth - 1, board.move_stack) : 1;
        unmake_move();
        if (perft_stopped) break;
        total += count;
        print("%5M=%L\n", *m, count);
    }
    end_tool();
    engine_state = ENGINE_IDLE;
    if (!perft_stopped) print("moves=%L time=%T\n", total, get_time() - start);
}

void cmd_eval() { print("%V\n", evaluate(&board.eval_info[0])); }

void cmd_evalparam() {
    set_eval_param(cmd_input.arg, cmd_input.arg_count);
    smp_pool_changed();
}

void cmd_exit() { exit(0); }

// The mirrored position was not reached by the game's moves: taking one back
// (undo, history) would unmake it on the wrong board. It starts a game of
// its own, whose result is found afresh.
void cmd_flip() {
    flip_board();
    board.game_entry = board.game_stack;
    game_over = 0;
    game_result = RESULT_NONE;
}

void cmd_mp() {
    if (cmd_input.arg_count != 2) {
        print("Usage: mp number_of_processors\n");
        return;
    }
    const int n = atoi(cmd_input.arg[1]);
    if (n < 1 || n > MAX_PROCESSORS) {
        print("Invalid number of processors. Must be 1-%i.\n", MAX_PROCESSORS);
        return;
    }
    set_processor_count(n);
}

void cmd_hash() {
    if (cmd_input.arg_count != 3) {
        print("Usage: hash table_type size\n");
        return;
    }
    const char* type = cmd_input.arg[1];
    const char* size_text = cmd_input.arg[2];

    int table = -1;
    for (int t = 0; t < TABLE_COUNT; t++)
        if (!strcmp(type, table_name_str[t])) table = t;
    if (table < 0) {
        print("Invalid table type. Valid parameters are \"trans\", \"qsearch\", \"eval\", and "
              "\"pawn\".\n");
        return;
    }
    uint64_t bytes = 0;
    const int range = read_hash_bytes(size_text, &bytes);
    const int result = range < 0 ? RESIZE_TOO_SMALL : range > 0 ? RESIZE_TOO_LARGE : hash_resize(table, bytes);
    report_resize(table, result, size_text);
}

void report_resize(int table, int result, const char* size_text) {
    switch (result) {
    case RESIZE_DONE: print("%s hash size set to %s\n", table_name_str[table], size_text); break;
    case RESIZE_TOO_SMALL: print("Hash size too small: %s\n", size_text); break;
    case RESIZE_TOO_LARGE: print("Hash size too large: %s\n", size_text); break;
    default: break;   // the allocation has said why
    }
}

void resize_trans_mb(int mb) {
    char text[24];
    snprintf(text, sizeof(text), "%iM", mb);
    report_resize(TABLE_TRANS, hash_resize(TABLE_TRANS, uint64_t(mb) << 20), text);
}

void cmd_hashprobe() { hash_print(); }

void cmd_help() { display_help(); }

void cmd_history() {
    GAME_ENTRY* top = board.game_entry;
    while (board.game_entry > board.game_stack) unmake_move();
    int white_last = 0;
    int first = 1;
    while (board.game_entry < top) {
        MOVE move = board.game_entry->move;
        if (first && board.side_tm == BLACK) {
            print("%i. ...\t%M\n", board.move_number, move);
        } else if (board.side_tm == WHITE) {
            print("%i. %M", board.move_number, move);
            white_last = 1;
        } else {
            print("\t%M\n", move);
            white_last = 0;
        }
        first = 0;
        if (!make_move(move)) break;
    }
    if (white_last) print("\n");
}

void cmd_load() {
    if (cmd_input.arg_count != 2) {
        print("Usage: load game_number\n");
        return;
    }
    pgn_load(atoi(cmd_input.arg[1]), nullptr, nullptr);
}

void cmd_moves() {
    MOVE list[MOVE_LIST_SIZE];
    MOVE* end = generate_legal_moves(list);
    int count = int(end - list);
    print("%i move%s: ", count, count == 1 ? "" : "s");
    for (MOVE* m = list; m < end; m++) print("%M ", *m);
    print("\n");
}

void cmd_new() {
    initialize_board(nullptr);
    refused_position[0] = 0;
    hash_clear();
}

void cmd_notation() {
    if (cmd_input.arg_count != 2) {
        print("Usage: notation coord[inate]|san|lsan\n");
        return;
    }
    const char* word = cmd_input.arg[1];
    if (!strcmp(word, "coordinate") || !strcmp(word, "coord")) notation = 0;
    else if (!strcmp(word, "san") || !strcmp(word, "SAN")) notation = 1;
    else if (!strcmp(word, "lsan") || !strcmp(word, "LSAN")) notation = 2;
}

void cmd_omin() {
    if (cmd_input.arg_count != 2) {
        print("Usage: omin node_count\n");
        return;
    }
    int limit = atoi(cmd_input.arg[1]);
    if (limit < 0) {
        print("Node count must be >= 0.\n");
        return;
    }
    output_limit = limit;
    print("Output minimum set at %i nodes.\n", limit);
}

void cmd_open() {
    if (cmd_input.arg_count != 2) {
        print("Usage: open pgn_file_name\n");
        return;
    }
    pgn_open(FILE_NAME(cmd_input.arg[1]).text);
}

void cmd_perf() {
    if (cmd_input.arg_count != 2) {
        print("Usage: perf iterations\n");
        return;
    }
    int iterations = atoi(cmd_input.arg[1]);
    int32_t start = get_time();
    for (int i = 0; i < iterations; i++) generate_moves(board.move_stack);
    int32_t elapsed = get_time() - start;
    int64_t m = generate_moves(board.move_stack) - board.move_stack;
    uint64_t generated = iterations > 0 ? uint64_t(iterations) * uint64_t(m) : 0;
    // Under a millisecond the clock cannot tell the rate: none is given
    // rather than an infinite one.
    if (elapsed > 0) print("moves=%L rate=%.2f\n", generated, double(float(generated) / float(elapsed)) * 0.001);
    else print("moves=%L (under a millisecond: no rate)\n", generated);
}

void cmd_perft() {
    if (cmd_input.arg_count != 2) {
        print("Usage: perft depth\n");
        return;
    }
    int depth = read_depth();
    if (depth == 0) return;
    int32_t start = get_time();
    perft_stopped = 0;
    perft_root = board.game_entry;
    engine_state = ENGINE_THINKING;
    begin_tool();
    uint64_t count = perft_polled(depth, board.move_stack);
    end_tool();
    engine_state = ENGINE_IDLE;
    if (!perft_stopped) print("moves=%L time=%T\n", count, get_time() - start);
}

void cmd_save() {
    if (cmd_input.arg_count != 2) {
        print("Usage: save file_name\n");
        return;
    }
    // A longer name would have to be cut, and the game written elsewhere.
    if (strlen(cmd_input.arg[1]) > SAVE_NAME_SIZE - 1) {
        print("File name too long (at most %i characters).\n", SAVE_NAME_SIZE - 1);
        return;
    }
    char name[SAVE_NAME_SIZE];
    strcpy(name, cmd_input.arg[1]);
    pgn_save(name);
}

void cmd_setfen() {
    if (cmd_input.arg_count != 3) {
        print("Usage: setfen fen_file position_number\n");
        return;
    }
    FILE* file = open_input_file(cmd_input.arg[1], 0);
    if (file == nullptr) return;
    int wanted = atoi(cmd_input.arg[2]);
    char line[INPUT_BUFFER_SIZE];
    int found = 0;
    for (int n = 1; wanted >= 1 && fgets(line, sizeof(line), file); n++) {
        if (n == wanted) {
            found = 1;
            break;
        }
    }
    fclose(file);
    // A line number outside the file changes nothing.
    if (!found) return;
    size_t end = strcspn(line, "\r\n");
    line[end] = 0;

    memcpy(cmd_input.line, line, sizeof(line));
    cmd_parse(" \t\n");
    char fen[INPUT_BUFFER_SIZE];
    int length = 0;
    fen[0] = 0;
    for (int i = 0; i < cmd_input.arg_count; i++) {
        const char* word = cmd_input.arg[i];
        if (!strcmp(word, "am") || !strcmp(word, "bm") || !strcmp(word, "id")) break;
        int n = int(strlen(word));
        if (length + n + 1 >= int(sizeof(fen))) break;
        memcpy(fen + length, word, size_t(n));
        length += n;
        fen[length++] = ' ';
        fen[length] = 0;
    }
    initialize_board(fen);
}

void cmd_sort() {
    SEARCH_BLOCK* block = &board.search_stack[0];
    SEARCH_BLOCK saved = *block;
    MOVE saved_threat = board.threat_move[0];
    // A fresh node at ply 0 with no hash move: every other field is 0.
    memset(block, 0, sizeof(*block));
    block->alpha = -MATE;
    block->beta = MATE;
    block->best_score = -MATE;
    block->checkers = check_squares();
    // A list of its own: sort may run during a search, whose lists start at
    // the bottom of the board's move stack.
    MOVE list[MOVE_LIST_SIZE];
    block->first_move = block->next_move = block->last_move = list;
    board.threat_move[0] = 0;
    for (MOVE m = select_move(block); m; m = select_move(block)) print("%5M: %5i\n", m, int(m >> 15));
    board.threat_move[0] = saved_threat;
    *block = saved;
}

void cmd_source() {
    if (cmd_input.arg_count != 2) {
        print("Usage: source source_file\n");
        return;
    }
    FILE* file = open_input_file(cmd_input.arg[1], 1);
    // The file being read, if any, is given up either way: files do not nest.
    if (file == nullptr) end_command_files();
    else start_command_file(file, cmd_input.arg[1]);
}

void cmd_test() {
    if (cmd_input.arg_count != 3) {
        print("Usage: test file_name time_per_position\n");
        return;
    }
    const KEPT_GAME kept;
    set_time_control(0, 0, atoi(cmd_input.arg[2]));
    begin_tool();
    test_epd(FILE_NAME(cmd_input.arg[1]).text);
    end_tool();
}

void cmd_testeval() {
    if (cmd_input.arg_count != 2) {
        print("Usage: test file_name\n");
        return;
    }
    const KEPT_GAME kept;
    begin_tool();
    test_eval(FILE_NAME(cmd_input.arg[1]).text);
    end_tool();
}

void cmd_fit() {
    if (cmd_input.arg_count < 2 || cmd_input.arg_count > 5) {
        print("Usage: fit file_name [passes [processes [others_file_name]]]\n");
        return;
    }
    const int passes = cmd_input.arg_count > 2 ? atoi(cmd_input.arg[2]) : FIT_PASSES;
    int processes = FIT_PROCESSES;
    if (cmd_input.arg_count > 3) {
        processes = atoi(cmd_input.arg[3]);
    } else {
        cpu_set_t cpus;
        if (sched_getaffinity(0, sizeof(cpus), &cpus) == 0) processes = CPU_COUNT(&cpus);
    }
    if (passes < 0 || processes < 1 || processes > FIT_MAX_PROCESSES) {
        print("Passes must be 0 or more, processes 1 to %i.\n", FIT_MAX_PROCESSES);
        return;
    }
    const FILE_NAME others(cmd_input.arg_count > 4 ? cmd_input.arg[4] : "");
    fit_weights_to(FILE_NAME(cmd_input.arg[1]).text, passes, processes,
                   cmd_input.arg_count > 4 ? others.text : nullptr);
    smp_pool_changed();
}

void cmd_fitdata() {
    if (cmd_input.arg_count != 3) {
        print("Usage: fitdata pgn_file_name positions_file_name\n");
        return;
    }
    FILE_NAME pgn(cmd_input.arg[1]), out(cmd_input.arg[2]);
    fit_data(pgn.text, out.text);
}

void cmd_tune() {
    if (cmd_input.arg_count != 2) {
        print("Usage: tune file_name\n");
        return;
    }
    FILE_NAME path(cmd_input.arg[1]);
    protocol = PROTOCOL_TUNING;
    initialize_cmds();
    begin_tool();
    tune_pgn(path.text);
    end_tool();
    smp_pool_changed();
    protocol = PROTOCOL_CONSOLE;
    initialize_cmds();
}

void cmd_verify() { verify(); }
