// Game control and protocols: the main loop and its start-up, line input,
// command tables and dispatch, the formatter and its text forms, move
// parsing, the clocks and the search poll.
#pragma once

#include <cstdarg>
#include <cstdint>
#include "board/board.h"
#include "globals.h"

struct SEARCH_BLOCK;

// ---- main loop (yarvo) ----
// Game results: the values of `game_result` and the rows of `result_str`.
enum : int32_t {
    RESULT_NONE = 0,
    RESULT_WHITE_MATES = 1,
    RESULT_BLACK_MATES = 2,
    RESULT_WHITE_RESIGNS = 3,    // the last three are never found by the engine
    RESULT_BLACK_RESIGNS = 4,
    RESULT_STALEMATE = 5,
    RESULT_FIFTY_MOVES = 6,
    RESULT_REPETITION = 7,
    RESULT_NO_MATERIAL = 8,      // a dead position: neither side can mate
    RESULT_DRAW_AGREED = 9,
    RESULT_COUNT = 10
};
extern const char result_str[RESULT_COUNT][64];
int yarvo_main();
// The start-up up to the command file: streams and log, tables, keys, hash
// tables, command table, evaluation masks, the start position and the pool.
void initialize_program(int processors);
void main_loop();
void prompt();
// Ends the line a console prompt left open, so that a GUI that has just
// switched the engine to its protocol reads the first reply as a line of
// its own (nothing when the line came from a command file: no prompt).
void end_prompt_line();
int check_result(int print_result);
// 1 once the result of the game in progress has been announced; a pass that
// finds the game going on clears it.
extern int32_t result_announced;
// Under xboard and UCI a position the GUI sent that could not be set up
// leaves nothing to search or play on until a good one comes: the reason,
// "" while the position on the board is the GUI's.
extern char refused_position[80];
// 1 while the protocol in force has a refused position.
int position_refused();
// Keeps the reason the last set-up failed (fen_error, or `why` when given)
// as the refused position's.
void refuse_position(const char* why = nullptr);
// The game-result tests without recording a result: the code that would be
// found (0 when the game goes on).
int game_result_code();
void generate_root_moves();
// The benchmark's node total and its rate in nodes per second.
struct BENCH_RESULT {
    uint64_t nodes;
    uint64_t rate;
};
BENCH_RESULT run_benchmark();
// `yarvo bench`: the benchmark on one processor and the default tables, with
// no start-up file and no input read, ending in the line "N nodes M nps".
int yarvo_bench();
// Game moves stop this many history entries short of the end, so a search
// always has room for its deepest line.
constexpr int GAME_HISTORY_LIMIT = GAME_STACK_SIZE - MAX_PLY - 8;
// 1 when the game history holds GAME_HISTORY_LIMIT entries: no further game
// move may be made.
int game_history_full();

// ---- commands (cmd) ----
using CMD_HANDLER = void (*)();
// A row's flag: whether its command may run while the engine is busy.
enum : int32_t {
    RUN_ANY_TIME = 0,           // at once; a search goes on afterwards
    RUN_WHEN_IDLE = 1,          // any search or pondering is stopped first
    RUN_UNLESS_PONDERING = 2    // stops pondering, runs during the engine's own search
};
// What `command` made of a line.
enum : int32_t {
    CMD_NOT_FOUND = 0,   // no command: the caller may read it as a move
    CMD_DONE = 1,        // run (or a comment, or a shell line)
    CMD_DEFERRED = 2     // not run: the caller stops what the engine does, then offers it again
};
struct COMMAND {
    int32_t slot;
    const char* name;
    const char* help;
    int32_t flag;
    CMD_HANDLER handler;
};

constexpr int CMD_TABLE_SIZE = 1024;
struct CMD_INPUT {
    char line[INPUT_BUFFER_SIZE];
    char text[INPUT_BUFFER_SIZE];
    char* arg[INPUT_BUFFER_SIZE];
    int32_t arg_count;
};

