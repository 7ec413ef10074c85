// Globals shared by several subsystems.
#include "globals.h"
#include "board/board.h"

// Holds the state the subsystems share, starting as an idle console engine with its book on and no
// depth or node limit.
const char* const version_str = "1.4.6031 RX";

int32_t protocol = PROTOCOL_CONSOLE;
int32_t engine_state = ENGINE_IDLE;
// Black at start-up, which leaves White to the user.
int8_t yarvo_side = BLACK;
int32_t game_over = 0;
int32_t game_result = 0;
int32_t hard = 1;
int32_t post = 1;
int32_t notation = 1;
int32_t output_limit = 10000;
int32_t ping = 0;
int32_t source = 0;
int32_t ics_mode = 0;
int32_t use_book = 1;

FILE* input_stream = nullptr;
FILE* output_stream = nullptr;
FILE* log_stream = nullptr;

char input_buffer[INPUT_BUFFER_SIZE];

int32_t max_depth = 0;
uint64_t max_nodes = 0;
