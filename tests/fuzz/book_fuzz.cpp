// The book reader: any file opens, and a probe in a few positions either
// finds nothing or plays a legal move of the position.
#include "fuzz_engine.h"

namespace {

const char* const positions[] = {
    nullptr,
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    fuzz_reset();
    book_load(fuzz_file("fuzz.book", data, size));
    for (const char* fen : positions) {
        initialize_board(fen);
        uint64_t key = board.hashkey;
        board.pv[0][0] = 0;
        if (book_probe()) {
            MOVE move = board.pv[0][0];
            MOVE list[1024];
            MOVE* end = generate_legal_moves(list);
            int legal = 0;
            for (MOVE* m = list; m < end; m++) legal |= (*m & 0x7fff) == (move & 0x7fff);
            if (!legal) abort();
        }
        if (board.hashkey != key) abort();
        verify();
    }
    return 0;
}
