// The PGN database: indexing a file (where each game starts, its tags),
// replaying a game of it onto the board move by move, and appending the
// current game to a file. Files come from outside: every line is read
// bounded, every index checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "frontend/frontend.h"
#include "search/search.h"

FILE* pgn_file = nullptr;
PGN_DATABASE pgn_database = {0, nullptr};
PGN_GAME pgn_game;
LOADED_GAME loaded_game = {"", -1, 0};

namespace {

constexpr int PGN_LINE_SIZE = 1024;   // lines are read 1023 characters at a time
constexpr const char* start_position_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Reads a file line by line; a line longer than the buffer comes in pieces,
// each cut after its last blank where there is one, so that no word of the
// movetext is split between two pieces.
struct LINE_READER {
    FILE* file;
    int continued;   // the piece read last is not the start of a line
    int open_line;   // the piece read last did not end its line
};

int read_piece(LINE_READER& reader, char* line) {
    reader.continued = reader.open_line;
    if (!fgets(line, PGN_LINE_SIZE, reader.file)) return 0;
    size_t n = strlen(line);
    reader.open_line = n > 0 && line[n - 1] != '\n' && !feof(reader.file);
    if (reader.open_line) {
        size_t cut = n;
        while (cut > 0 && line[cut - 1] != ' ' && line[cut - 1] != '\t') cut--;
        // Give the split word back to the file; a piece without a blank is
        // taken as it is.
        if (cut > 0 && cut < n && fseek(reader.file, -long(n - cut), SEEK_CUR) == 0) line[cut] = 0;
    }
    return 1;
}

int is_blank_line(const char* line) { return line[0] == 0 || isspace(static_cast<unsigned char>(line[0])); }

int ends_game(const char* line) {
    return strstr(line, "1-0") || strstr(line, "0-1") || strstr(line, "1/2-1/2") || strchr(line, '*');
}

// How a piece of a file counts in a game: skipped, a tag line, a movetext
// line, or the movetext line that ends the game.
enum LINE_KIND { LINE_SKIP, LINE_TAG, LINE_MOVES, LINE_END };

LINE_KIND classify(const LINE_READER& reader, const char* line, int in_moves) {
    if (in_moves) return ends_game(line) ? LINE_END : LINE_MOVES;
    // The rest of an over-long tag or leading line belongs to that line.
    if (reader.continued || is_blank_line(line)) return LINE_SKIP;
    if (line[0] == '[') return LINE_TAG;
    return ends_game(line) ? LINE_END : LINE_MOVES;
}

// The position after the piece just read, or -1 where an offset of the index
// could not hold it.
long file_position(FILE* file) {
    long p = ftell(file);
    return p >= 0 && p <= INT32_MAX ? p : -1;
}

void copy_tag(char* field, const char* value, size_t length) {
    if (length > PGN_TAG_SIZE - 1) length = PGN_TAG_SIZE - 1;
    memcpy(field, value, length);
    field[length] = 0;
}

// The tags PGN_GAME keeps, and SetUp, which a save writes with the FEN.
int is_kept_tag(const char* name, size_t length) {
    static const char* const kept[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result", "FEN", "SetUp"};
    for (const char* k : kept)
        if (strlen(k) == length && strncmp(name, k, length) == 0) return 1;
    return 0;
}

// Keeps a tag line of another name whole, as the file wrote it, while there
// is room: a line that is not a whole tag (no quoted value, no closing
// bracket) is left out.
void keep_other_tag(const char* line) {
    const char* name = line + 1;
    const size_t name_length = strcspn(name, " =\"");
    if (name_length == 0 || is_kept_tag(name, name_length)) return;
    size_t n = strcspn(line, "\r\n");
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) n--;
    const char* open = strchr(line, '"');
    if (n < 2 || line[n - 1] != ']' || open == nullptr || open > line + n) return;
    const size_t used = strlen(loaded_game.other_tags);
    if (used + n + 1 >= sizeof(loaded_game.other_tags)) return;
    memcpy(loaded_game.other_tags + used, line, n);
    loaded_game.other_tags[used + n] = '\n';
    loaded_game.other_tags[used + n + 1] = 0;
}

// Stores the value of a tag line in the game's field of that name; a FEN
// value also sets up the board.
void read_tag(const char* line, PGN_GAME* game) {
    const char* name = line + 1;
    size_t name_length = strcspn(name, " =\"");
    const char* open = strchr(line, '"');
    if (open == nullptr) return;
    const char* close = strchr(open + 1, '"');
    if (close == nullptr) return;
    struct TAG_FIELD {
        const char* name;
        char* field;
    };
    const TAG_FIELD fields[] = {
        {"Event", game->event}, {"Site", game->site},     {"Date", game->date},
        {"Round", game->round}, {"White", game->white},   {"Black", game->black},
        {"Result", game->result}, {"FEN", game->fen},
    };
    for (const TAG_FIELD& f : fields) {
        if (strlen(f.name) != name_length || strncmp(name, f.name, name_length) != 0) continue;
        copy_tag(f.field, open + 1, size_t(close - open - 1));
        if (f.field == game->fen) initialize_board(game->fen);
        return;
    }
}

void release_database() {
    free(pgn_database.games);
    pgn_database.games = nullptr;
    pgn_database.count = 0;
}

// First pass: the games that end with a result token.
int count_games(FILE* file) {
    LINE_READER reader = {file, 0, 0};
    char line[PGN_LINE_SIZE];
    int count = 0, in_moves = 0;
    while (read_piece(reader, line)) {
        if (file_position(file) < 0 || count == INT_MAX) break;
        LINE_KIND kind = classify(reader, line, in_moves);
        if (kind == LINE_MOVES) in_moves = 1;
        if (kind == LINE_END) {
            count++;
            in_moves = 0;
        }
    }
    return count;
}

// Second pass: each game's offset and tags.
void index_games(FILE* file) {
    LINE_READER reader = {file, 0, 0};
    char line[PGN_LINE_SIZE];
    int g = 0, in_moves = 0, started = 0;
    long p = 0;
    while (g < pgn_database.count && read_piece(reader, line)) {
        PGN_GAME* game = &pgn_database.games[g];
        LINE_KIND kind = classify(reader, line, in_moves);
        if (kind == LINE_SKIP) continue;
        if (!started) {
            game->offset = int32_t(p);
            started = 1;
        }
        if (kind == LINE_TAG) {
            read_tag(line, game);
            continue;
        }
        long after = file_position(file);
        if (after < 0) break;
        p = after;
        in_moves = 1;
        if (kind == LINE_END) {
            g++;
            in_moves = 0;
            started = 0;
        }
    }
}

int is_result_token(const char* word) {
    return !strcmp(word, "1-0") || !strcmp(word, "0-1") || !strcmp(word, "1/2-1/2") || !strcmp(word, "*");
}

// The first four fields of two FEN texts (placement, side, castling, en
// passant) agree.
int same_position(const char* a, const char* b) {
    for (int fields = 0;;) {
        while (*a == ' ') a++;
        while (*b == ' ') b++;
        while (*a && *a != ' ' && *a == *b) a++, b++;
        int a_end = *a == 0 || *a == ' ', b_end = *b == 0 || *b == ' ';
        if (!a_end || !b_end) return 0;
        if (++fields == 4) return 1;
        if (*a == 0 || *b == 0) return 0;
    }
}

}  // namespace

