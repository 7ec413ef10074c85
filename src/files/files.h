// Game files and test tools: the PGN database (index a file, replay a game,
// append the current game), the opening book (build, open, probe) and the
// EPD test drivers (test suites, evaluation symmetry, board mirroring).
#pragma once

#include <cstdint>
#include <cstdio>
#include "board/board.h"
#include "frontend/frontend.h"

// Opens a file the game tools read, in text or binary mode alike: only a
// regular file (a FIFO or a device may never end, a directory cannot be
// read). Anything else is reported here and gives null with errno 0; a
// failed open gives null with the system's errno for the caller to report.
FILE* open_game_file(const char* path);

// ---- PGN database (pgn) ----
constexpr int PGN_TAG_SIZE = 128;   // a tag value keeps at most 127 characters
struct PGN_GAME {
    int32_t offset;
    char event[PGN_TAG_SIZE];
    char site[PGN_TAG_SIZE];
    char date[PGN_TAG_SIZE];
    char round[PGN_TAG_SIZE];
    char white[PGN_TAG_SIZE];
    char black[PGN_TAG_SIZE];
    char result[PGN_TAG_SIZE];
    char fen[PGN_TAG_SIZE];
};

struct PGN_DATABASE {
    int32_t count;
    PGN_GAME* games;
};

// Called after every move a replay makes; a non-zero result ends the replay.
using PGN_FUNCTION = int (*)(void* data, PGN_GAME* game);

extern FILE* pgn_file;
extern PGN_DATABASE pgn_database;
extern PGN_GAME pgn_game;

// What the last load knew of the game it replayed, beyond PGN_GAME's tags:
// its other tag lines as the file wrote them (ECO, Elo, PlyCount...), and
// the length and position the replay ended at, by which a save knows the
// game on the board is still that game.
constexpr int PGN_OTHER_TAGS_SIZE = 4096;
struct LOADED_GAME {
    char other_tags[PGN_OTHER_TAGS_SIZE];   // whole tag lines, each ended by a newline
    int32_t plies;                          // -1 when no game was loaded
    uint64_t hashkey;
};
extern LOADED_GAME loaded_game;

int pgn_open(const char* path);
int pgn_load(int number, PGN_FUNCTION function, void* data);
// A tool that replays games on the one board (a book build, a fit's data)
// puts the user's game back as it was, whichever way it ends.
struct KEPT_GAME {
    BOARD* board_copy;
    PGN_GAME* tags;
    LOADED_GAME* loaded;
    int8_t side;
    int32_t over, result, announced, age;
    TIME_CONTROL control;
    PLAYER_CLOCK clocks[2];
    int32_t clock_time, clock_side;
    KEPT_GAME();
    ~KEPT_GAME();
    KEPT_GAME(const KEPT_GAME&) = delete;
    KEPT_GAME& operator=(const KEPT_GAME&) = delete;
};
void pgn_save(const char* path);
// The FEN text of the current position (a static buffer).
const char* fen_string();

// ---- opening book (book) ----
constexpr int BOOK_RECORD_SIZE = 16;       // bytes of a record in a book file
constexpr int MAX_BOOK_CANDIDATES = 256;   // records a probe keeps for a position
struct BOOK_RECORD {
    uint64_t key;
    int16_t wins;
    int16_t losses;
    int16_t draws;
    uint8_t spare[2];
};

struct BOOK_CONTEXT {
    BOOK_RECORD* buffer;
    int32_t count;
    int32_t max_depth;
};

extern FILE* book_file;

void book_update(const char* pgn_path, const char* book_path, int min_play, int max_depth,
                 int win_percent);
void book_load(const char* path);
int book_probe();
int book_pgn_func(void* context, PGN_GAME* game);
void book_to_bytes(const BOOK_RECORD& record, uint8_t bytes[BOOK_RECORD_SIZE]);
BOOK_RECORD bytes_to_book(const uint8_t bytes[BOOK_RECORD_SIZE]);
// The book key of the move that led from the position with key `from` to
// the position with key `to`.
constexpr uint64_t book_key(uint64_t from, uint64_t to) {
    return (to & 0x0000FFFFFFFFFFFFull) | (from & 0xFFFF000000000000ull);
}

// ---- EPD test suites and the symmetry test (test) ----
constexpr int MAX_SOLUTIONS = 256;
extern MOVE solution_list[MAX_SOLUTIONS];
extern int32_t solution_count;
extern int32_t test_type;        // 0 best moves, 1 moves to avoid
extern int32_t correct;
extern int32_t correct_length;
extern int32_t solution_time;
extern int32_t solution_depth;

void test_epd(const char* path);
int check_solutions(MOVE move, int32_t depth);
void test_eval(const char* path);
void flip_board();
