// The program's one formatter: printf-style formatting extended with the
// engine's own conversions (moves, lines, scores, times, boards, bitboards,
// squares, search blocks), and `print`, which writes a formatted line to the
// screen and the log under the output lock shared by all processors.
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

namespace {

// Letters that end a conversion.
constexpr char conversion_letters[] = "BcCEfiILMpPRsSTuVxX%";
// A conversion longer than this is refused as invalid.
constexpr int MAX_SPEC_LENGTH = 15;

// A conversion's interior (between the "%" and its letter) must read as
// printf flags, width, precision and length letters; anything else would
// hand the C library a conversion that does not match its argument.
int spec_is_sound(const char* spec, int length) {
    for (int i = 1; i < length - 1; i++) {
        if (!strchr("-+ #0123456789.*lh", spec[i])) return 0;
    }
    return 1;
}

int star_count(const char* spec) {
    int n = 0;
    for (const char* p = spec; *p; p++) n += *p == '*';
    return n;
}

// The conversion with its length letters removed and its letter replaced by
// `letters` (which may be "s", "llu" or the letter itself).
void rewrite_spec(char* out, const char* spec, int length, const char* letters) {
    int k = 0;
    for (int i = 0; i < length - 1; i++) {
        if (spec[i] == 'l' || spec[i] == 'h') continue;
        out[k++] = spec[i];
    }
    strcpy(out + k, letters);
}

// The "%lM" form: the first l becomes s and the M is dropped.
void rewrite_pv_spec(char* out, const char* spec, int length) {
    int k = 0, replaced = 0;
    for (int i = 0; i < length - 1; i++) {
        if (spec[i] == 'l' && !replaced) {
            out[k++] = 's';
            replaced = 1;
        } else if (spec[i] != 'l' && spec[i] != 'h') {
            out[k++] = spec[i];
        }
    }
    out[k] = 0;
}

void print_error(const char* message, const char* text) {
    if (protocol == PROTOCOL_UCI) fputs("info string ", stdout);
    fprintf(stdout, message, text);
}

}  // namespace

