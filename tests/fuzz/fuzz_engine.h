// What the fuzz targets share: the engine started once, quietly, in a scratch
// working directory, with a failed engine check turned into a crash the
// fuzzer records; the evaluation weights and the front end put back after
// every input, so that each input runs from the same state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "files/files.h"

#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"

inline EVAL_PARAMETER fuzz_saved_params[EVAL_PARAMETER_COUNT + 1];

inline void fuzz_start_engine() {
    static bool started = false;
    if (started) return;
    started = true;
    char dir[] = "/tmp/yarvo_fuzz_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) abort();
    // Standard input is a pipe that never has a line: a search's or a
    // count's poll must find nothing there (not the end of input).
    int never[2];
    if (pipe(never) != 0 || dup2(never[0], 0) < 0) abort();
    initialize_program(1);
    failed_check_hook = [] { abort(); };
    initialize_params(fuzz_saved_params);
    copy_params(eval_parameter, fuzz_saved_params);
    // Output costs more than the engine's work; YARVO_FUZZ_OUTPUT=1 keeps it
    // (to see what an input does when it is replayed).
    if (getenv("YARVO_FUZZ_OUTPUT") == nullptr) {
        output_stream = fopen("/dev/null", "w");
        if (log_stream) fclose(log_stream);
        log_stream = nullptr;
    }
}

// Back to a fresh console session at the start position.
inline void fuzz_reset() {
    copy_params(fuzz_saved_params, eval_parameter);
    end_command_files();
    engine_state = 0;
    if (protocol != 0) {
        protocol = 0;
        initialize_cmds();
    }
    notation = 1;
    input_buffer[0] = 0;
    initialize_board(nullptr);
}

// Writes the input into a file of the scratch directory, for the readers
// that take a file name.
inline const char* fuzz_file(const char* name, const uint8_t* data, size_t size) {
    FILE* f = fopen(name, "wb");
    if (f == nullptr) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    return name;
}

// The input as text of at most `limit` characters, cut at its first NUL as
// the engine's C strings would be.
inline std::string fuzz_text(const uint8_t* data, size_t size, size_t limit) {
    std::string s(reinterpret_cast<const char*>(data), size < limit ? size : limit);
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

// Every legal move made and taken back: the board and its key must come
// back exactly, and the self-check must pass in each position reached.
inline void fuzz_check_moves() {
    MOVE list[1024];
    MOVE* end = generate_legal_moves(list);
    uint64_t key = board.hashkey, pawn_key = board.pawn_entry.pawn_hashkey;
    for (MOVE* m = list; m < end; m++) {
        if (!make_move(*m)) abort();
        verify();
        unmake_move();
        if (board.hashkey != key || board.pawn_entry.pawn_hashkey != pawn_key) abort();
    }
    verify();
}
