// Globals shared by several subsystems, defined once in globals.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

extern const char* const version_str;   // "1.4.6031 RX"

// front-end mode: 0 console, 1 xboard, 2 UCI, 3 console analysis,
// 4 xboard analysis, 6 tuning
extern int32_t protocol;
// 0 idle, 1 thinking, 2 pondering, 3 analysing, 4 UCI search without end,
// 5 test suite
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
constexpr int INPUT_BUFFER_SIZE = 8192;
extern char input_buffer[INPUT_BUFFER_SIZE];

// search limits set by commands (sd, bench, UCI go)
extern int32_t max_depth;               // quarter plies, 0 = none
extern uint64_t max_nodes;              // 0 = none
