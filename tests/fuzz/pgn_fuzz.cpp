// The PGN database: any file is indexed, and each of its first games replays
// to a sound position; that game saved and read back reaches the same
// position.
#include <cstring>

#include "fuzz_engine.h"

namespace {

int check_each_move(void*, PGN_GAME*) {
    verify();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    fuzz_reset();
    int count = pgn_open(fuzz_file("fuzz.pgn", data, size));
    for (int g = 1; g <= count && g <= 8; g++) {
        pgn_load(g, check_each_move, nullptr);
        verify();
        uint64_t key = board.hashkey;
        int moves = int(board.game_entry - board.game_stack);
        remove("saved.pgn");
        pgn_save("saved.pgn");
        if (board.hashkey != key) abort();
        // The saved game, read back, ends where the replay ended.
        if (pgn_open("saved.pgn") != 1) abort();
        pgn_load(1, nullptr, nullptr);
        if (board.hashkey != key || int(board.game_entry - board.game_stack) != moves) abort();
        if (pgn_open("fuzz.pgn") != count) abort();
    }
    return 0;
}
