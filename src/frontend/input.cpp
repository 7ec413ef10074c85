// Line input from standard input or a command file, the input poll, and the
// move parser, which picks the one legal move that fits what a typed move
// text says (coordinate, SAN or LSAN).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/frontend.h"

namespace {

// The command files read since input last came from the user, by device and
// inode, so that a chain of `source` lines that comes back to a file it has
// already read is cut instead of running for ever.
struct FILE_ID {
    dev_t device;
    ino_t inode;
};
constexpr int MAX_COMMAND_FILES = 256;
FILE_ID command_files[MAX_COMMAND_FILES];
int command_file_count = 0;

}  // namespace

int regular_file_or_missing(const char* name, int writing) {
    struct stat st;
    if (stat(name, &st) != 0 || S_ISREG(st.st_mode)) return 1;
    print("%.900s: not a regular file; nothing %s it.\n", name, writing ? "written to" : "read from");
    return 0;
}

FILE* open_input_file(const char* name, int commands, int quiet) {
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (!(quiet && errno == ENOENT)) perror(name);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory cannot be read; a device or a FIFO may never end.
        print("%.900s: not a regular file; nothing read from it.\n", name);
        close(fd);
        return nullptr;
    }
    struct stat log;
    if (commands && log_stream && fstat(fileno(log_stream), &log) == 0 &&
        log.st_dev == st.st_dev && log.st_ino == st.st_ino) {
        // Every line read would be logged again: the file would never end.
        print("%.900s: the log file is not read as commands.\n", name);
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "r");
    if (file == nullptr) {
        perror(name);
        close(fd);
    }
    return file;
}

void end_command_files() {
    if (input_stream && input_stream != stdin) fclose(input_stream);
    input_stream = stdin;
    source = 0;
    command_file_count = 0;
}

int start_command_file(FILE* file, const char* name) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) st = {};
    int seen = 0;
    for (int i = 0; i < command_file_count; i++)
        if (command_files[i].device == st.st_dev && command_files[i].inode == st.st_ino) seen = 1;
    if (seen || command_file_count == MAX_COMMAND_FILES) {
        if (seen) print("%.900s: already read in this chain of command files; the chain is cut.\n", name);
        else print("%.900s: too many command files in one chain; the chain is cut.\n", name);
        fclose(file);
        end_command_files();
        return 0;
    }
    command_files[command_file_count++] = {st.st_dev, st.st_ino};
    if (input_stream && input_stream != stdin && input_stream != file) fclose(input_stream);
    input_stream = file;
    source = 1;
    return 1;
}

void read_line(char* buffer, int size) {
    if (size < 2) {
        if (size == 1) buffer[0] = 0;
        return;
    }
    for (;;) {
        if (input_stream && fgets(buffer, size, input_stream)) break;
        if (!source) exit(0);
        if (input_stream && ferror(input_stream)) print("Command file could not be read: %s\n", strerror(errno));
        // The command file is done: input goes back to the user.
        end_command_files();
        prompt();
    }
    // What does not fit is dropped up to the line's end: the tail of an
    // overlong line must not run as a line of its own.
    if (strchr(buffer, '\n') == nullptr && strlen(buffer) == size_t(size - 1)) {
        int c = getc(input_stream);
        if (c != EOF && c != '\n') {
            while ((c = getc(input_stream)) != EOF && c != '\n') {
            }
            print("Line too long: only its first %i characters are read.\n", size - 1);
        }
    }
    // A line from a Windows-made file or a terminal may end in CR LF.
    size_t n = strcspn(buffer, "\n");
    buffer[n] = 0;
    if (n > 0 && buffer[n - 1] == '\r') buffer[n - 1] = 0;
    if (!source && log_stream) fprintf(log_stream, "%s\n", buffer);
}

namespace {

// 1 while a console tool runs on input from a script or a pipe.
int tool_holds_input = 0;

int stdin_readable() {
    fd_set readable;
    FD_ZERO(&readable);
    int fd = fileno(stdin);
    FD_SET(fd, &readable);
    timeval timeout = {0, 0};
    return select(fd + 1, &readable, nullptr, nullptr, &timeout) > 0;
}

}  // namespace

void begin_tool() {
    if (!isatty(fileno(stdin))) tool_holds_input = 1;
}

void hold_input() { tool_holds_input = 1; }

int input_is_terminal() {
    static const int terminal = isatty(fileno(stdin));
    return terminal;
}

void end_tool() { tool_holds_input = 0; }

int input_available() {
    if (source || tool_holds_input) return 0;
    return stdin_readable();
}

int command_file_line_waiting() {
    if (!source) return 0;
    int c = fgetc(input_stream);
    if (c != EOF) {
        ungetc(c, input_stream);
        return 1;
    }
    // The file is done: the poll listens to the user again, as the next
    // read would.
    end_command_files();
    return 0;
}

int line_waiting() {
    if (source) return 0;
    return stdin_readable();
}

int input_at_end() {
    if (source) return 0;
    // The end-of-file mark stays set, so that the next read ends the
    // program even where input could go on (a terminal after ^D).
    int c = fgetc(stdin);
    if (c == EOF) return 1;
    ungetc(c, stdin);
    return 0;
}