FILE* open_game_file(const char* path) {
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        print("%.900s: not a regular file; nothing read from it.\n", path);
        close(fd);
        errno = 0;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "r");
    if (file == nullptr) close(fd);
    return file;
}

const char* fen_string() {
    static char text[128];
    int n = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int s = rank * 8 + file;
            if (board.color[s] == EMPTY) {
                empty++;
                continue;
            }
            if (empty) text[n++] = char('0' + empty);
            empty = 0;
            text[n++] = piece_char[board.piece[s] + (board.color[s] == BLACK ? 7 : 0)];
        }
        if (empty) text[n++] = char('0' + empty);
        if (rank) text[n++] = '/';
    }
    text[n++] = ' ';
    text[n++] = board.side_tm == WHITE ? 'w' : 'b';
    text[n++] = ' ';
    if (board.castle_rights == 0) text[n++] = '-';
    if (board.castle_rights & CASTLE_WK) text[n++] = 'K';
    if (board.castle_rights & CASTLE_WQ) text[n++] = 'Q';
    if (board.castle_rights & CASTLE_BK) text[n++] = 'k';
    if (board.castle_rights & CASTLE_BQ) text[n++] = 'q';
    text[n++] = ' ';
    if (board.ep_square == NO_SQUARE) {
        text[n++] = '-';
    } else {
        text[n++] = char('a' + (board.ep_square & 7));
        text[n++] = char('1' + (board.ep_square >> 3));
    }
    text[n] = 0;
    sprint(text + n, int(sizeof(text)) - n, " %i %i", board.fifty_count, board.move_number);
    return text;
}

