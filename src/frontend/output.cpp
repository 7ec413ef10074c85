// Text forms behind the formatter's own conversions: moves in the three
// notations, principal variations with their hash continuation, boards,
// bitboards, squares, scores, times, search blocks, and the search line.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"

namespace {

// Indexed by piece code from PAWN to KING. A mover is compared with KING + 1 before it is used as
// an index, because a move whose origin square is empty has no letter here.
constexpr char piece_letters[] = "PNBRQK";
// Room for all legal (and pseudo-legal) moves of any set-up position.
constexpr int MOVE_LIST_SIZE = 1024;

// Whether `n` more moves can be made on the board without writing past the
// end of the game history.
int history_room(int n) {
    // The comparison is strict, so the entry reached after `n` moves must itself lie inside the
    // stack: from index GAME_STACK_SIZE - 3 two moves still fit, from GAME_STACK_SIZE - 2 they do
    // not.
    return board.game_entry - board.game_stack + n < GAME_STACK_SIZE;
}

// A piece that does not fit with its terminating zero is left out whole, without a sign to the
// caller, and `text` stays a valid string. `length` is advanced in place for the next call.
void append(char* text, int& length, int size, const char* piece) {
    int n = int(strlen(piece));
    if (length + n >= size) return;
    memcpy(text + length, piece, size_t(n) + 1);
    length += n;
}

}  // namespace

// The text depends on the position on the board, so it must be asked for before the move is made.
// The SAN path makes the move to look for check and takes it back, so the board returns as it was.
// The result lives in one static buffer that the next call overwrites.
const char* move_string(MOVE move) {
    static char text[32];
    MOVE scored = move;
    move = bare_move(move);
    if (move == 0) return "NULL";
    int from = move_from(move), to = move_to(move), promote = move_promote(move);
    // The low three bits of a square are the file and the next three the rank: square 12 gives
    // file 4 and rank 1, which is e2.
    char from_file = char('a' + (from & 7)), from_rank = char('1' + (from >> 3));
    char to_file = char('a' + (to & 7)), to_rank = char('1' + (to >> 3));
    int mover = board.piece[from];
    int capture = board.piece[to] != EMPTY || (mover == PAWN && to == board.ep_square);
    int length = 0;

    if (notation == 0) {
        text[length++] = from_file;
        text[length++] = from_rank;
        text[length++] = to_file;
        text[length++] = to_rank;
        if (promote) text[length++] = piece_letters[promote];
        text[length] = 0;
        return text;
    }

    if (notation == 2) {
        if (mover < KING + 1 && mover != PAWN) text[length++] = piece_letters[mover];
        text[length++] = from_file;
        text[length++] = from_rank;
        text[length++] = capture ? 'x' : '-';
        text[length++] = to_file;
        text[length++] = to_rank;
        if (promote) text[length++] = piece_letters[promote];
        text[length] = 0;
        return text;
    }

    // SAN.
    if (mover == KING && (from - to == 2 || to - from == 2)) {
        // A king moving two squares is castling: from 4 to 6 is O-O, from 4 to 2 is O-O-O.
        strcpy(text, to > from ? "O-O" : "O-O-O");
        length = int(strlen(text));
    } else if (mover == PAWN) {
        if (capture) {
            text[length++] = from_file;
            text[length++] = 'x';
        }
        text[length++] = to_file;
        text[length++] = to_rank;
        if (promote) {
            text[length++] = '=';
            text[length++] = piece_letters[promote];
        }
    } else {
        if (mover < KING + 1) text[length++] = piece_letters[mover];
        MOVE list[MOVE_LIST_SIZE];
        MOVE* end = generate_legal_moves(list);
        int rivals = 0, same_rank = 0, same_file = 0;
        // Counts the legal moves of the same kind of piece to the same square. The move itself is
        // among them, so a count of 1 means that no other piece shares the target, rank or file.
        for (MOVE* m = list; m < end; m++) {
            int f = move_from(*m);
            if (move_to(*m) != to || board.piece[f] != mover) continue;
            rivals++;
            same_rank += (f >> 3) == (from >> 3);
            same_file += (f & 7) == (from & 7);
        }
        // Knights on b1 and f1 that both reach d2 share a rank and give Nbd2; on f1 and f3 they
        // share a file and give N1d2; on b1 and f3 they share neither, and the file letter is the
        // default. A piece with rivals on both its rank and its file gets both characters.
        if (rivals > 1) {
            if (same_rank > 1) text[length++] = from_file;
            if (same_file > 1) text[length++] = from_rank;
            if (same_rank == 1 && same_file == 1) text[length++] = from_file;
        }
        if (board.piece[to] != EMPTY) text[length++] = 'x';
        text[length++] = to_file;
        text[length++] = to_rank;
    }
    text[length] = 0;

    // The check mark needs the position after the move; a move that cannot
    // be made here (make_move also refuses one the history has no room for)
    // is shown for what it is.
    if (!move_is_valid(move) || !make_move(move)) {
        // Replaces whatever was built so far. The number comes from `scored`, the move as passed
        // in, since `move` has been through bare_move by now.
        sprint(text, 32, "ILL(%S%S,%i)", from, to, int(scored >> 15));
        return text;
    }
    if (in_check()) {
        // Every reply is tested for legality: the evasion generator also
        // offers moves of pinned pieces, which parry nothing.
        MOVE list[MOVE_LIST_SIZE];
        // An unmoved end pointer means that the side in check has no legal reply.
        int mate = generate_legal_moves(list) == list;
        text[length++] = mate ? '#' : '+';
        text[length] = 0;
    }
    // Pairs with the make_move above; pv_string relies on it, as it makes the same move itself
    // afterwards.
    unmake_move();
    return text;
}

