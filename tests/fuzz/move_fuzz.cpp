// The move parser in its three notations: the first byte picks a position,
// the second the notation, the rest is the typed text. Whatever it is, the
// parser makes at most one legal move, and the text the engine writes for
// every legal move reads back as that same move.
#include <cstring>

#include "fuzz_engine.h"

namespace {

const char* const positions[] = {
    nullptr,  // the start position
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
    "8/8/8/3pP3/8/8/8/K6k w - d6 0 1",
    "R6R/8/8/8/8/8/8/K1k5 w - - 0 1",
};
constexpr int POSITION_COUNT = sizeof(positions) / sizeof(positions[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    fuzz_reset();
    if (size < 2) return 0;
    initialize_board(positions[data[0] % POSITION_COUNT]);
    notation = data[1] % 3;
    std::string text = fuzz_text(data + 2, size - 2, INPUT_BUFFER_SIZE - 1);

    uint64_t key = board.hashkey;
    GAME_ENTRY* entry = board.game_entry;
    char line[INPUT_BUFFER_SIZE];
    strcpy(line, text.c_str());
    MOVE found = MOVE(input_move(line, 0));
    if (board.hashkey != key) abort();
    strcpy(line, text.c_str());
    if (input_move(line, 1)) {
        // Mode 1 made exactly the move mode 0 found.
        if (board.game_entry != entry + 1 || found == 0) abort();
        if ((board.game_entry - 1)->move != found) abort();
        verify();
        unmake_move();
    }
    if (board.hashkey != key || board.game_entry != entry) abort();

    // Every move's own text names it and nothing else.
    MOVE list[1024];
    MOVE* end = generate_legal_moves(list);
    for (MOVE* m = list; m < end; m++) {
        strcpy(line, move_string(*m));
        if ((MOVE(input_move(line, 0)) & 0x7fff) != (*m & 0x7fff)) abort();
    }
    return 0;
}
