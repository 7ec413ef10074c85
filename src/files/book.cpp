// The opening book: how often each move of the first plies of a database's
// games won, lost or drew for the side that made it. Built from a PGN file,
// kept in a file of 16-byte little-endian records, probed at the root.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "frontend/frontend.h"
#include "search/search.h"

// Collects move statistics from replayed games in a hash table, writes the entries that pass the
// caller's limits to a book file, and picks a root move from that file at random, weighted by
// games played. book_update drives the build: pgn_load calls book_pgn_func after each replayed
// move, and that fills the table which book_update then filters and writes out. book_load opens an
// existing book instead and reports records a probe would ignore. Both leave their handle in
// book_file, which book_probe scans from the start on each call.
FILE* book_file = nullptr;

namespace {

// The part of a key that book_key takes from the position before the move, so the two masks must
// stay in step. It lets a probe pick out a position's records before any move is tried.
constexpr uint64_t BOOK_POSITION_BITS = 0xFFFF000000000000ull;

void close_book() {
    if (book_file) fclose(book_file);
    book_file = nullptr;
}

// Counts stop at the largest value a record can hold rather than wrap.
void count_game(int16_t& counter) {
    if (counter < INT16_MAX) counter = int16_t(counter + 1);
}

// The sum is taken in int, so three full counters give 98301 and do not overflow.
int games_of(const BOOK_RECORD& r) { return r.wins + r.losses + r.draws; }

// A record from a file is only believed when its counts can be true.
int record_is_sound(const BOOK_RECORD& r) {
    // Requiring at least one game also keeps the probe's division by the game count away from
    // zero.
    return r.wins >= 0 && r.losses >= 0 && r.draws >= 0 && games_of(r) > 0;
}

// A move of the root list with one of its book records.
struct BOOK_CHOICE {
    MOVE move;
    int games;
};

}  // namespace

// Bytes are placed by shifts, so the file does not depend on the host's byte order or struct
// layout. A count of 300 is stored as 0x2C, 0x01.
void book_to_bytes(const BOOK_RECORD& record, uint8_t bytes[BOOK_RECORD_SIZE]) {
    for (int i = 0; i < 8; i++) bytes[i] = uint8_t(record.key >> (8 * i));
    const int16_t counts[3] = {record.wins, record.losses, record.draws};
    for (int i = 0; i < 3; i++) {
        bytes[8 + 2 * i] = uint8_t(uint16_t(counts[i]) & 0xFF);
        bytes[9 + 2 * i] = uint8_t(uint16_t(counts[i]) >> 8);
    }
    bytes[14] = record.spare[0];
    bytes[15] = record.spare[1];
}

BOOK_RECORD bytes_to_book(const uint8_t bytes[BOOK_RECORD_SIZE]) {
    BOOK_RECORD record;
    record.key = 0;
    // Starts at the highest byte, because each step shifts the earlier ones up.
    for (int i = 7; i >= 0; i--) record.key = (record.key << 8) | bytes[i];
    auto count = [&](int at) { return int16_t(uint16_t(bytes[at] | (bytes[at + 1] << 8))); };
    record.wins = count(8);
    record.losses = count(10);
    record.draws = count(12);
    record.spare[0] = bytes[14];
    record.spare[1] = bytes[15];
    return record;
}

int book_pgn_func(void* context, PGN_GAME* game) {
    BOOK_CONTEXT* build = static_cast<BOOK_CONTEXT*>(context);
    // This runs after the move is made, so with max_depth 10 the plies 1 to 10 are counted and the
    // eleventh ends the replay.
    if (board.game_entry - board.game_stack > build->max_depth) return 1;
    int winner;
    if (!strncmp(game->result, "1-0", 3)) winner = WHITE;
    else if (!strncmp(game->result, "0-1", 3)) winner = BLACK;
    else if (!strncmp(game->result, "1/2-1/2", 7)) winner = EMPTY;
    else return 1;
    if (build->count <= 0) return 1;

    uint64_t key = book_key((board.game_entry - 1)->hashkey, board.hashkey);
    // Linear probing: the search starts at the key's remainder and steps forward to its own entry
    // or the first empty slot, which key 0 marks.
    int64_t i = int64_t(key % uint64_t(build->count));
    while (i < build->count && build->buffer[i].key != 0 && build->buffer[i].key != key) i++;
    if (i == build->count) return 0;   // the probe does not wrap: the move is dropped
    BOOK_RECORD& record = build->buffer[i];
    record.key = key;
    // The move has already been made, so its maker is now the side not to move. A draw's EMPTY
    // matches neither side and falls through to the last branch.
    int mover = board.side_ntm;
    if (winner == mover) count_game(record.wins);
    else if (winner == (mover ^ 1)) count_game(record.losses);
    else count_game(record.draws);
    return 0;
}