int pgn_open(const char* path) {
    if (pgn_file) fclose(pgn_file);
    pgn_file = open_game_file(path);
    if (pgn_file == nullptr) {
        if (errno) print("%.900s: file not found.\n", path);
        release_database();
        return -1;
    }
    int count = count_games(pgn_file);
    release_database();
    pgn_database.games = static_cast<PGN_GAME*>(calloc(size_t(count) + 1, sizeof(PGN_GAME)));
    if (pgn_database.games == nullptr) {
        print("%.900s: no room to index %i games.\n", path, count);
        return -1;
    }
    pgn_database.count = count;
    print("%i games loaded.\n", count);
    rewind(pgn_file);
    index_games(pgn_file);
    return count;
}

KEPT_GAME::KEPT_GAME()
    : board_copy(new BOARD(board)), tags(new PGN_GAME(pgn_game)), loaded(new LOADED_GAME(loaded_game)),
      side(yarvo_side), over(game_over), result(game_result), announced(result_announced), age(search_age),
      control(time_control), clocks{player_clock[0], player_clock[1]}, clock_time(last_time), clock_side(last_side) {}

KEPT_GAME::~KEPT_GAME() {
    board = *board_copy;
    delete board_copy;
    pgn_game = *tags;
    delete tags;
    loaded_game = *loaded;
    delete loaded;
    yarvo_side = side;
    game_over = over;
    game_result = result;
    result_announced = announced;
    time_control = control;
    player_clock[0] = clocks[0];
    player_clock[1] = clocks[1];
    last_time = clock_time;
    last_side = clock_side;
    search_age = age;
}

namespace {

// Replays the game whose tags pgn_game holds, on the board set up for it;
// its other tag lines are kept on the way.
int replay_game(PGN_FUNCTION function, void* data) {
    if (fseek(pgn_file, pgn_game.offset, SEEK_SET) != 0) return 0;

    LINE_READER reader = {pgn_file, 0, 0};
    char line[PGN_LINE_SIZE];
    // The words are kept apart from the command line, which a caller's
    // search may need for a command typed meanwhile. A piece of a file is
    // shorter than a line of input, and so are its words.
    char text[PGN_LINE_SIZE];
    char* words[PGN_LINE_SIZE];
    int in_moves = 0, depth = 0;
    while (read_piece(reader, line)) {
        LINE_KIND kind = classify(reader, line, in_moves);
        if (kind == LINE_TAG) keep_other_tag(line);
        if (kind == LINE_SKIP || kind == LINE_TAG) continue;
        in_moves = 1;
        memcpy(cmd_input.line, line, sizeof(line));
        cmd_parse(" \t.+#!?\r\n");
        memcpy(text, cmd_input.text, sizeof(text));
        int count = cmd_input.arg_count;
        for (int i = 0; i < count; i++) words[i] = text + (cmd_input.arg[i] - cmd_input.text);

        for (int i = 0; i < count; i++) {
            char* word = words[i];
            if (strchr(word, '{')) depth++;
            if (strchr(word, '}')) {
                // A stray closing brace does not open the next comment.
                if (depth > 0) depth--;
                continue;
            }
            if (depth > 0) continue;
            MOVE move = MOVE(input_move(word, INPUT_FIND));
            if (move == 0) {
                if (is_result_token(word)) return 0;
                continue;
            }
            if (game_history_full()) {
                print("Game history full; no more moves can be made.\n");
                return 0;
            }
            if (!make_move(move)) return 0;
            if (function) {
                int result = function(data, &pgn_game);
                if (result) return result;
            }
        }
    }
    return 0;
}

// A tag of the seven every game carries, in the standard's form for a value
// nobody knows.
void write_roster_tag(FILE* file, const char* name, const char* value) {
    const char* unknown = !strcmp(name, "Date") ? "????.??.??" : "?";
    fprintf(file, "[%s \"%s\"]\n", name, value[0] ? value : unknown);
}

}  // namespace