extern const COMMAND def_commands[];
extern const COMMAND xb_commands[];
extern const COMMAND uci_commands[];
extern const COMMAND an_commands[];
extern const COMMAND tune_commands[];
extern const COMMAND* const commands[PROTOCOL_COUNT];
extern COMMAND cmd_table[CMD_TABLE_SIZE];
extern CMD_INPUT cmd_input;

void initialize_cmds();
int cmd_hashkey(const char* name);
const COMMAND* cmd_lookup(const char* name);
int command(const char* line);
void cmd_parse(const char* separators);
// Joins the arguments first..end-1 with blanks into `text` (a position text);
// 0 when they do not fit in `size` characters, so that a text too long is
// refused whole rather than cut into a different position.
int join_args(int first, int end, char* text, int size);
void display_help();

// ---- input (input) ----
void read_line(char* buffer, int size);
int input_available();
// 1 when a command file (YARVO.ini, source) is being read and has a line
// left; a file that is done hands input back to the user.
int command_file_line_waiting();
// 1 when standard input is a terminal, 0 for a pipe or a file.
int input_is_terminal();
// A console tool (perft, divide, bench, test, testeval, tune) runs to its end
// on input from a script or a pipe: between begin_tool and end_tool no line
// is read, so the lines after the tool wait and run in order, and the end of
// input ends the program only once the tool has printed its result. At a
// terminal a line typed meanwhile is read as before. hold_input holds the
// input back whatever it is (a bench run from the command line).
void begin_tool();
void hold_input();
void end_tool();
// 1 if a line (or the end of input) is waiting on standard input, also while
// a tool holds the input back: the tuner, which runs until a line ends it,
// looks between its passes.
int line_waiting();
// Opens a file the engine reads lines from (commands, positions): only a
// regular file, and for commands (`commands` 1) never the log. Anything else
// is reported and gives null; a missing file is reported unless `quiet`.
FILE* open_input_file(const char* name, int commands, int quiet = 0);
// 1 when `name` is a regular file or names nothing yet (the caller's own
// open then reports or creates it); 0, after a message, for a directory, a
// device or a FIFO, which cannot be read, never end, or block whoever opens
// them.
int regular_file_or_missing(const char* name, int writing);
// Makes an opened file of commands the input, unless the chain of command
// files read since input last came from the user has already read it: then
// the file is closed, the chain is cut with a message and input returns to
// the user. Answers 1 when the file became the input.
int start_command_file(FILE* file, const char* name);
// Input returns to the user; the chain of command files ends.
void end_command_files();
// 1 when standard input has ended (checked only once input_available said a
// read would not wait).
int input_at_end();
// How input_move treats the one legal move a text names.
enum : int32_t {
    INPUT_FIND = 0,    // give it back (0 if none), printing nothing
    INPUT_PLAY = 1,    // make it and answer 1; otherwise print why not and answer 0
    INPUT_CHECK = 2    // answer 1 if there is one, printing and making nothing
};
int input_move(char* text, int mode);

// ---- formatter (print) and text forms (output) ----
void print(const char* format, ...);
void sprint(char* destination, int length, const char* format, ...);
void sprint_(char* destination, int length, const char* format, va_list args);

const char* move_string(MOVE move);
const char* board_string(const BOARD* b);
const char* bitboard_string(BITBOARD bb);
const char* two_bitboards_string(BITBOARD a, BITBOARD b);
const char* bitboard_hex_string(BITBOARD bb);
const char* pv_string(const MOVE* moves);
const char* square_string(int square);
const char* time_string(int32_t ms);
const char* value_string(VALUE v);
const char* search_block_string(const SEARCH_BLOCK* sb);
const char* search_state_string(int32_t state);
// A search's progress line in the form of the mode: `done` 0 for a new best
// line within an iteration, 1 at the end of an iteration, 2 for the line that
// ends a UCI search, printed whatever the output settings.
void display_search_line(int done, const MOVE* pv, int32_t depth, VALUE score);
// 1 while a UCI search has found a line it has not yet shown the GUI.
extern int32_t search_line_owed;
// A UCI info line with the search's figures; `k` from 1 numbers it as the
// k-th of MultiPV's lines, 0 leaves the number out.
void display_uci_line(int k, const MOVE* pv, int32_t depth, VALUE score);