// The arrow stands on the side to move, at the top for Black and at the bottom for White. The
// longest text is 243 characters, which the buffer of 256 holds; a wider layout would lose whole
// lines in append.
const char* board_string(const BOARD* b) {
    static char text[256];
    if (b == nullptr) return "";
    int length = 0;
    append(text, length, 256, "  +-----------------+");
    if (b->side_tm == BLACK) append(text, length, 256, " <-");
    append(text, length, 256, "\n");
    for (int rank = 7; rank >= 0; rank--) {
        char line[32];
        int k = 0;
        line[k++] = char('1' + rank);
        line[k++] = ' ';
        line[k++] = '|';
        for (int file = 0; file < 8; file++) {
            int s = rank * 8 + file;
            line[k++] = ' ';
            int p = b->piece[s], c = b->color[s];
            // Each colour has seven entries in piece_char. An empty square shows a dot where file
            // and rank are both even or both odd, as on a1, and a blank otherwise.
            if (p < EMPTY && (c == WHITE || c == BLACK)) line[k++] = piece_char[c * 7 + p];
            else line[k++] = (file & 1) == (rank & 1) ? '.' : ' ';
        }
        line[k++] = ' ';
        line[k++] = '|';
        line[k++] = '\n';
        line[k] = 0;
        append(text, length, 256, line);
    }
    append(text, length, 256, "  +-----------------+");
    if (b->side_tm == WHITE) append(text, length, 256, " <-");
    append(text, length, 256, "\n    a b c d e f g h\n");
    return text;
}

// Bit 0 is a1 and bit 63 is h8, with rank 8 printed first. The single characters are stored
// without a bounds check; the whole text takes 188 of the 256 bytes.
const char* bitboard_string(BITBOARD bb) {
    static char text[256];
    int k = 0;
    for (int rank = 7; rank >= 0; rank--) {
        k += snprintf(text + k, sizeof(text) - size_t(k), " %i  ", rank + 1);
        for (int file = 0; file < 8; file++) {
            text[k++] = (bb >> (rank * 8 + file)) & 1 ? '1' : '0';
            text[k++] = ' ';
        }
        text[k++] = '\n';
    }
    snprintf(text + k, sizeof(text) - size_t(k), "    a b c d e f g h\n");
    return text;
}

// Same layout with the second board after a tab. The text takes 341 characters, so this buffer has
// to be larger than that of bitboard_string.
const char* two_bitboards_string(BITBOARD a, BITBOARD b) {
    static char text[512];
    int k = 0;
    for (int rank = 7; rank >= 0; rank--) {
        k += snprintf(text + k, sizeof(text) - size_t(k), " %i  ", rank + 1);
        for (int file = 0; file < 8; file++) {
            text[k++] = (a >> (rank * 8 + file)) & 1 ? '1' : '0';
            text[k++] = ' ';
        }
        text[k++] = '\t';
        for (int file = 0; file < 8; file++) {
            text[k++] = (b >> (rank * 8 + file)) & 1 ? '1' : '0';
            text[k++] = ' ';
        }
        text[k++] = '\n';
    }
    snprintf(text + k, sizeof(text) - size_t(k), "    A B C D E F G H \tA B C D E F G H\n");
    return text;
}

const char* bitboard_hex_string(BITBOARD bb) {
    static char text[32];
    snprintf(text, sizeof(text), "%#010x%08x", unsigned(bb >> 32), unsigned(bb & 0xFFFFFFFFu));
    return text;
}