int pgn_load(int number, PGN_FUNCTION function, void* data) {
    if (pgn_database.count == 0 || pgn_file == nullptr) {
        print("No database loaded.\n");
        return 0;
    }
    if (number < 1 || number > pgn_database.count) {
        print("Invalid game number: %i. Valid numbers are 1-%i\n", number, pgn_database.count);
        return 0;
    }
    pgn_game = pgn_database.games[number - 1];
    initialize_board(pgn_game.fen[0] ? pgn_game.fen : nullptr);
    yarvo_side = EMPTY;
    loaded_game.other_tags[0] = 0;
    const int result = replay_game(function, data);
    loaded_game.plies = int32_t(board.game_entry - board.game_stack);
    loaded_game.hashkey = board.hashkey;
    return result;
}

void pgn_save(const char* path) {
    if (!regular_file_or_missing(path, 1)) return;
    FILE* file = fopen(path, "a");
    if (file == nullptr) {
        print("%.900s: file not found.\n", path);
        return;
    }
    // Saved while the engine searches, the board stands somewhere in the
    // tree: the game ends at the search's root, and the result is that of
    // the root position, never of a position of the tree.
    GAME_ENTRY* const top = board.game_entry;
    GAME_ENTRY* game_end = top;
    if (engine_state != ENGINE_IDLE && root_entry >= board.game_stack && root_entry <= top) game_end = root_entry;
    while (board.game_entry > game_end) unmake_move();

    int code = check_result(0) ? game_result : RESULT_NONE;
    // The game just loaded, unchanged, keeps the result its file gave it (a
    // resignation, a draw agreed, a win played on past a claimable draw) and
    // its other tags. Its movetext ends on the board's own result text when
    // the two agree.
    const int as_loaded = loaded_game.plies == int32_t(game_end - board.game_stack) &&
                          loaded_game.hashkey == board.hashkey;
    const char* ending = result_str[code];
    const size_t token = strcspn(ending, " ");
    if (as_loaded && is_result_token(pgn_game.result) && strcmp(pgn_game.result, "*") != 0) {
        if (strlen(pgn_game.result) != token || strncmp(ending, pgn_game.result, token) != 0) ending = pgn_game.result;
    } else {
        copy_tag(pgn_game.result, ending, token);
    }
    while (board.game_entry > board.game_stack) unmake_move();

    write_roster_tag(file, "Event", pgn_game.event);
    write_roster_tag(file, "Site", pgn_game.site);
    write_roster_tag(file, "Date", pgn_game.date);
    write_roster_tag(file, "Round", pgn_game.round);
    write_roster_tag(file, "White", pgn_game.white);
    write_roster_tag(file, "Black", pgn_game.black);
    write_roster_tag(file, "Result", pgn_game.result);
    // The FEN tag must give the position the moves start from: the loaded
    // game's own FEN when it still does, else the real start when the game
    // did not begin at the initial position (a set-up board, or a game
    // loaded earlier whose tags are still current). SetUp says it is there.
    const char* start = fen_string();
    if (pgn_game.fen[0] && same_position(pgn_game.fen, start))
        fprintf(file, "[SetUp \"1\"]\n[FEN \"%s\"]\n", pgn_game.fen);
    else if (!same_position(start, start_position_fen))
        fprintf(file, "[SetUp \"1\"]\n[FEN \"%s\"]\n", start);
    if (as_loaded) fputs(loaded_game.other_tags, file);
    fprintf(file, "\n");

    char buffer[128];
    int length = 0;
    buffer[0] = 0;
    for (GAME_ENTRY* entry = board.game_entry; entry < game_end; entry++) {
        MOVE move = entry->move;
        if (entry == board.game_stack)
            sprint(buffer, int(sizeof(buffer)), "%i.%s%M ", board.move_number,
                   board.side_tm == BLACK ? ".." : "", move);
        else if (board.side_tm == WHITE)
            sprint(buffer + length, int(sizeof(buffer)) - length, "%i.%M ", board.move_number, move);
        else
            sprint(buffer + length, int(sizeof(buffer)) - length, "%M ", move);
        length = int(strlen(buffer));
        if (!make_move(move)) break;
        if (entry != board.game_stack && length > 69) {
            fprintf(file, "%s\n", buffer);
            length = 0;
            buffer[0] = 0;
        }
    }
    fprintf(file, "%s%s\n\n", buffer, ending);
    fclose(file);
    while (board.game_entry < top && make_move(board.game_entry->move)) {}
}