void book_update(const char* pgn_path, const char* book_path, int min_play, int max_depth,
                 int win_percent) {
    // Indexing and replaying the games sets up their positions.
    const KEPT_GAME kept;
    close_book();
    if (!regular_file_or_missing(book_path, 1)) return;
    book_file = fopen(book_path, "wb+");
    if (book_file == nullptr) {
        print("%.900s: file not found.\n", book_path);
        return;
    }
    int n = pgn_open(pgn_path);
    if (n < 0) return;
    if (n == 0) {
        print("%.900s: no games found.\n", pgn_path);
        return;
    }
    // One slot for each ply that could be counted, an upper bound since repeated moves share a
    // slot.
    int64_t size = int64_t(n) * int64_t(max_depth);
    if (size < 0) size = 0;
    print("Allocating book buffer of %L positions...\n", uint64_t(size));
    // The extra record keeps the request above zero bytes when size is 0, and the limit keeps size
    // within the int32_t count of BOOK_CONTEXT.
    BOOK_RECORD* buffer = size <= INT32_MAX ? static_cast<BOOK_RECORD*>(calloc(size_t(size) + 1, sizeof(BOOK_RECORD)))
                                            : nullptr;
    if (buffer == nullptr) {
        print("Failed to allocate book_buffer.\n");
        return;
    }
    BOOK_CONTEXT build = {buffer, int32_t(size), max_depth};
    for (int g = 1; g <= n; g++) pgn_load(g, book_pgn_func, &build);

    print("Dumping positions to book... ");
    int written = 0;
    for (int32_t i = 0; i < build.count; i++) {
        const BOOK_RECORD& r = buffer[i];
        if (r.key == 0) continue;
        int games = games_of(r);
        // The second test guards the division below when min_play is zero or negative.
        if (games < min_play || games <= 0) continue;
        // Draws count half, rounded down: 5 wins, 2 losses and 3 draws give (5 + 1) * 100 / 10 =
        // 60, which is kept only if win_percent is below 60.
        int percent = ((r.wins + r.draws / 2) * 100) / games;
        if (percent <= win_percent) continue;
        uint8_t bytes[BOOK_RECORD_SIZE];
        book_to_bytes(r, bytes);
        if (fwrite(bytes, 1, BOOK_RECORD_SIZE, book_file) != size_t(BOOK_RECORD_SIZE)) {
            print("%.900s: write failed.\n", book_path);
            break;
        }
        written++;
    }
    // The file stays open for probing, so the records are flushed here rather than by a close.
    fflush(book_file);
    free(buffer);
    print("%i positions written.\n", written);
}

void book_load(const char* path) {
    print("Trying opening book %.900s... ", path);
    close_book();
    book_file = open_game_file(path);
    if (book_file == nullptr) {
        // An errno of 0 means open_game_file has already reported the reason.
        if (errno) print("%.900s: file not found.\n", path);
        return;
    }
    print("successful.\n");
    // Say what of the file a probe cannot use.
    long bytes = 0;
    if (fseek(book_file, 0, SEEK_END) == 0) bytes = ftell(book_file);
    if (bytes % BOOK_RECORD_SIZE)
        print("%.900s: the last %i bytes are not a whole record and are ignored.\n", path,
              int(bytes % BOOK_RECORD_SIZE));
    rewind(book_file);
    uint8_t record[BOOK_RECORD_SIZE];
    int unsound = 0;
    while (fread(record, 1, BOOK_RECORD_SIZE, book_file) == size_t(BOOK_RECORD_SIZE))
        unsound += !record_is_sound(bytes_to_book(record));
    if (unsound) print("%.900s: %i records with impossible counts are ignored.\n", path, unsound);
}

int book_probe() {
    if (book_file == nullptr) return 0;
    BOOK_RECORD kept[MAX_BOOK_CANDIDATES];
    int kept_count = 0;
    const uint64_t position = board.hashkey & BOOK_POSITION_BITS;
    rewind(book_file);
    uint8_t bytes[BOOK_RECORD_SIZE];
    while (fread(bytes, 1, BOOK_RECORD_SIZE, book_file) == size_t(BOOK_RECORD_SIZE)) {
        BOOK_RECORD r = bytes_to_book(bytes);
        if ((r.key & BOOK_POSITION_BITS) != position || !record_is_sound(r)) continue;
        // Matching records beyond the array's size are dropped in file order.
        if (kept_count < MAX_BOOK_CANDIDATES) kept[kept_count++] = r;
    }
    if (kept_count == 0) return 0;

    generate_root_moves();
    BOOK_CHOICE choices[MAX_BOOK_CANDIDATES];
    int choice_count = 0, total = 0;
    const uint64_t from = board.hashkey;
    for (int m = 0; m < root_move_count; m++) {
        MOVE move = bare_move(root_move_list[m].move);
        if (!make_move(move)) continue;
        // The key needs the position after the move, so it is taken before unmake_move.
        uint64_t key = book_key(from, board.hashkey);
        unmake_move();
        for (int k = 0; k < kept_count; k++) {
            const BOOK_RECORD& r = kept[k];
            if (r.key != key || choice_count == MAX_BOOK_CANDIDATES) continue;
            int games = games_of(r);
            // Here draws keep their exact half: 5 wins and 3 draws in 10 games print as 65.0%.
            if (protocol == PROTOCOL_XBOARD) print(choice_count == 0 ? "0 0 0 0 (%M=%i" : " %M=%i", move, games);
            else print("%M: games=%i winp=%.1f%%\n", move, games, (2 * r.wins + r.draws) * 100.0 / games * 0.5);
            choices[choice_count++] = {move, games};
            total += games;
        }
    }
    if (protocol == PROTOCOL_XBOARD && choice_count > 0) print(")\n");
    // Also keeps the remainder below from dividing by zero when no record matched a legal move.
    if (total == 0) return 0;

    // With choices of 30 and 10 games, a draw of 35 leaves 5 after the first and -5 after the
    // second, so the second is played.
    int64_t r = int64_t(uint32_t(random_hashkey()) % uint32_t(total));
    for (int c = 0; c < choice_count; c++) {
        r -= choices[c].games;
        if (r <= 0) {
            board.pv[0][0] = choices[c].move;
            board.pv[0][1] = 0;
            return 1;
        }
    }
    return 0;
}
