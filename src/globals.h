// Globals shared by several subsystems, defined once in globals.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

extern const char* const version_str;   // "1.4.6031 RX"

// The front-end mode, `protocol`: it chooses the command table in force
// (commands[protocol]), the prompt and what a finished search prints.
// 5 is not a mode.
enum : int32_t {
    PROTOCOL_CONSOLE = 0,
    PROTOCOL_XBOARD = 1,
    PROTOCOL_UCI = 2,
    PROTOCOL_CONSOLE_ANALYSIS = 3,
    PROTOCOL_XBOARD_ANALYSIS = 4,
    PROTOCOL_TUNING = 6,      // only while the tuner runs
    PROTOCOL_COUNT = 7
};
extern int32_t protocol;
// What the engine is doing, `engine_state`.
enum : int32_t {
    ENGINE_IDLE = 0,           // waiting for input
    ENGINE_THINKING = 1,       // on its own move, the clock running
    ENGINE_PONDERING = 2,      // on the opponent's time
    ENGINE_ANALYSING = 3,      // an unlimited search without book (analysis, the tuner)
    ENGINE_UCI_UNBOUNDED = 4,  // a UCI go infinite or ponder: it ends with the GUI's stop
    ENGINE_TESTING = 5         // a test-suite search
};
extern int32_t engine_state;
extern int8_t yarvo_side;               // colour the engine plays, EMPTY for neither
extern int32_t game_over;
extern int32_t game_result;
extern int32_t hard;
extern int32_t post;
extern int32_t notation;                // 0 coordinate, 1 SAN, 2 LSAN
extern int32_t output_limit;
extern int32_t ping;
extern int32_t source;
extern int32_t ics_mode;
extern int32_t use_book;

extern FILE* input_stream;
extern FILE* output_stream;
extern FILE* log_stream;

// One line of input. A UCI GUI sends the whole game on one line
// ("position startpos moves ...", up to six characters a ply), so a line must
// hold every move the game history can take.
constexpr int INPUT_BUFFER_SIZE = 32768;
extern char input_buffer[INPUT_BUFFER_SIZE];

// search limits set by commands (sd, bench, UCI go)
extern int32_t max_depth;               // quarter plies, 0 = none
extern uint64_t max_nodes;              // 0 = none