// ---- time (time) ----
struct PLAYER_CLOCK {
    int32_t time;
};
struct TIME_CONTROL {
    int32_t moves;
    int32_t moves_left;
    int32_t base_time;
    int32_t increment;
    int32_t move_time;
};
extern PLAYER_CLOCK player_clock[2];
extern TIME_CONTROL time_control;
extern int32_t last_time;
extern int32_t last_side;
extern int32_t search_start_time;
extern int32_t time_limit_soft, time_limit_hard;

int32_t get_time();
void start_time();
int32_t time_used();
void set_time_control(int32_t moves, int32_t base, int32_t increment);
void reset_clocks();
void set_yarvo_clock(int32_t ms);
void set_opponent_clock(int32_t ms);
void update_clocks();
void set_time_limit();
// The depth limit of the searches to come, in plies, 0 for none (sd, UCI go
// depth, the benchmark): time_is_up ends a search once an iteration beyond
// it would begin.
void set_depth_limit(int32_t plies);
int time_is_up();
int stop_search();
// Takes back the moves above `root`, kept in `line` with the deepest first;
// their number.
int take_back_to(const GAME_ENTRY* root, MOVE* line);

// ---- pondering (ponder) ----
// Ponders on the expected reply; 1 when the reply came and the engine has
// played its own move from the same search.
int ponder();

// ---- command handlers ----
// console (cmddef)
void cmd_bench(); void cmd_display(); void cmd_divide(); void cmd_eval();
void cmd_evalparam(); void cmd_exit(); void cmd_hash(); void cmd_hashprobe();
// What hash_resize came to, said as the hash command says it, with the size
// as it was given.
void report_resize(int table, int result, const char* size_text);
// xboard's memory and the UCI Hash option: the transposition table in
// megabytes, as hash trans NM.
void resize_trans_mb(int mb);
void cmd_help(); void cmd_history(); void cmd_moves(); void cmd_new();
void cmd_notation(); void cmd_omin(); void cmd_perf(); void cmd_perft();
void cmd_setfen(); void cmd_sort(); void cmd_source(); void cmd_verify();
// game files and test tools (cmddef)
void cmd_bookc(); void cmd_bookl(); void cmd_bookp(); void cmd_flip(); void cmd_load();
void cmd_open(); void cmd_save(); void cmd_test(); void cmd_testeval(); void cmd_tune();
void cmd_fit(); void cmd_fitdata();
// shared with xboard (cmdxb)
void cmd_easy(); void cmd_force(); void cmd_go(); void cmd_hard();
void cmd_mp(); void cmd_nopost(); void cmd_post(); void cmd_sd(); void cmd_setboard();
void cmd_undo(); void cmd_null(); void cmd_rejected();
void cmd_xboard(); void cmd_protover(); void cmd_computer(); void cmd_rating();
void cmd_level(); void cmd_st(); void cmd_time(); void cmd_otim(); void cmd_ping();
void cmd_ics(); void cmd_result(); void cmd_cores(); void cmd_memory();
// analysis (cmdan)
void cmd_analyze(); void cmd_analyze_x(); void cmd_analyze_exit(); void cmd_stats();
// In an analysis mode, a line naming a command of the mode it was entered
// from that analysis does not take: says so and answers 1.
int refused_in_analysis(const char* line);
// UCI (cmduci)
void cmd_uci(); void cmd_isready(); void cmd_setoption(); void cmd_position();
void cmd_uci_go(); void cmd_uci_stop(); void cmd_ponderhit();
// 1 after a UCI go without end that found nothing to search: the bestmove
// line it owes the GUI follows its stop or ponderhit.
extern int32_t uci_bestmove_owed;
// Keeps only the root moves the last go's searchmoves listed (all when it
// listed none), once, for the search about to start.
void restrict_root_moves();
