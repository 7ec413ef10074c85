// The program's spine: start-up, the main loop that searches, plays and
// reads commands for the whole life of the program, the prompt, the
// game-result check, the root move list and the benchmark.
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

const char result_str[RESULT_COUNT][64] = {
    "*",
    "1-0 {White mates}",
    "0-1 {Black mates}",
    "0-1 {White resigns}",
    "1-0 {Black resigns}",
    "1/2-1/2 {Stalemate}",
    "1/2-1/2 {Fifty move rule}",
    "1/2-1/2 {Three repetitions}",
    "1/2-1/2 {Draw by insufficient material}",
    "1/2-1/2 {Draw by mutual agreement}",
};

char refused_position[80] = "";

int position_refused() {
    return refused_position[0] != 0 &&
           (protocol == PROTOCOL_XBOARD || protocol == PROTOCOL_UCI || protocol == PROTOCOL_XBOARD_ANALYSIS);
}

void refuse_position(const char* why) {
    if (why == nullptr) {
        // "FEN parse error: rank 1 missing\n" gives "rank 1 missing".
        why = fen_error;
        const char* prefix = "FEN parse error: ";
        if (!strncmp(why, prefix, strlen(prefix))) why += strlen(prefix);
    }
    snprintf(refused_position, sizeof refused_position, "%s", why);
    refused_position[strcspn(refused_position, "\n")] = 0;
    if (refused_position[0] == 0) snprintf(refused_position, sizeof refused_position, "illegal position");
    yarvo_side = EMPTY;
}

namespace {

struct BENCH_POSITION {
    const char* fen;
    int depth;
};

constexpr BENCH_POSITION bench_positions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 13},
    {"2Q2bk1/5pp1/p3p2p/q1p1P2P/1pP5/1P2B1P1/P4PK1/8 w - -", 16},
    {"r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq -", 12},
    {"rnbqk2r/pp2ppbp/3p1np1/8/3NP3/2N5/PPP1BPPP/R1BQK2R w KQkq -", 11},
    {"4q1kr/p6p/1prQPppB/4n3/4P3/2P5/PP2B2P/R5K1 w - -", 13},
    {"k2N4/1qpK1p2/1p6/1P4p1/1P4P1/8/8/8 w - -", 26},
    {"5k2/1p4pP/p7/1p1p4/8/2r3K1/6PP/8 w - -", 14},
    {nullptr, 0},
};

// The engine's own move, refused once the game history is full.
int play_engine_move(MOVE move) {
    if (game_history_full()) {
        print("Game history full; no more moves can be made.\n");
        return 0;
    }
    return make_move(move);
}

}  // namespace

void initialize_program(int processors) {
    initialize_data();
    initialize_cmds();
    initialize_eval();
    initialize_attacks();
    initialize_board(nullptr);
    initialize_smp(processors);
}

int yarvo_main() {
    initialize_program(default_processor_count());
    FILE* ini = open_input_file("YARVO.ini", 1, 1);
    if (ini) start_command_file(ini, "YARVO.ini");
    main_loop();
    return 0;
}

// What a UCI search leaves for the GUI: its best move, and the reply to
// ponder on when there is one; "0000" when there is no move.
static void print_bestmove(MOVE best) {
    if (best == 0) {
        print("bestmove 0000\n");
        return;
    }
    print("bestmove %M", best);
    const MOVE reply = expected_reply();
    // The reply belongs to the position after the best move.
    if (reply != 0 && make_move(best)) {
        print(" ponder %M", reply);
        unmake_move();
    }
    print("\n");
}

