// Command dispatch: the hash table of the current mode's commands, the
// tokeniser with its quote rule, the flag rule that decides whether a
// command may run while the engine is busy, and the help listing.
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"

COMMAND cmd_table[CMD_TABLE_SIZE];
CMD_INPUT cmd_input;

// "exit" typed while the tuner searches stops the search and ends the run.
const COMMAND tune_commands[] = {
    {0, "exit", "Exit the tuning process.", RUN_WHEN_IDLE, cmd_null},
    {0, nullptr, nullptr, 0, nullptr},
};

namespace {
const COMMAND no_commands[] = {
    {0, nullptr, nullptr, 0, nullptr},
};
}  // namespace

const COMMAND* const commands[PROTOCOL_COUNT] = {
    def_commands, xb_commands, uci_commands, an_commands, an_commands, no_commands, tune_commands,
};

namespace {
const COMMAND* current_commands() {
    return protocol >= 0 && protocol < PROTOCOL_COUNT ? commands[protocol] : no_commands;
}
}  // namespace

int cmd_hashkey(const char* name) {
    int n = int(strlen(name));
    if (n == 0) return -1;
    // Characters count as signed bytes, so a word with bytes above 127 may
    // hash to a negative slot, which stands for "no such command". The sum
    // is formed in unsigned arithmetic so that it wraps as 32-bit signed
    // arithmetic does.
    int32_t first = int8_t(name[0]), middle = int8_t(name[n / 2]), last = int8_t(name[n - 1]);
    uint32_t h = (uint32_t(n) * 319u + uint32_t(first)) * uint32_t(middle) - uint32_t(last);
    return int32_t(h) % CMD_TABLE_SIZE;
}

void initialize_cmds() {
    for (COMMAND& row : cmd_table) row.name = nullptr;
    for (const COMMAND* row = current_commands(); row->name; row++) {
        int slot = cmd_hashkey(row->name);
        if (slot < 0) continue;
        while (slot < CMD_TABLE_SIZE && cmd_table[slot].name) slot++;
        if (slot >= CMD_TABLE_SIZE) continue;
        cmd_table[slot] = *row;
        cmd_table[slot].slot = slot;
    }
}

const COMMAND* cmd_lookup(const char* name) {
    int slot = cmd_hashkey(name);
    if (slot < 0) return nullptr;
    for (; slot < CMD_TABLE_SIZE && cmd_table[slot].name; slot++) {
        if (!strcmp(cmd_table[slot].name, name)) return &cmd_table[slot];
    }
    return nullptr;
}

void cmd_parse(const char* separators) {
    memcpy(cmd_input.text, cmd_input.line, sizeof(cmd_input.text));
    cmd_input.text[INPUT_BUFFER_SIZE - 1] = 0;
    char* p = cmd_input.text;
    int count = 0;
    while (*p && count < INPUT_BUFFER_SIZE - 1) {
        char* start = p;
        while (*p && !strchr(separators, *p)) p++;
        int separated = *p != 0;
        if (separated) *p++ = 0;
        if (*start == 0) continue;   // two separators in a row
        cmd_input.arg[count++] = start;
        // A quote right after a token's separator opens a token that runs to
        // the closing quote, separators and all.
        if (separated && *p == '"' && count < INPUT_BUFFER_SIZE - 1) {
            p++;
            cmd_input.arg[count++] = p;
            char* close = strchr(p, '"');
            if (close) {
                *close = 0;
                p = close + 1;
            } else {
                p += strlen(p);
            }
        }
    }
    cmd_input.arg[count] = nullptr;
    cmd_input.arg_count = count;
}

int join_args(int first, int end, char* text, int size) {
    int length = 0;
    for (int i = first; i < end; i++) {
        int n = int(strlen(cmd_input.arg[i]));
        if (length + n + 1 >= size) return 0;
        memcpy(text + length, cmd_input.arg[i], size_t(n));
        length += n;
        text[length++] = ' ';
    }
    text[length] = 0;
    return 1;
}

int command(const char* line) {
    if (line[0] == '!') {
        if (system(line + 1) == -1) print("Cannot run the shell.\n");
        return CMD_DONE;
    }
    size_t n = strnlen(line, INPUT_BUFFER_SIZE - 1);
    memcpy(cmd_input.line, line, n);
    cmd_input.line[n] = 0;
    cmd_parse(" \t\n");
    if (cmd_input.arg_count == 0) return CMD_NOT_FOUND;
    if (cmd_input.arg[0][0] == '#') return CMD_DONE;
    const COMMAND* row = cmd_lookup(cmd_input.arg[0]);
    if (row == nullptr) return CMD_NOT_FOUND;
    if (row->flag == RUN_WHEN_IDLE && engine_state != ENGINE_IDLE) return CMD_DEFERRED;
    if (row->flag == RUN_UNLESS_PONDERING && engine_state == ENGINE_PONDERING) return CMD_DEFERRED;
    row->handler();
    return CMD_DONE;
}

void display_help() {
    for (const COMMAND* row = current_commands(); row->name && row->handler; row++) {
        if (row->help) print("%-10s    %s\n", row->name, row->help);
    }
}