void sprint_(char* destination, int length, const char* format, va_list args) {
    if (length <= 0) return;
    destination[0] = 0;
    int used = 0;
    const char* f = format;
    while (*f) {
        if (*f != '%') {
            if (used + 1 >= length) {
                print_error("ERROR: print consumes too many characters, fmt=%s\n", format);
                return;
            }
            destination[used++] = *f++;
            destination[used] = 0;
            continue;
        }

        char spec[MAX_SPEC_LENGTH + 1];
        int spec_length = 0;
        int complete = 0;
        while (*f) {
            if (spec_length == MAX_SPEC_LENGTH) break;
            char c = *f++;
            spec[spec_length++] = c;
            if (spec_length > 1 && strchr(conversion_letters, c)) {
                complete = 1;
                break;
            }
        }
        spec[spec_length] = 0;
        if (!complete || !spec_is_sound(spec, spec_length)) {
            print_error("ERROR: invalid format specifier, fmt=%s\n", spec);
            return;
        }

        char letter = spec[spec_length - 1];
        int has_l = memchr(spec, 'l', spec_length) != nullptr;
        char* out = destination + used;
        int room = length - used;   // the piece must leave room for the NUL
        char fmt[MAX_SPEC_LENGTH + 8];
        int n = 0;
        const char* copied = nullptr;

        switch (letter) {
        case '%':
            n = snprintf(out, room, "%%");
            break;
        case 'i':
        case 'u':
        case 'x':
        case 'c':
        case 'f':
        case 's': {
            const char letter_text[2] = {letter, 0};
            rewrite_spec(fmt, spec, spec_length, letter_text);
            int stars = star_count(fmt);
            int w1 = stars > 0 ? va_arg(args, int) : 0;
            int w2 = stars > 1 ? va_arg(args, int) : 0;
            if (stars > 2) {
                print_error("ERROR: invalid format specifier, fmt=%s\n", spec);
                return;
            }
            if (letter == 'f') {
                double d = va_arg(args, double);
                n = stars == 0 ? snprintf(out, room, fmt, d)
                    : stars == 1 ? snprintf(out, room, fmt, w1, d)
                                 : snprintf(out, room, fmt, w1, w2, d);
            } else if (letter == 's') {
                const char* s = va_arg(args, const char*);
                if (s == nullptr) s = "(null)";
                n = stars == 0 ? snprintf(out, room, fmt, s)
                    : stars == 1 ? snprintf(out, room, fmt, w1, s)
                                 : snprintf(out, room, fmt, w1, w2, s);
            } else {
                int v = va_arg(args, int);
                if (letter == 'c') v = int8_t(v);
                n = stars == 0 ? snprintf(out, room, fmt, v)
                    : stars == 1 ? snprintf(out, room, fmt, w1, v)
                                 : snprintf(out, room, fmt, w1, w2, v);
            }
            break;
        }
        case 'p': {
            void* p = va_arg(args, void*);
            rewrite_spec(fmt, spec, spec_length, "p");
            if (star_count(fmt)) {
                print_error("ERROR: invalid format specifier, fmt=%s\n", spec);
                return;
            }
            n = snprintf(out, room, fmt, p);
            break;
        }
        case 'L': {
            unsigned long long v = va_arg(args, unsigned long long);
            rewrite_spec(fmt, spec, spec_length, "llu");
            if (star_count(fmt)) {
                print_error("ERROR: invalid format specifier, fmt=%s\n", spec);
                return;
            }
            n = snprintf(out, room, fmt, v);
            break;
        }
        case 'M':
        case 'V':
        case 'T': {
            const char* text;
            if (letter == 'M' && has_l) {
                text = pv_string(va_arg(args, const MOVE*));
                rewrite_pv_spec(fmt, spec, spec_length);
            } else {
                if (letter == 'M') text = move_string(va_arg(args, MOVE));
                else if (letter == 'V') text = value_string(VALUE(va_arg(args, int)));
                else text = time_string(va_arg(args, int32_t));
                rewrite_spec(fmt, spec, spec_length, "s");
            }
            if (star_count(fmt)) {
                print_error("ERROR: invalid format specifier, fmt=%s\n", spec);
                return;
            }
            n = snprintf(out, room, fmt, text);
            break;
        }
        case 'B':
            copied = board_string(va_arg(args, const BOARD*));
            break;
        case 'C': {
            int c = int8_t(va_arg(args, int));
            copied = c == WHITE ? "white" : c == BLACK ? "black" : "none";
            break;
        }
        case 'P': {
            unsigned p = uint8_t(va_arg(args, int));
            copied = p < 6 ? piece_str[p] : "none";
            break;
        }
        case 'S':
            copied = square_string(va_arg(args, int));
            break;
        case 'R':
            copied = search_state_string(va_arg(args, int32_t));
            break;
        case 'E':
            copied = search_block_string(va_arg(args, const SEARCH_BLOCK*));
            break;
        case 'I':
            if (has_l) {
                BITBOARD a = va_arg(args, BITBOARD);
                BITBOARD b = va_arg(args, BITBOARD);
                copied = two_bitboards_string(a, b);
            } else {
                copied = bitboard_string(va_arg(args, BITBOARD));
            }
            break;
        case 'X':
            copied = bitboard_hex_string(va_arg(args, BITBOARD));
            break;
        }

        if (copied) {
            n = int(strlen(copied));
            if (n < room) memcpy(out, copied, size_t(n) + 1);
        }
        if (n < 0 || n >= room) {
            destination[used] = 0;
            print_error("ERROR: print consumes too many characters, fmt=%s\n", format);
            return;
        }
        used += n;
    }
}