// The line ends at a zero move or after MAX_PLY moves. Outside coordinate notation each move is
// made on the real board, because the text of the next one depends on it, and all are taken back
// before the return.
const char* pv_string(const MOVE* pv_start) {
    static char text[1024];
    ASSERT(pv_start != NULL);
    int length = 0;
    text[0] = 0;
    char piece[64];

    // Coordinate text needs only the squares and the promotion piece, so no move is made here and
    // the table adds no continuation.
    if (notation == 0) {
        for (int i = 0; i < MAX_PLY && pv_start[i]; i++) {
            snprintf(piece, sizeof(piece), "%s%s", i ? " " : "", move_string(pv_start[i]));
            // Tested before append, which would drop this move silently and might still take a
            // shorter later one, leaving a gap in the line.
            if (length + int(strlen(piece)) >= int(sizeof(text))) break;
            append(text, length, sizeof(text), piece);
        }
        return text;
    }

    // A GUI reads the line move by move: under xboard it gets the moves
    // alone, without move numbers or the marks of the table's moves.
    const int plain = protocol == PROTOCOL_XBOARD || protocol == PROTOCOL_XBOARD_ANALYSIS;
    GAME_ENTRY* start = board.game_entry;
    // With Black to move at move 12 the line starts "12... Nf6 13. Bg5": later numbers are written
    // only before White's moves.
    if (board.side_tm == BLACK && !plain) {
        snprintf(piece, sizeof(piece), "%i... ", board.move_number);
        append(text, length, sizeof(text), piece);
    }
    // Each move keeps room in the history for move_string's own trial move.
    int full = 0;
    for (int i = 0; i < MAX_PLY && pv_start[i]; i++) {
        char number[16] = "";
        if (board.side_tm == WHITE && !plain) snprintf(number, sizeof(number), "%i. ", board.move_number);
        snprintf(piece, sizeof(piece), "%s%s%s", i ? " " : "", number, move_string(pv_start[i]));
        if (length + int(strlen(piece)) >= int(sizeof(text))) {
            full = 1;
            break;
        }
        append(text, length, sizeof(text), piece);
        MOVE m = bare_move(pv_start[i]);
        // The move is already in the text, so one that cannot be made is still shown, but nothing
        // may follow it. Room for two covers this move and the trial move inside the next
        // move_string.
        if (!history_room(2) || !move_is_valid(m) || !make_move(m)) {
            full = 1;
            break;
        }
    }

    // The line goes on with what the transposition table remembers, as far as
    // it leads to new positions in a game that is not over.
    while (!full && history_room(2)) {
        if (is_repetition(2) || game_result_code() != RESULT_NONE) break;
        MOVE m = bare_move(hash_move_for_position());
        // The table's move may not belong to this position, so it is tested before it is shown or
        // made.
        if (m == 0 || !move_is_valid(m) || !is_legal(m)) break;
        char number[16] = "";
        if (board.side_tm == WHITE && !plain) snprintf(number, sizeof(number), "%i. ", board.move_number);
        snprintf(piece, sizeof(piece), " %s%s%s", number, move_string(m), plain ? "" : "H");
        if (length + int(strlen(piece)) >= int(sizeof(text))) break;
        append(text, length, sizeof(text), piece);
        if (!make_move(m)) break;
    }

    while (board.game_entry > start) unmake_move();
    return text;
}

const char* square_string(int square) {
    static char text[16];
    if (square < 0 || square > 63) return "-";
    text[0] = char('A' + (square & 7));
    text[1] = char('1' + (square >> 3));
    text[2] = 0;
    return text;
}

// 59999 gives "59.999", 75000 gives "1:15" and 3725000 gives "1:02:05".
const char* time_string(int32_t ms) {
    static char text[16];
    if (ms < 60000) {
        snprintf(text, sizeof(text), "%.3f", ms * 0.001);
    } else if (ms < 3600000) {
        snprintf(text, sizeof(text), "%i:%02i", ms / 60000, (ms / 1000) % 60);
    } else {
        snprintf(text, sizeof(text), "%i:%02i:%02i", ms / 3600000, (ms / 60000) % 60,
                 (ms / 1000) % 60);
    }
    return text;
}

