// The formatter and its text forms: every conversion, the move notations,
// scores, times, diagrams and the two error messages.
#include <gtest/gtest.h>

#include <regex>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "search/search.h"
#include "test_engine.h"

namespace {

// Compares the engine's text output with literal strings. Text is reached in three ways: format()
// fills a buffer through sprint_, helpers such as move_string and value_string return a string,
// and print writes to standard output, which gtest captures. The results depend on the globals
// notation, protocol and board, so tests set what they need before the call, and the fixture puts
// those three back afterwards. Tests that change other globals, such as the log stream or the node
// counters, restore them themselves.
constexpr MOVE e2e4 = make_move_word(12, 28);

// Forwards its variadic arguments to sprint_, the va_list form of the formatter. Nothing checks
// the arguments against fmt, so a caller must pass the exact width a conversion reads, such as a
// uint64_t for %L. The local array is copied into the returned string before it goes out of scope.
std::string format(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    sprint_(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

// Runs with a notation and a position, and restores the engine afterwards.
class Formatter : public testing::Test {
protected:
    // The engine is started before the two settings are saved, so TearDown restores the values of
    // a started engine.
    void SetUp() override {
        start_engine();
        saved_notation = notation;
        saved_protocol = protocol;
    }
    // gtest runs this even when an ASSERT ends the test early, so a move still on the board at
    // that point is cleared by the return to the start position.
    void TearDown() override {
        notation = saved_notation;
        protocol = saved_protocol;
        initialize_board(nullptr);
    }
    int saved_notation = 1, saved_protocol = 0;
};

}  // namespace

TEST_F(Formatter, CLibraryConversions) {
    EXPECT_EQ(format("%i|%5i|%-4i|%+i", 42, 7, 3, 5), "42|    7|3   |+5");
    EXPECT_EQ(format("%u %x %#x", 4000000000u, 255u, 255u), "4000000000 ff 0xff");
    EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
    // 1.005 has no exact binary form and is stored slightly below that value, so two decimals give
    // 1.00. 99.4 is already four characters, so the width of 3 adds no padding.
    EXPECT_EQ(format("%.2f %3.1f%%", 1.005, 99.44), "1.00 99.4%");
    // The * takes its width from the argument list, so 4 must be consumed before "d".
    EXPECT_EQ(format("%s|%-6s|%*s", "a", "bc", 4, "d"), "a|bc    |   d");
    EXPECT_EQ(format("100%%"), "100%");
    // The text for a null pointer differs between C libraries, so only its presence is checked.
    EXPECT_EQ(format("%p", static_cast<void*>(nullptr)).empty(), false);
}

// The largest value would show as -1 if read as signed, and 2^40 would lose its only set bit if
// cut to 32 bits. The %i after it shows that the argument list is still in step once a 64-bit
// value has been read.
TEST_F(Formatter, SixtyFourBitCounts) {
    EXPECT_EQ(format("%L", uint64_t(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(format("[%-10L]", uint64_t(12345)), "[12345     ]");
    EXPECT_EQ(format("%L %i", uint64_t(1) << 40, 9), "1099511627776 9");
}

// Widths and the minus flag apply to the engine's own conversions too: "-1.50" is five characters,
// so %8V puts three spaces before it, and "1.500" gets one space after it from %-6T.
TEST_F(Formatter, EngineConversions) {
    notation = 0;
    EXPECT_EQ(format("%5M|%M|%-6M|", e2e4, e2e4, e2e4), " e2e4|e2e4|e2e4  |");
    EXPECT_EQ(format("%M", MOVE(0)), "NULL");
    EXPECT_EQ(format("%C %C", WHITE, BLACK), "white black");
    EXPECT_EQ(format("%P %P %P", PAWN, ROOK, KING), "pawn rook king");
    EXPECT_EQ(format("%S %S %S", 0, 12, 63), "A1 E2 H8");
    EXPECT_EQ(format("%R", int32_t(SEARCH_START)), search_state_str[SEARCH_START]);
    EXPECT_EQ(format("%X", BITBOARD(0x0000000100000002ull)), "0x0000000100000002");
    EXPECT_EQ(format("%V %T", VALUE(35), 59999), "+0.35 59.999");
    EXPECT_EQ(format("%8V|%-6T|", VALUE(-150), 1500), "   -1.50|1.500 |");
}

// A line of moves ends at a zero move, and a line holding only that zero prints nothing. The
// square numbers count from a1 = 0 along the ranks, so 52 to 36 is e7-e5 and 6 to 21 is g1-f3.
TEST_F(Formatter, PrincipalVariations) {
    const MOVE empty[] = {0};
    EXPECT_EQ(format("[%lM]", empty), "[]");
    const MOVE line[] = {e2e4, make_move_word(52, 36), make_move_word(6, 21), 0};
    notation = 0;
    EXPECT_EQ(format("%lM", line), "e2e4 e7e5 g1f3");
    notation = 1;
    EXPECT_EQ(format("%lM", line), "1. e4 e5 2. Nf3");
    notation = 2;
    EXPECT_EQ(format("%lM", line), "1. e2-e4 e7-e5 2. Ng1-f3");
    // Black to move: the line starts with the move number and an ellipsis.
    notation = 1;
    // The move is really played, because the numbering and the side to move come from the board:
    // the same two replies now start with "1..." instead of "1.".
    ASSERT_TRUE(make_move(e2e4));
    const MOVE reply[] = {make_move_word(52, 36), make_move_word(6, 21), 0};
    EXPECT_EQ(format("%lM", reply), "1... e5 2. Nf3");
    unmake_move();
    // The board is left as it was.
    EXPECT_EQ(board.game_entry, board.game_stack);
}

TEST_F(Formatter, PrincipalVariationNeverOverflowsItsBuffer) {
    // 127 knight moves back and forth: far more text than 1023 characters in
    // LSAN with move numbers.
    MOVE line[MAX_PLY];
    const MOVE out_w = make_move_word(6, 21), back_w = make_move_word(21, 6);
    const MOVE out_b = make_move_word(62, 45), back_b = make_move_word(45, 62);
    // Each group of four moves brings both knights home, so the line stays legal from the start
    // position at any length.
    for (int i = 0; i < MAX_PLY - 1; i++) {
        int k = i % 4;
        line[i] = k == 0 ? out_w : k == 1 ? out_b : k == 2 ? back_w : back_b;
    }
    // The terminator takes the last slot, which makes this the longest line that an array of
    // MAX_PLY entries can hold.
    line[MAX_PLY - 1] = 0;
    notation = 2;
    std::string text = pv_string(line);
    // The upper bound leaves room for the terminating null in 1024 bytes. The lower bound shows
    // that the text was cut because the space ran out, not because it stopped early.
    EXPECT_LT(text.size(), 1024u);
    EXPECT_GT(text.size(), 900u);
    EXPECT_EQ(text.substr(0, 19), "1. Ng1-f3 Ng8-f6 2.");
    // A line cut short must still take back each move it played.
    EXPECT_EQ(board.game_entry, board.game_stack);
}

TEST_F(Formatter, ScoresInBothForms) {
    struct Case { VALUE v; const char* console; const char* uci; };
    // Mate scores count plies down from 32767 and print as full moves: 32764 is 3 plies away,
    // which is mate in 2, and -32765 is 2 plies away, which is being mated in 1. 32638 lies 129
    // below 32767 and prints as an ordinary score.
    const Case cases[] = {
        {32766, "+#1", "mate 1"},   {32764, "+#2", "mate 2"}, {35, "+0.35", "cp 35"},
        {0, "+0.00", "cp 0"},       {-35, "-0.35", "cp -35"}, {-32765, "-#1", "mate -1"},
        {32638, "+326.38", "cp 32638"},
    };
    for (const Case& c : cases) {
        protocol = 0;
        EXPECT_STREQ(value_string(c.v), c.console) << c.v;
        protocol = 2;
        EXPECT_STREQ(value_string(c.v), c.uci) << c.v;
    }
}

TEST_F(Formatter, Times) {
    struct Case { int32_t ms; const char* text; };
    // From one minute on the fraction is dropped, not rounded: 61500 ms gives 1:01, and 3599999 ms
    // stays at 59:59. 3723000 ms is 3600 + 120 + 3 seconds, hence 1:02:03.
    const Case cases[] = {
        {0, "0.000"}, {59999, "59.999"}, {60000, "1:00"}, {61500, "1:01"},
        {3599999, "59:59"}, {3600000, "1:00:00"}, {3723000, "1:02:03"},
    };
    for (const Case& c : cases) EXPECT_STREQ(time_string(c.ms), c.text) << c.ms;
}

// Error messages go to standard output while the text goes to the buffer, so capture has to begin
// before each call for both to be checked.
TEST_F(Formatter, ErrorsKeepWhatWasProduced) {
    testing::internal::CaptureStdout();
    std::string a = format("ab%");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(out, "ERROR: invalid format specifier, fmt=%\n");

    testing::internal::CaptureStdout();
    char small[8];
    // "x" and nine digits do not fit in eight bytes. The conversion that overflows is left out
    // whole instead of being cut, so only "x" remains.
    sprint(small, 8, "x%sy", "123456789");
    out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(small, "x");
    EXPECT_EQ(out, "ERROR: print consumes too many characters, fmt=x%sy\n");

    // A conversion that runs on for more than 15 characters is refused.
    testing::internal::CaptureStdout();
    std::string b = format("ok %123456789012345678i", 1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(b, "ok ");
    // rfind with position 0 can match only at the start, so this is a prefix test and leaves the
    // quoted part of the format open.
    EXPECT_EQ(out.rfind("ERROR: invalid format specifier, fmt=", 0), 0u) << out;

    // d is no conversion: "%d" runs on into the text and is refused.
    testing::internal::CaptureStdout();
    std::string c = format("n=%d nodes", 5);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c, "n=");
    EXPECT_EQ(out, "ERROR: invalid format specifier, fmt=%d nodes\n");
}

// The arrow marks the side to move: it stands beside the bottom border for White and beside the
// top border once White has moved. Empty dark squares show a dot and empty light ones a blank.
TEST_F(Formatter, BoardDiagram) {
    const char* start =
        "  +-----------------+\n"
        "8 | r n b q k b n r |\n"
        "7 | p p p p p p p p |\n"
        "6 |   .   .   .   . |\n"
        "5 | .   .   .   .   |\n"
        "4 |   .   .   .   . |\n"
        "3 | .   .   .   .   |\n"
        "2 | P P P P P P P P |\n"
        "1 | R N B Q K B N R |\n"
        "  +-----------------+ <-\n"
        "    a b c d e f g h\n";
    EXPECT_EQ(format("%B", &board), start);
    ASSERT_TRUE(make_move(e2e4));
    std::string after = format("%B", &board);
    EXPECT_EQ(after.substr(0, 25), "  +-----------------+ <-\n");
    EXPECT_NE(after.find("4 |   .   . P .   . |\n"), std::string::npos) << after;
    EXPECT_NE(after.find("  +-----------------+\n    a b"), std::string::npos) << after;
    unmake_move();
}

// Bit 0 is a1 and bit 63 is h8, while rank 8 is printed first, so the two set bits land in the
// bottom left and top right corners. %lI reads two bitboards and sets them side by side with a tab
// between; 0xFF fills rank 1 of the second.
TEST_F(Formatter, BitboardDiagrams) {
    const BITBOARD a1_h8 = 0x8000000000000001ull;
    const char* one =
        " 8  0 0 0 0 0 0 0 1 \n"
        " 7  0 0 0 0 0 0 0 0 \n"
        " 6  0 0 0 0 0 0 0 0 \n"
        " 5  0 0 0 0 0 0 0 0 \n"
        " 4  0 0 0 0 0 0 0 0 \n"
        " 3  0 0 0 0 0 0 0 0 \n"
        " 2  0 0 0 0 0 0 0 0 \n"
        " 1  1 0 0 0 0 0 0 0 \n"
        "    a b c d e f g h\n";
    EXPECT_EQ(format("%I", a1_h8), one);
    std::string two = format("%lI", a1_h8, BITBOARD(0xFF));
    EXPECT_EQ(two.substr(0, 38), " 8  0 0 0 0 0 0 0 1 \t0 0 0 0 0 0 0 0 \n");
    EXPECT_NE(two.find(" 1  1 0 0 0 0 0 0 0 \t1 1 1 1 1 1 1 1 \n"), std::string::npos);
    EXPECT_EQ(two.substr(two.size() - 37), "    A B C D E F G H \tA B C D E F G H\n");
}

// Depth is stored in quarter plies, so 10 prints as 2.50. The 5 in moves=4/5 is the distance from
// the entry at offset 2 to last_move at offset 7, while the 4 is the block's own move counter.
TEST_F(Formatter, SearchBlockDump) {
    SEARCH_BLOCK sb = {};
    sb.id = 3;
    sb.ply = 2;
    sb.depth = 10;
    sb.moves = 4;
    sb.alpha = -20;
    sb.beta = 32766;
    sb.first_move = sb.next_move = board.move_stack + 2;
    sb.last_move = board.move_stack + 7;
    sb.rp = SEARCH_START;
    EXPECT_EQ(format("%E", &sb), std::string("sb(id=3 ply=2 depth=2.50 moves=4/5 alpha=-0.20 beta=+#1 rp=") +
                                     search_state_str[SEARCH_START] + ")");
}

namespace {
// The san text is expected with notation 1 and lsan with notation 2. The long form has no check or
// mate sign, writes a promotion without "=", and shows castling as the king's two-square move. A
// promote of 0 means no promotion.
struct SanCase {
    const char* fen;
    int from, to, promote;
    const char* san;
    const char* lsan;
};
// Squares: a1 = 0 ... h8 = 63.
const SanCase san_cases[] = {
    {nullptr, 12, 28, 0, "e4", "e2-e4"},
    {nullptr, 6, 21, 0, "Nf3", "Ng1-f3"},
    // Two knights from different files and ranks: the file decides.
    {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", 1, 11, 0, "Nbd2", "Nb1-d2"},
    // Two knights on one file: the rank decides.
    {"4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1", 1, 11, 0, "N1d2", "Nb1-d2"},
    // A rival on the rank and one on the file: both.
    {"8/8/7k/8/Q7/7K/8/Q5Q1 w - - 0 1", 0, 27, 0, "Qa1d4", "Qa1-d4"},
    // En passant is a capture though the square is empty.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 36, 43, 0, "exd6", "e5xd6"},
    {"3k4/P7/8/8/8/8/8/4K3 w - - 0 1", 48, 56, QUEEN, "a8=Q+", "a7-a8Q"},
    {"1n1k4/P7/8/8/8/8/8/4K3 w - - 0 1", 48, 57, KNIGHT, "axb8=N", "a7xb8N"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4, 6, 0, "O-O", "Ke1-g1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4, 2, 0, "O-O-O", "Ke1-c1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 60, 62, 0, "O-O", "Ke8-g8"},
    // Back-rank mate.
    {"6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 0 1", 4, 60, 0, "Re8#", "Re1-e8"},
    // The knight on h7 could block on f8, but it is pinned by the rook on h1:
    // still mate.
    {"7k/6pn/8/8/8/8/8/K3R2R w - - 0 1", 4, 60, 0, "Re8#", "Re1-e8"},
    // Without the pin the knight's block parries the check.
    {"7k/6pn/8/8/8/8/8/K3R3 w - - 0 1", 4, 60, 0, "Re8+", "Re1-e8"},
};
}  // namespace

TEST_F(Formatter, MoveNotations) {
    for (const SanCase& c : san_cases) {
        initialize_board(c.fen);
        MOVE m = make_move_word(c.from, c.to, c.promote);
        // Finding the check, mate and disambiguation marks must not disturb the position, so the
        // hash key and the game pointer are compared after all three notations.
        uint64_t key = board.hashkey;
        notation = 1;
        EXPECT_STREQ(move_string(m), c.san) << (c.fen ? c.fen : "start");
        notation = 2;
        EXPECT_STREQ(move_string(m), c.lsan) << (c.fen ? c.fen : "start");
        notation = 0;
        std::string coord = move_string(m);
        EXPECT_EQ(coord.size(), c.promote ? 5u : 4u);
        EXPECT_EQ(board.hashkey, key);
        EXPECT_EQ(board.game_entry, board.game_stack);
    }
}

TEST_F(Formatter, IllegalMoveShowsAsIll) {
    notation = 1;
    // e2-e5 is no move of the start position; its ordering bits are shown.
    MOVE m = make_move_word(12, 36) | (MOVE(77) << 15);
    EXPECT_STREQ(move_string(m), "ILL(E2E5,77)");
    notation = 0;
    // Coordinate notation does not test legality: this move is impossible in the start position,
    // yet it prints in the usual form.
    EXPECT_STREQ(move_string(make_move_word(52, 60, QUEEN)), "e7e8Q");
}

// With no log open, print must skip the log and still write to standard output.
TEST_F(Formatter, PrintWithoutALogStream) {
    FILE* saved = log_stream;
    log_stream = nullptr;
    testing::internal::CaptureStdout();
    print("no log %i\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no log 1\n");
    log_stream = saved;
}

// Under UCI and xboard every line is one the protocol knows: any other text
// goes out as "info string" (UCI) or a comment (xboard), whole lines or
// lines printed in pieces alike, and a blank line not at all. The console
// modes print the text as it is.
TEST_F(Formatter, GuiLinesAreProtocolLines) {
    struct Case { int mode; std::vector<const char*> pieces; const char* expected; };
    const Case cases[] = {
        {2, {"trans hash size set to 16M\n"}, "info string trans hash size set to 16M\n"},
        {2, {"Killing process 1(pid=7)...\nKilling process 2(pid=8)...\n"},
         "info string Killing process 1(pid=7)...\ninfo string Killing process 2(pid=8)...\n"},
        {2, {"bestmove e2e4", " ponder e7e5", "\n"}, "bestmove e2e4 ponder e7e5\n"},
        {2, {"FEN parse ", "error: x\n", "readyok\n"}, "info string FEN parse error: x\nreadyok\n"},
        {2, {"\n", "id name YARVO\n", "\n\n", "uciok\n"}, "id name YARVO\nuciok\n"},
        {2, {"identity\n", "information\n", "info string as it is\n"},
         "info string identity\ninfo string information\ninfo string as it is\n"},
        {0, {"trans hash size set to 16M\n", "\n"}, "trans hash size set to 16M\n\n"},
        {3, {"Time: (us=5:00 them=5:00)\n"}, "Time: (us=5:00 them=5:00)\n"},
        // Under xboard the protocol's lines go out as they are, anything
        // else as a comment, and a blank line not at all.
        {1, {"Killing process 1(pid=7)...\n"}, "# Killing process 1(pid=7)...\n"},
        {1, {"Time: (us=5:00 ", "them=5:00)\n", "\n"}, "# Time: (us=5:00 them=5:00)\n"},
        {1, {"move ", "e4\n", "Hint: e5\n", "pong 3\n"}, "move e4\nHint: e5\npong 3\n"},
        {4, {"12 +31 250 1234567 e4 e5\n", "stat01: 1 2 0 3 20 e4\n"}, "12 +31 250 1234567 e4 e5\nstat01: 1 2 0 3 20 e4\n"},
        {1, {"1-0 {White mates}\n", "tellusererror Illegal position: x\n", "Error (illegal position): go\n"},
         "1-0 {White mates}\ntellusererror Illegal position: x\nError (illegal position): go\n"},
        {4, {"Error.\n", "Illegal move (unrecognizable): x\n", "# said\n"},
         "# Error.\nIllegal move (unrecognizable): x\n# said\n"},
    };
    for (const Case& c : cases) {
        protocol = 0;
        testing::internal::CaptureStdout();
        print("\n");   // each case starts at the start of a line
        testing::internal::GetCapturedStdout();
        protocol = c.mode;
        testing::internal::CaptureStdout();
        for (const char* piece : c.pieces) print("%s", piece);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.pieces[0];
    }
}

TEST_F(Formatter, SearchLineInEachModeAndItsThreshold) {
    const MOVE line[] = {e2e4, 0};
    uint64_t saved_nodes = nodes, saved_q = q_nodes;
    int saved_limit = output_limit, saved_post = post, saved_reached = max_depth_reached;
    notation = 0;
    post = 1;
    output_limit = 100;
    max_depth_reached = 7;
    start_time();
    struct Case { int mode; int done; uint64_t nodes; const char* expected; };
    const Case cases[] = {
        {0, 1, 100, ""},   // exactly the limit: nothing
        {0, 1, 101, "[ 3/ 7]       0.000     +0.35   e2e4 (101)\n"},
        {0, 0, 101, "  3/ 7        0.000     +0.35   e2e4 (101)\n"},
        {1, 1, 101, "3 +35 0 101 e2e4\n"},
        {4, 0, 101, "3 +35 0 101 e2e4\n"},
        {2, 1, 101, "info depth 3 seldepth 7 score cp 35 time 0 nodes 101 nps 101000 hashfull 0 pv e2e4\n"},
        // Under UCI a finished iteration is shown however small the search;
        // a new best line within one waits for the threshold as elsewhere.
        {2, 1, 50, "info depth 3 seldepth 7 score cp 35 time 0 nodes 50 nps 50000 hashfull 0 pv e2e4\n"},
        {2, 0, 50, ""},
    };
    for (const Case& c : cases) {
        protocol = c.mode;
        nodes = c.nodes - 1;
        q_nodes = 1;
        testing::internal::CaptureStdout();
        display_search_line(c.done, line, 3 * PLY, 35);
        std::string out = testing::internal::GetCapturedStdout();
        // The time field depends on the clock; only its place and form are checked.
        static const std::regex console_time(R"([0-9]\.[0-9]{3})"),
            xboard_time(R"(^([0-9]+ [-+][0-9]+) [0-9]+ )");
        if (c.mode == 0)
            out = std::regex_replace(out, console_time, "0.000", std::regex_constants::format_first_only);
        if (c.mode == 1 || c.mode == 4) out = std::regex_replace(out, xboard_time, "$1 0 ");
        if (c.mode == 2) {
            // The rate is the nodes over the time, a time of 0 counting as 1 ms.
            std::smatch m;
            static const std::regex uci_rate(R"(time ([0-9]+) nodes ([0-9]+) nps ([0-9]+) )");
            if (c.expected[0]) {
                ASSERT_TRUE(std::regex_search(out, m, uci_rate)) << out;
                EXPECT_EQ(std::stoull(m[3]), std::stoull(m[2]) * 1000 / std::max(1ull, std::stoull(m[1]))) << out;
                out = std::regex_replace(out, uci_rate,
                                         "time 0 nodes $2 nps " + std::to_string(c.nodes * 1000) + " ");
            }
        }
        EXPECT_EQ(out, c.expected) << "mode " << c.mode;
    }
    post = 0;
    testing::internal::CaptureStdout();
    display_search_line(1, line, 3 * PLY, 35);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    nodes = saved_nodes;
    q_nodes = saved_q;
    output_limit = saved_limit;
    post = saved_post;
    max_depth_reached = saved_reached;
}
