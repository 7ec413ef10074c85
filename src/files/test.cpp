// The EPD test drivers: a test suite run (search each position, check the
// best move against the record's, report and sum up), the hook through which
// the root search learns when a test position is solved, and the colour
// symmetry test of the evaluation with the board mirroring it uses.
#include <cerrno>
#include <cstring>

#include "eval/eval.h"
#include "files/files.h"
#include "frontend/frontend.h"
#include "search/search.h"

MOVE solution_list[MAX_SOLUTIONS];
int32_t solution_count = 0;
int32_t test_type = 0;
int32_t correct = 0;
int32_t correct_length = 0;
int32_t solution_time = 0;
int32_t solution_depth = 0;

namespace {

constexpr int EPD_LINE_SIZE = 1024;   // records are read 1023 characters at a time
constexpr int EPD_FEN_SIZE = 256;
constexpr int EPD_ID_SIZE = 32;

// What a record says besides its operations.
struct EPD_RECORD {
    char fen[EPD_FEN_SIZE];
    char id[EPD_ID_SIZE];
    int first_operation;   // the word after the position
};

int is_operation(const char* word) { return !strcmp(word, "id") || !strcmp(word, "bm") || !strcmp(word, "am"); }

void copy_bounded(char* target, const char* text, size_t size) {
    size_t n = strnlen(text, size - 1);
    memcpy(target, text, n);
    target[n] = 0;
}

FILE* open_suite(const char* path) {
    FILE* file = open_game_file(path);
    if (file == nullptr && errno) print("%.900s: %s\n", path, strerror(errno));
    return file;
}

// Splits the record into words, sets up its position and reads its id; the
// operations' moves are parsed (and the solution list filled) only when
// `solutions` is set. 0 for a record too short to use.
int read_record(const char* line, int position, int solutions, EPD_RECORD& record) {
    memcpy(cmd_input.line, line, EPD_LINE_SIZE);
    cmd_parse(" \t\n");
    int count = cmd_input.arg_count;
    char** words = cmd_input.arg;
    if (count <= 5) {
        size_t n = strlen(line);
        print("Bad epd record at position %i: %s%s", position, line, n && line[n - 1] == '\n' ? "" : "\n");
        return 0;
    }

    // The position: up to five words, each followed by a blank, cut to fit.
    record.fen[0] = 0;
    size_t length = 0;
    int w = 0;
    for (; w < 5 && !is_operation(words[w]); w++) {
        size_t room = EPD_FEN_SIZE - 1 - length;
        size_t n = strlen(words[w]);
        if (n > room) n = room;
        memcpy(record.fen + length, words[w], n);
        length += n;
        if (length < EPD_FEN_SIZE - 1) record.fen[length++] = ' ';
        record.fen[length] = 0;
    }
    record.first_operation = w;
    initialize_board(record.fen);
    check_result(1);

    // One scan over the operations: the words of a move list are moves, so
    // a list left open by a missing ";" swallows what follows it.
    record.id[0] = 0;
    if (solutions) solution_count = 0;
    for (int i = record.first_operation; i < count; i++) {
        const char* word = words[i];
        if (!strcmp(word, "id")) {
            if (i + 1 < count) copy_bounded(record.id, words[++i], EPD_ID_SIZE);
            continue;
        }
        if (strcmp(word, "bm") && strcmp(word, "am")) continue;
        if (solutions) test_type = word[0] == 'a';
        while (++i < count) {
            char* move_word = words[i];
            char* end = strchr(move_word, ';');
            if (end) *end = 0;
            // A lone ";" only closes the list.
            if (solutions && (move_word[0] || !end)) {
                MOVE move = MOVE(input_move(move_word, INPUT_FIND));
                if (move == 0) print("Illegal solution at position %i: %s\n", position, move_word);
                else if (solution_count < MAX_SOLUTIONS) solution_list[solution_count++] = move;
            }
            if (end) break;
        }
    }
    return 1;
}

}  // namespace