// Mate scores hold a distance in plies and are shown in moves: MATE - 3 gives (3 + 1) >> 1 = 2,
// and -MATE + 4 gives 4 >> 1 = 2 for the side being mated. Scores up to and including MATE_BOUND
// either way are hundredths of a pawn, so 35 is "cp 35" under UCI and "+0.35" elsewhere.
const char* value_string(VALUE v) {
    static char text[16];
    if (protocol == PROTOCOL_UCI) {
        if (v > MATE_BOUND) snprintf(text, sizeof(text), "mate %i", (MATE + 1 - v) >> 1);
        else if (v >= -MATE_BOUND) snprintf(text, sizeof(text), "cp %i", int(v));
        else snprintf(text, sizeof(text), "mate -%i", (MATE + v) >> 1);
    } else {
        if (v > MATE_BOUND) snprintf(text, sizeof(text), "+#%i", (MATE + 1 - v) >> 1);
        else if (v >= -MATE_BOUND) snprintf(text, sizeof(text), "%+.2f", v * 0.01);
        else snprintf(text, sizeof(text), "-#%i", (MATE + v) >> 1);
    }
    return text;
}

const char* search_block_string(const SEARCH_BLOCK* sb) {
    static char text[256];
    if (sb == nullptr) return "sb(null)";
    // Depth is counted in quarters, so 10 prints as 2.50. The second number under `moves` is how
    // many entries lie between next_move and last_move.
    sprint(text, 256, "sb(id=%i ply=%i depth=%.2f moves=%i/%i alpha=%V beta=%V rp=%R)", sb->id,
           sb->ply, sb->depth * 0.25, sb->moves, int(sb->last_move - sb->next_move), sb->alpha,
           sb->beta, sb->rp);
    return text;
}

const char* search_state_string(int32_t state) {
    if (state < 0 || state >= SEARCH_STATE_COUNT) return "UNKNOWN";
    return search_state_str[state];
}

// 1 while a UCI line has been held back and none printed since.
int32_t search_line_owed = 0;

// The table's fill in thousandths, as the search report counts it.
static int32_t hash_full_permille() {
    const uint64_t entries = 2 * hash_size;
    // 250000 full entries out of 1000000 give 250. The cap holds the result at 1000, and a table
    // of size zero reports 0 instead of dividing by it.
    return entries == 0 ? 0 : int32_t(std::min<uint64_t>(1000, hash_entries_full * 1000 / entries));
}

void display_uci_line(int k, const MOVE* pv, int32_t depth, VALUE score) {
    const uint64_t searched = nodes + q_nodes;
    // A search younger than a millisecond counts as one.
    const int32_t ms = time_used();
    // Multiplied before dividing to keep precision: 50000 nodes in 20 ms give 2500000 per second.
    const uint64_t rate = searched * 1000 / uint64_t(ms > 0 ? ms : 1);
    char multi[24] = "";
    if (k > 0) snprintf(multi, sizeof(multi), " multipv %i", k);
    print("info depth %i seldepth %i%s score %V time %i nodes %L nps %L hashfull %i pv %lM\n", depth / PLY,
          max_depth_reached, multi, score, ms, searched, rate, hash_full_permille(), pv);
    search_line_owed = 0;
}

void display_search_line(int done, const MOVE* pv, int32_t depth, VALUE score) {
    // A score still at -MATE is replaced by that of the iteration before: at current_depth 9 * PLY
    // the index is (9 * PLY - 1) / PLY = 8. The first iteration has none to fall back on.
    if (score == -MATE && current_depth > PLY) {
        score = best_score_by_depth[(current_depth - 1) / PLY];
    }
    uint64_t searched = nodes + q_nodes;
    // A UCI GUI shows the score of every finished iteration, however small
    // the search; a line held back is owed, and the search's last line pays it.
    const int uci_final = protocol == PROTOCOL_UCI && (done == 2 || (done && post && score != -MATE));
    // With `post` off only the UCI line with `done` equal to 2 passes. With it on, other lines
    // wait until the search has gone beyond output_limit nodes.
    if (!uci_final && (!post || searched <= uint64_t(output_limit))) {
        if (protocol == PROTOCOL_UCI) search_line_owed = 1;
        return;
    }
    if (protocol == PROTOCOL_UCI) search_line_owed = 0;
    if (protocol == PROTOCOL_XBOARD || protocol == PROTOCOL_XBOARD_ANALYSIS) {
        // Time goes out in hundredths of a second, so 1234 ms is sent as 123, and the score as a
        // signed whole number.
        print("%i %+i %i %L %lM\n", depth / PLY, int(score), time_used() / 10, searched, pv);
    } else if (protocol == PROTOCOL_UCI) {
        display_uci_line(multi_pv > 1 ? 1 : 0, pv, depth, score);
    } else {
        // Brackets mark a line printed with `done` set; the blanks in the other form keep the
        // columns aligned.
        print(done ? "[%2i/%2i]" : " %2i/%2i ", depth / PLY, max_depth_reached);
        // time_string and value_string keep separate static buffers, so both results can be passed
        // to one print.
        print("   %9s    %6s   %lM (%L)\n", time_string(time_used()), value_string(score), pv,
              searched);
    }
}
