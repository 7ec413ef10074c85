// FEN set-up: any text sets up a sound position (or the start position with
// a message), and that position survives move generation, make and unmake,
// the self-check, the evaluation and the move texts of every notation.
#include "fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    fuzz_reset();
    std::string fen = fuzz_text(data, size, INPUT_BUFFER_SIZE - 1);
    initialize_board(fen.c_str());
    verify();
    evaluate(&board.eval_info[0]);
    game_result_code();
    fuzz_check_moves();
    MOVE list[1024];
    MOVE* end = generate_legal_moves(list);
    for (notation = 0; notation <= 2; notation++)
        for (MOVE* m = list; m < end; m++) move_string(*m);
    notation = 1;
    return 0;
}