void test_epd(const char* path) {
    FILE* file = open_suite(path);
    if (file == nullptr) return;
    input_buffer[0] = 0;
    engine_state = ENGINE_TESTING;

    char line[EPD_LINE_SIZE];
    EPD_RECORD record;
    int positions = 0, solved = 0;
    int64_t depth_sum = 0, time_sum = 0;
    double square_sum = 0;
    while (fgets(line, sizeof(line), file)) {
        positions++;
        if (!read_record(line, positions, 1, record)) continue;
        if (solution_count == 0) {
            print("No solutions given at position %i\n", positions);
            break;
        }
        print("-------------------------------------------\n");
        print("id=%s %s=", record.id, test_type ? "am" : "bm");
        for (int i = 0; i < solution_count; i++) print("%M ", solution_list[i]);
        print("fen=%s\n", record.fen);

        correct = correct_length = 0;
        solution_time = solution_depth = 0;
        generate_root_moves();
        search_root();
        if (input_buffer[0]) break;
        solved += correct != 0;
        depth_sum += solution_depth;
        time_sum += solution_time;
        int64_t t = solution_time / 100;
        square_sum += double(t * t);
    }
    // An empty file reads as no positions and no time.
    int n = positions > 0 ? positions : 1;
    print("score=%i/%i %.1f%%\n", solved, positions, solved * 100.0 / n);
    print("avg.depth=%.1f avg.time=%T avg.time^2=%.2f\n", double(depth_sum) / n / PLY, int32_t(time_sum / n),
          10 * square_sum / n);
    engine_state = ENGINE_IDLE;
    fclose(file);
}

int check_solutions(MOVE move, int32_t depth) {
    if (correct) correct_length++;
    move = bare_move(move);
    int listed = 0;
    for (int i = 0; i < solution_count; i++) listed |= bare_move(solution_list[i]) == move;
    // No move at all satisfies no record.
    correct = move != 0 && (test_type == 0 ? listed : !listed);
    solution_depth = depth;
    solution_time = time_used();
    if (!correct) {
        correct_length = 0;
        return 0;
    }
    return correct_length > 1;
}

void test_eval(const char* path) {
    FILE* file = open_suite(path);
    if (file == nullptr) return;
    input_buffer[0] = 0;
    engine_state = ENGINE_TESTING;

    char line[EPD_LINE_SIZE];
    EPD_RECORD record;
    int positions = 0, passed = 0;
    while (fgets(line, sizeof(line), file)) {
        positions++;
        if (!read_record(line, positions, 0, record)) continue;
        VALUE before = evaluate(&board.eval_info[0]);
        flip_board();
        VALUE after = evaluate(&board.eval_info[0]);
        if (before == after) passed++;
        else print("id %s failed, old=%V new=%V\nfen=%s\n%B", record.id, before, after, record.fen, &board);
    }
    print("score=%i/%i %.1f%%\n", passed, positions, passed * 100.0 / (positions > 0 ? positions : 1));
    engine_state = ENGINE_IDLE;
    fclose(file);
}

void flip_board() {
    uint8_t piece[64];
    int8_t color[64];
    for (int s = 0; s < 64; s++) {
        piece[s] = board.piece[s ^ 56];
        color[s] = board.color[s ^ 56] == EMPTY ? int8_t(EMPTY) : int8_t(board.color[s ^ 56] ^ 1);
    }
    memcpy(board.piece, piece, sizeof(piece));
    memcpy(board.color, color, sizeof(color));
    int8_t side = board.side_tm;
    board.side_tm = board.side_ntm;
    board.side_ntm = side;
    int r = board.castle_rights;
    board.castle_rights = (r & CASTLE_WK ? CASTLE_BK : 0) | (r & CASTLE_BK ? CASTLE_WK : 0) |
                          (r & CASTLE_WQ ? CASTLE_BQ : 0) | (r & CASTLE_BQ ? CASTLE_WQ : 0);
    if (board.ep_square != NO_SQUARE) board.ep_square ^= 56;
    initialize_bitboards();
    initialize_hashkey();
}