void sprint(char* destination, int length, const char* format, ...) {
    if (length <= 0) return;
    // A temporary of its own, so that an argument may point into the
    // destination.
    char local[2048];
    char* temp = length < int(sizeof(local)) ? local : static_cast<char*>(malloc(size_t(length) + 1));
    if (temp == nullptr) {
        destination[0] = 0;
        return;
    }
    va_list args;
    va_start(args, format);
    sprint_(temp, length, format, args);
    va_end(args);
    memcpy(destination, temp, strlen(temp) + 1);
    if (temp != local) free(temp);
}

namespace {

// The first words of the lines a UCI engine sends.
constexpr const char* uci_words[] = {
    "id", "uciok", "readyok", "bestmove", "copyprotection", "registration", "info", "option",
};

// The first words of the lines an xboard engine sends; a result ("1-0
// {White mates}") and a post line ("12 +31 250 1234567 e4 e5") begin with a
// digit, a comment with "#".
constexpr const char* xboard_words[] = {
    "feature", "move", "pong", "tellusererror", "telluser", "tellopponent", "tellothers", "tellall",
    "tellics", "tellicsnoalias", "askuser", "resign", "offer", "Error", "Illegal", "Hint:", "stat01:",
};

int line_starts_with(const char* line, const char* const* words, size_t count) {
    for (size_t i = 0; i < count; i++) {
        size_t n = strlen(words[i]);
        if (strncmp(line, words[i], n) == 0 && (line[n] == ' ' || line[n] == '\n' || line[n] == 0)) return 1;
    }
    return 0;
}

int uci_line(const char* line) { return line_starts_with(line, uci_words, std::size(uci_words)); }

int xboard_line(const char* line) {
    return (line[0] >= '0' && line[0] <= '9') || line[0] == '#' ||
           line_starts_with(line, xboard_words, std::size(xboard_words));
}

// 1 when the last text printed by this process ended its line.
int at_line_start = 1;

void write_text(FILE* out, const char* text, size_t n) {
    fwrite(text, 1, n, out);
    if (log_stream) fwrite(text, 1, n, log_stream);
}

}  // namespace

void print(const char* format, ...) {
    char text[INPUT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    sprint_(text, INPUT_BUFFER_SIZE, format, args);
    va_end(args);

    // Before the processor pool exists there is nobody to exclude.
    volatile int32_t* output_lock = smp_data ? &smp_data->output_lock : nullptr;
    if (output_lock) lock(output_lock);
    FILE* out = output_stream ? output_stream : stdout;
    // A GUI reads every line as the protocol: whatever else the engine has
    // to say (a table resized, a refused FEN, the clock's limits, the search
    // report) goes out as "info string" under UCI and as a comment under
    // xboard, and a blank line not at all.
    const int uci = protocol == PROTOCOL_UCI;
    const int xboard = protocol == PROTOCOL_XBOARD || protocol == PROTOCOL_XBOARD_ANALYSIS;
    for (const char* p = text; *p;) {
        const char* newline = strchr(p, '\n');
        size_t n = newline ? size_t(newline - p) + 1 : strlen(p);
        if ((uci || xboard) && at_line_start && *p == '\n') {
            p++;
            continue;
        }
        if (uci && at_line_start && !uci_line(p)) write_text(out, "info string ", 12);
        if (xboard && at_line_start && !xboard_line(p)) write_text(out, "# ", 2);
        write_text(out, p, n);
        at_line_start = newline != nullptr;
        p += n;
    }
    if (output_lock) unlock(output_lock);
}

void (*failed_check_hook)() = nullptr;

void end_after_failed_check() {
    // A child processor's failed check takes the whole engine down with it.
    smp_child_failed();
    if (failed_check_hook) failed_check_hook();
    exit(0);
}

void assert_failed(const char* unit, int line, const char* text) {
    print("Assert failed. %s(%i): %s\n%B", unit, line, text, &board);
    end_after_failed_check();
}