void main_loop() {
    for (;;) {
        generate_root_moves();
        check_result(1);
        int analysing = protocol == PROTOCOL_CONSOLE_ANALYSIS || protocol == PROTOCOL_XBOARD_ANALYSIS;
        if (!analysing) update_clocks();
        if (ping) {
            if (protocol == PROTOCOL_XBOARD) print("pong %i\n", ping);
            else print("readyok\n");
            ping = 0;
        }

        int turn = analysing || yarvo_side == board.side_tm;
        // Under UCI the GUI judges the game: a draw the rules would let the
        // engine claim (fifty moves, repetition, material) still gets a move,
        // and only a position without one answers the null move.
        int over = game_over && !(protocol == PROTOCOL_UCI && root_move_count > 0);
        int searches = !over && turn;
        if (searches && position_refused()) {
            // Nothing to search: UCI still answers its go, below.
            searches = 0;
            if (protocol == PROTOCOL_UCI) print("info string No position to search: %s\n", refused_position);
        }
        if (searches && !analysing && game_history_full()) {
            print("Game history full; no more moves can be made.\n");
            searches = 0;
        }
        if (searches) {
            if (analysing) engine_state = ENGINE_ANALYSING;
            else if (engine_state != ENGINE_UCI_UNBOUNDED) engine_state = ENGINE_THINKING;
            if (protocol == PROTOCOL_UCI) restrict_root_moves();
            search_root();
            engine_state = ENGINE_IDLE;
            MOVE best = board.pv[0][0];
            if (best == 0) print("No move.\n");
            if (protocol == PROTOCOL_UCI) {
                // A UCI engine searches only when a go asks it to.
                yarvo_side = EMPTY;
                print_bestmove(best);
            } else if (best != 0 && protocol == PROTOCOL_CONSOLE) {
                prompt();
                print("%M\n", best);
                if (play_engine_move(best)) continue;
            } else if (best != 0 && protocol == PROTOCOL_XBOARD) {
                print("move %M\n", best);
                if (play_engine_move(best)) continue;
            }
        } else if (protocol == PROTOCOL_UCI && turn) {
            // A go with nothing to search still owes the GUI its bestmove;
            // one without end pays it when the GUI stops or ends pondering.
            yarvo_side = EMPTY;
            if (engine_state == ENGINE_UCI_UNBOUNDED) uci_bestmove_owed = 1;
            else print_bestmove(0);
            engine_state = ENGINE_IDLE;
        } else if (engine_state == ENGINE_UCI_UNBOUNDED) {
            engine_state = ENGINE_IDLE;
        } else if (hard && yarvo_side != EMPTY && board.game_entry > board.game_stack &&
                   input_buffer[0] == 0 && !game_over && protocol != PROTOCOL_UCI) {
            // After a ponder hit the engine has moved: the next pass looks at
            // the new position (result, ping, the next pondering).
            if (ponder()) continue;
        }

        prompt();
        if (input_buffer[0] == 0) read_line(input_buffer, INPUT_BUFFER_SIZE);
        else if (protocol == PROTOCOL_CONSOLE || protocol == PROTOCOL_CONSOLE_ANALYSIS) print("%s\n", input_buffer);
        // The line leaves the buffer before it runs: a line typed during the
        // command's own work that stopped it (a count, the benchmark, a test
        // suite) is left there and runs next, never dropped.
        char line[INPUT_BUFFER_SIZE];
        memcpy(line, input_buffer, sizeof(line));
        input_buffer[0] = 0;
        if (command(line) == CMD_NOT_FOUND && protocol != PROTOCOL_UCI) {
            if (position_refused()) print("Illegal move (no position): %s\n", line);
            else if (!refused_in_analysis(line)) input_move(line, INPUT_PLAY);
        }
    }
}

void prompt() {
    if (source) return;
    const char* side = board.side_tm == BLACK ? ".." : "";
    if (protocol == PROTOCOL_CONSOLE) print("(yarvo)%i.%s ", board.move_number, side);
    else if (protocol == PROTOCOL_CONSOLE_ANALYSIS) print("(yarvo.analyze)%i.%s ", board.move_number, side);
}

void end_prompt_line() {
    if (!source) print("\n");
}

int game_result_code() {
    MOVE list[1024];
    if (generate_legal_moves(list) == list) {
        if (in_check()) return board.side_tm == WHITE ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
        return RESULT_STALEMATE;
    }
    if (board.fifty_count >= 100) return RESULT_FIFTY_MOVES;
    if (is_repetition(3)) return RESULT_REPETITION;
    if (insufficient_material()) return RESULT_NO_MATERIAL;
    return RESULT_NONE;
}

int32_t result_announced = 0;

int check_result(int print_result) {
    const int known = game_result != RESULT_NONE;
    int code = known ? game_result : game_result_code();
    if (code == RESULT_NONE) {
        result_announced = 0;
        return 0;
    }
    game_result = code;
    // A result is announced once per game, not again with every line after.
    if (print_result && (!known || !result_announced)) {
        print("%s\n", result_str[code]);
        result_announced = 1;
    }
    game_over = 1;
    return 1;
}

void generate_root_moves() {
    MOVE list[1024];
    MOVE* end = generate_legal_moves(list);
    int count = int(end - list);
    if (count > MAX_ROOT_MOVES) count = MAX_ROOT_MOVES;
    for (int i = 0; i < count; i++) {
        root_move_list[i].move = list[i];
        root_move_list[i].node_count = 0;
        root_move_list[i].pv_counter = 0;
        root_move_list[i].score = 0;
    }
    root_move_count = count;
}

BENCH_RESULT run_benchmark() {
    input_buffer[0] = 0;
    int32_t start = get_time();
    int32_t saved_book = use_book, saved_post = post, saved_depth = max_depth / PLY;
    use_book = 0;
    post = 0;
    engine_state = ENGINE_THINKING;
    print("Running benchmark");
    uint64_t total = 0;
    for (const BENCH_POSITION* row = bench_positions; row->fen; row++) {
        print(".");
        initialize_board(row->fen);
        generate_root_moves();
        set_depth_limit(row->depth);
        search_root();
        total += nodes + q_nodes;
        if (input_buffer[0]) break;
    }
    int32_t elapsed = get_time() - start;
    print("\n");
    print("Total nodes=%L\n", total);
    print("Total time=%T\n", elapsed);
    // A run that takes less than a millisecond counts as one.
    uint64_t ms = elapsed > 0 ? uint64_t(elapsed) : 1;
    const BENCH_RESULT result = {total, total * 1000 / ms};
    print("Nodes per second=%L\n", result.rate);
    use_book = saved_book;
    engine_state = ENGINE_IDLE;
    post = saved_post;
    set_depth_limit(saved_depth);
    return result;
}

int yarvo_bench() {
    initialize_program(1);
    hold_input();
    const BENCH_RESULT result = run_benchmark();
    // The line engine-testing frameworks read: the node count checks that a
    // build searches as the last one did, the rate how fast it does.
    print("%L nodes %L nps\n", result.nodes, result.rate);
    return 0;
}