namespace {

// The legal moves of the last position parsed in, regenerated only when the
// position changes.
MOVE parse_moves[1024];
MOVE* parse_moves_end = parse_moves;
uint64_t parse_key = 0;

int file_of(char c) { return c >= 'a' && c <= 'h' ? c - 'a' : -1; }
int rank_of(char c) { return c >= '1' && c <= '8' ? c - '1' : -1; }

int promotion_code(char c) {
    switch (c) {
    case 'n': case 'N': return KNIGHT;
    case 'b': case 'B': return BISHOP;
    case 'r': case 'R': return ROOK;
    case 'q': case 'Q': return QUEEN;
    }
    return -1;
}

int piece_code(char c) {
    switch (c) {
    case 'p': case 'P': return PAWN;
    case 'k': case 'K': return KING;
    }
    return promotion_code(c);
}

// What a move text says; every field may be left open.
struct MOVE_TEXT {
    int piece = EMPTY;
    int promote = EMPTY;
    int from = NO_SQUARE;
    int to = NO_SQUARE;
    int from_rank = -1;
    int from_file = -1;
};

void read_coordinate(const char* text, MOVE_TEXT& read) {
    int n = int(strlen(text));
    if (n != 4 && n != 5) return;
    int f1 = file_of(text[0]), r1 = rank_of(text[1]);
    int f2 = file_of(text[2]), r2 = rank_of(text[3]);
    if (f1 < 0 || r1 < 0 || f2 < 0 || r2 < 0) return;
    read.from = r1 * 8 + f1;
    read.to = r2 * 8 + f2;
    if (n == 5) {
        char c = text[4];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (strchr("NBRQ", c) && c) read.promote = promotion_code(c);
    }
}

void read_san(const char* text, MOVE_TEXT& read) {
    if (strlen(text) > 7) return;
    char copy[8];
    strcpy(copy, text);
    read.piece = PAWN;

    char* mark = strchr(copy, '+');
    if (!mark) mark = strchr(copy, '#');
    if (mark) *mark = 0;

    int white = board.side_tm == WHITE;
    if (!strcmp(copy, "o-o") || !strcmp(copy, "O-O") || !strcmp(copy, "0-0")) {
        read.piece = KING;
        read.from = white ? 4 : 60;
        read.to = white ? 6 : 62;
    } else if (!strcmp(copy, "o-o-o") || !strcmp(copy, "O-O-O") || !strcmp(copy, "0-0-0")) {
        read.piece = KING;
        read.from = white ? 4 : 60;
        read.to = white ? 2 : 58;
    }

    int n = int(strlen(copy));
    if (n < 2) return;
    char* equals = strchr(copy, '=');
    if (equals) {
        memmove(equals, equals + 1, strlen(equals));
        n--;
    }
    if (n > 0 && strchr("nNbBrRqQ", copy[n - 1])) {
        read.promote = promotion_code(copy[n - 1]);
        copy[--n] = 0;
    }
    if (n < 2) return;
    int f = file_of(copy[n - 2]), r = rank_of(copy[n - 1]);
    if (f < 0 || r < 0) return;
    read.to = r * 8 + f;
    n -= 2;
    copy[n] = 0;

    // The hyphen of a long-algebraic text (Ng1-f3, the engine's own LSAN)
    // stands where a capture's x does; read as an end, it would turn Ng1-f3
    // into the pawn move f3.
    if (n > 0 && (copy[n - 1] == 'x' || copy[n - 1] == '-')) copy[--n] = 0;
    if (n > 0 && rank_of(copy[n - 1]) >= 0) {
        read.from_rank = rank_of(copy[n - 1]);
        copy[--n] = 0;
    }
    if (n > 0 && file_of(copy[n - 1]) >= 0) {
        read.from_file = file_of(copy[n - 1]);
        copy[--n] = 0;
    }
    if (n > 0 && piece_code(copy[n - 1]) >= 0) {
        read.piece = piece_code(copy[n - 1]);
        copy[--n] = 0;
    } else if (read.from_rank >= 0 && read.from_file >= 0) {
        // A full origin square without a piece letter is a coordinate text
        // (g1f3): the piece on that square is the one meant.
        read.piece = EMPTY;
    }
}

int fits(MOVE m, const MOVE_TEXT& read) {
    int from = move_from(m), to = move_to(m);
    if (to != read.to) return 0;
    if (read.piece != EMPTY && board.piece[from] != read.piece) return 0;
    if (read.promote != EMPTY && move_promote(m) != read.promote) return 0;
    if (read.from != NO_SQUARE && from != read.from) return 0;
    if (read.from_rank >= 0 && (from >> 3) != read.from_rank) return 0;
    if (read.from_file >= 0 && (from & 7) != read.from_file) return 0;
    return 1;
}

}  // namespace

int game_history_full() {
    return board.game_entry - board.game_stack >= GAME_HISTORY_LIMIT;
}

int input_move(char* text, int mode) {
    char* space = strchr(text, ' ');
    if (space) *space = 0;

    MOVE_TEXT read;
    if (notation == 0) read_coordinate(text, read);
    else read_san(text, read);

    if (board.hashkey != parse_key) {
        parse_moves_end = generate_legal_moves(parse_moves);
        parse_key = board.hashkey;
    }
    MOVE found = 0;
    int count = 0;
    for (MOVE* m = parse_moves; m < parse_moves_end; m++) {
        if (fits(*m, read)) {
            found = *m;
            count++;
        }
    }

    if (count == 1) {
        if (mode == 0) return int(found);
        if (mode != 1) return 1;
        if (game_history_full()) {
            print("Game history full; no more moves can be made.\n");
            return 0;
        }
        // A hash-key collision must never let a foreign move reach make_move.
        if (!move_is_valid(found) || !make_move(found)) {
            print("Illegal move (unrecognizable): %.960s\n", text);
            return 0;
        }
        return 1;
    }
    if (mode == 1) {
        // The echo is bounded so that the message always fits one print.
        if (count > 1) print("Illegal move (ambiguous): %.960s\n", text);
        else print("Illegal move (unrecognizable): %.960s\n", text);
    }
    return 0;
}
