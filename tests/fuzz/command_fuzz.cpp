// The command dispatcher and its tokenizer: the input is a session of lines,
// each run as the main loop runs it (a command, else a move), in whatever
// mode the lines before it chose. The tokens always lie inside the line's
// copy, and after every line the board passes its self-check.
//
// Left out: lines for the shell, and commands that end the program, write
// files, fork processors or run searches or counts long enough to stall the
// fuzzer (their arguments are fuzzed elsewhere or bounded here).
#include <cstring>
#include <strings.h>

#include "fuzz_engine.h"

namespace {

int denied_word(const char* word) {
    static const char* const words[] = {"save", "bookc", "bench", "test", "testeval",
                                        "tune", "perf",  "mp",    nullptr};
    for (int i = 0; words[i]; i++)
        if (!strcmp(word, words[i])) return 1;
    return 0;
}

// 1 when the line may run here.
int allowed(const char* line) {
    if (line[0] == '!') return 0;
    strcpy(cmd_input.line, line);
    cmd_parse(" \t\n");
    if (cmd_input.arg_count == 0) return 1;
    const COMMAND* row = cmd_lookup(cmd_input.arg[0]);
    if (row == nullptr) return 1;
    if (row->handler == cmd_exit || denied_word(row->name)) return 0;
    // protover 1 ends the program; a UCI table size is a hash size.
    if (row->handler == cmd_protover) return cmd_input.arg_count != 2 || atoi(cmd_input.arg[1]) > 1;
    if (row->handler == cmd_setoption) {
        for (int i = 1; i < cmd_input.arg_count; i++)
            if (!strcasecmp(cmd_input.arg[i], "Threads") || atoi(cmd_input.arg[i]) > 64) return 0;
        return 1;
    }
    if (row->handler == cmd_perft || row->handler == cmd_divide)
        return cmd_input.arg_count != 2 || atoi(cmd_input.arg[1]) <= 3;
    if (row->handler == cmd_hash && cmd_input.arg_count == 3) {
        // Tables beyond 64 MB only cost the fuzzer time and memory; sizes
        // beyond 32 GB are refused at once.
        const char* size = cmd_input.arg[2];
        const char* p = size;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '+' || *p == '-') p++;
        unsigned long long n = 0;
        for (; *p >= '0' && *p <= '9' && n < (1ULL << 40); p++) n = n * 10 + unsigned(*p - '0');
        if (n >= (1ULL << 40)) return 1;
        if (strchr(size, 'K')) n *= 1024;
        else if (strchr(size, 'M')) n *= 1048576;
        else if (strchr(size, 'G')) n *= 1073741824;
        if (n > (32ULL << 30)) return 1;
        return n <= (64ULL << 20);
    }
    return 1;
}

// The tokens of the last parse lie inside the text copy, each a C string.
void check_tokens() {
    if (cmd_input.arg_count < 0 || cmd_input.arg_count > INPUT_BUFFER_SIZE) abort();
    const char* begin = cmd_input.text;
    const char* end = cmd_input.text + INPUT_BUFFER_SIZE;
    for (int i = 0; i < cmd_input.arg_count; i++) {
        const char* a = cmd_input.arg[i];
        if (a < begin || a >= end) abort();
        if (memchr(a, 0, size_t(end - a)) == nullptr) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    fuzz_reset();
    std::string session(reinterpret_cast<const char*>(data), size > 16384 ? 16384 : size);
    size_t at = 0;
    for (int n = 0; n < 64 && at <= session.size(); n++) {
        size_t newline = session.find('\n', at);
        if (newline == std::string::npos) newline = session.size();
        // A line as read_line leaves it: at most 1023 characters, up to its
        // first NUL, without a trailing CR.
        std::string text = session.substr(at, newline - at);
        at = newline + 1;
        if (text.size() > INPUT_BUFFER_SIZE - 1) text.resize(INPUT_BUFFER_SIZE - 1);
        text = fuzz_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), text.size());
        if (!text.empty() && text.back() == '\r') text.pop_back();

        char line[INPUT_BUFFER_SIZE];
        strcpy(line, text.c_str());
        check_tokens();
        if (!allowed(line)) continue;
        check_tokens();
        strcpy(input_buffer, line);
        int result = command(input_buffer);
        check_tokens();
        // The main loop would search now and be idle afterwards; a command
        // refused as busy runs then.
        engine_state = 0;
        if (result == 2) result = command(input_buffer);
        if (result == 0 && protocol != 2) input_move(input_buffer, 1);
        input_buffer[0] = 0;
        verify();
    }
    return 0;
}
