// The opening book: the portable record bytes, the book key, building a book
// from games (counts, depth, the min_play and win_percent filters), loading
// and probing it, and book files that are short, garbage or missing.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/files.h"
#include "files_helpers.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "test_engine.h"

namespace {

class Book : public testing::Test {
protected:
    void SetUp() override {
        start_engine();
        notation = 1;
        protocol = 0;
        initialize_board(nullptr);
    }
    void TearDown() override {
        // A loaded book stays open in this global, so it is closed and cleared here; otherwise the
        // next test would start with a book already in place.
        if (book_file) fclose(book_file);
        book_file = nullptr;
        protocol = 0;
    }
};

// Builds PGN text of count identical games, with the result both in the tag and after the moves.
std::string games(int count, const char* moves, const char* result) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += std::string("[Result \"") + result + "\"]\n\n" + moves + " " + result + "\n\n";
    return text;
}

// The records of a book file, read byte by byte as the format says.
struct FileRecord {
    uint64_t key;
    int wins, losses, draws;
};
// Decodes the bytes by hand instead of calling bytes_to_book, so that an error in the engine's own
// conversion cannot hide itself.
std::vector<FileRecord> file_records(const std::string& path) {
    const std::string bytes = read_file(path);
    EXPECT_EQ(bytes.size() % 16, 0u);
    std::vector<FileRecord> records;
    // The step through uint8_t keeps bytes of 0x80 and above from being sign-extended where char
    // is signed.
    auto byte = [&](size_t i) { return uint64_t(uint8_t(bytes[i])); };
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
        FileRecord r{0, 0, 0, 0};
        for (int i = 0; i < 8; i++) r.key |= byte(at + i) << (8 * i);
        // The cast to int16_t brings back the sign: bytes FE FF join to 0xFFFE, which becomes -2.
        r.wins = int16_t(byte(at + 8) | byte(at + 9) << 8);
        r.losses = int16_t(byte(at + 10) | byte(at + 11) << 8);
        r.draws = int16_t(byte(at + 12) | byte(at + 13) << 8);
        EXPECT_EQ(byte(at + 14) | byte(at + 15), 0u);
        records.push_back(r);
    }
    return records;
}

// The book key of a move from the start position, from the keys themselves.
uint64_t start_move_key(const char* move_text) {
    initialize_board(nullptr);
    uint64_t before = board.hashkey;
    char text[16];
    strcpy(text, move_text);
    input_move(text, 1);
    uint64_t after = board.hashkey;
    // Leaves the board at the start position whatever move was played; BadBookFiles probes right
    // after its last call without setting up the board again.
    initialize_board(nullptr);
    // The top 16 bits come from the position before the move and the low 48 from the one after it,
    // the same mix that RecordBytesAreLittleEndian expects of book_key.
    return (after & 0x0000FFFFFFFFFFFFull) | (before & 0xFFFF000000000000ull);
}

// The result points into the caller's vector, so it holds only while that vector is alive and
// unchanged; nullptr means no such key.
const FileRecord* find(const std::vector<FileRecord>& records, uint64_t key) {
    for (const FileRecord& r : records)
        if (r.key == key) return &r;
    return nullptr;
}

}  // namespace

TEST_F(Book, RecordBytesAreLittleEndian) {
    BOOK_RECORD r{0x0123456789ABCDEFull, 300, -2, 7, {0xAA, 0x55}};
    uint8_t bytes[BOOK_RECORD_SIZE];
    book_to_bytes(r, bytes);
    // 300 is 0x012C and so is stored as 2C 01; -2 is stored as FE FF. The spare bytes are nonzero
    // here to show that they survive the round trip.
    const uint8_t expected[BOOK_RECORD_SIZE] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,
                                                0x2C, 0x01, 0xFE, 0xFF, 0x07, 0x00, 0xAA, 0x55};
    EXPECT_EQ(memcmp(bytes, expected, sizeof bytes), 0);
    BOOK_RECORD back = bytes_to_book(bytes);
    EXPECT_EQ(back.key, r.key);
    EXPECT_EQ(back.wins, 300);
    EXPECT_EQ(back.losses, -2);
    EXPECT_EQ(back.draws, 7);
    EXPECT_EQ(back.spare[0], 0xAA);
    EXPECT_EQ(back.spare[1], 0x55);
    EXPECT_EQ(book_key(0xAAAABBBBCCCCDDDDull, 0x1111222233334444ull), 0xAAAA222233334444ull);
}

TEST_F(Book, BuildCountsEveryGameForTheMover) {
    write_file("many.pgn", games(200, "1. e4 e5 2. Nf3", "1-0") + games(70, "1. e4 e5 2. Nf3", "0-1") +
                               games(30, "1. e4 e5 2. Nf3", "1/2-1/2") + games(5, "1. d4", "*"));
    std::string out = printed([] { book_update("many.pgn", "many.book", 1, 2, -1); });
    // 200 + 70 + 30 + 5 = 305 games, and at a depth of 2 the buffer takes 305 * 2 = 610 positions.
    // The unfinished games count towards both numbers although they add no record.
    EXPECT_EQ(out, "305 games loaded.\nAllocating book buffer of 610 positions...\n"
                   "Dumping positions to book... 2 positions written.\n");
    std::vector<FileRecord> records = file_records("many.book");
    ASSERT_EQ(records.size(), 2u);   // Nf3 is beyond max_depth, d4 only in unfinished games
    const FileRecord* e4 = find(records, start_move_key("e4"));
    ASSERT_NE(e4, nullptr);
    EXPECT_EQ(e4->wins, 200);
    EXPECT_EQ(e4->losses, 70);
    EXPECT_EQ(e4->draws, 30);
    // There are exactly two records, so the one that find did not return must be e5.
    int other = &records[0] == e4 ? 1 : 0;
    EXPECT_EQ(records[other].wins, 70);   // e5, made by black
    EXPECT_EQ(records[other].losses, 200);
    EXPECT_EQ(records[other].draws, 30);
}

TEST_F(Book, MinPlayAndWinPercent) {
    // e4: 3 wins 1 draw (75%); d4: 2 wins 1 loss 1 draw (50%, the half draw
    // truncated); c4: two games only.
    write_file("filter.pgn", games(3, "1. e4", "1-0") + games(1, "1. e4", "1/2-1/2") + games(2, "1. d4", "1-0") +
                                 games(1, "1. d4", "0-1") + games(1, "1. d4", "1/2-1/2") + games(2, "1. c4", "1-0"));
    printed([] { book_update("filter.pgn", "filter.book", 3, 1, 50); });
    std::vector<FileRecord> records = file_records("filter.book");
    // d4 scores 2 of 4, exactly the limit of 50, and is left out: a move has to exceed
    // win_percent. c4 wins both its games but falls short of the 3 that min_play asks for.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key, start_move_key("e4"));
    EXPECT_EQ(records[0].wins, 3);
    EXPECT_EQ(records[0].draws, 1);
}

TEST_F(Book, BuildFailures) {
    write_file("stale.book", std::string(32, 'x'));
    EXPECT_EQ(printed([] { book_update("missing.pgn", "stale.book", 1, 10, 0); }), "missing.pgn: file not found.\n");
    EXPECT_EQ(read_file("stale.book"), "") << "the book file is created empty";
    // Moves without a closing result do not count as a game.
    write_file("none.pgn", "[Event \"x\"]\n1. e4\n");
    EXPECT_EQ(printed([] { book_update("none.pgn", "none.book", 1, 10, 0); }),
              "0 games loaded.\nnone.pgn: no games found.\n");
    // The output has no "games loaded" line, so the book file is opened before the games are
    // counted.
    EXPECT_EQ(printed([] { book_update("none.pgn", "no/such/dir/x.book", 1, 10, 0); }),
              "no/such/dir/x.book: file not found.\n");
    write_file("one.pgn", "1. e4 1-0\n");
    EXPECT_EQ(printed([] { book_update("one.pgn", "zero.book", 1, 0, 0); }),
              "1 games loaded.\nAllocating book buffer of 0 positions...\n"
              "Dumping positions to book... 0 positions written.\n");
}

TEST_F(Book, ProbePrintsAndChoosesByGames) {
    write_file("probe.pgn", games(3, "1. e4", "1-0") + games(1, "1. d4", "1/2-1/2"));
    // With its half draw truncated, d4 scores 0%, which a limit of 0 would filter out; -1 keeps it
    // in the book.
    printed([] { book_update("probe.pgn", "probe.book", 1, 1, -1); });
    EXPECT_EQ(printed([] { book_load("probe.book"); }), "Trying opening book probe.book... successful.\n");
    initialize_board(nullptr);
    int chosen = 0;
    std::string out = printed([&] { chosen = book_probe(); });
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(out, "d4: games=1 winp=50.0%\ne4: games=3 winp=100.0%\n");

    protocol = 1;
    EXPECT_EQ(printed([] { book_probe(); }), "0 0 0 0 (d4=1 e4=3)\n");
    protocol = 0;

    std::set<std::string> moves;
    int e4 = 0;
    // If the choice follows the number of games, e4 comes up about 300 times in 400, so the bound
    // of 200 leaves wide room for chance, and a run without d4 is practically impossible.
    for (int i = 0; i < 400; i++) {
        printed([] { book_probe(); });
        // The book gives a single move, so the line must end right after it.
        EXPECT_EQ(board.pv[0][1], 0u);
        moves.insert(move_string(board.pv[0][0]));
        e4 += std::string(move_string(board.pv[0][0])) == "e4";
    }
    EXPECT_EQ(moves, (std::set<std::string>{"d4", "e4"}));
    EXPECT_GT(e4, 200) << "e4 has three games to d4's one";

    // A position the book does not know.
    char e4_text[] = "e4";
    input_move(e4_text, 1);
    // Clears the move left by the loop above, so that the last check can tell whether the probe
    // wrote one.
    board.pv[0][0] = 0;
    EXPECT_EQ(printed([&] { chosen = book_probe(); }), "");
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(board.pv[0][0], 0u);
}

TEST_F(Book, BadBookFiles) {
    EXPECT_EQ(printed([] { book_load("missing.book"); }),
              "Trying opening book missing.book... missing.book: file not found.\n");
    EXPECT_EQ(book_file, nullptr);
    EXPECT_EQ(book_probe(), 0);

    // A record for e4 with impossible counts, a sound one for d4, and a
    // piece of a record.
    std::string bytes;
    auto record = [&](uint64_t key, int w, int l, int d) {
        BOOK_RECORD r{key, int16_t(w), int16_t(l), int16_t(d), {0, 0}};
        uint8_t b[BOOK_RECORD_SIZE];
        book_to_bytes(r, b);
        bytes.append(reinterpret_cast<char*>(b), sizeof b);
    };
    record(start_move_key("e4"), -5, 1, 1);
    record(start_move_key("d4"), 2, 0, 0);
    // A record without any games counts as impossible too, which together with e4 makes the 2
    // ignored records in the message.
    record(start_move_key("c4"), 0, 0, 0);
    bytes += "garbage";
    write_file("bad.book", bytes);
    EXPECT_EQ(printed([] { book_load("bad.book"); }),
              "Trying opening book bad.book... successful.\n"
              "bad.book: the last 7 bytes are not a whole record and are ignored.\n"
              "bad.book: 2 records with impossible counts are ignored.\n");
    EXPECT_EQ(printed([] { book_probe(); }), "d4: games=2 winp=100.0%\n");
    EXPECT_STREQ(move_string(board.pv[0][0]), "d4");

    // Pure garbage finds nothing and chooses nothing.
    std::string noise;
    // 4096 bytes are 256 whole records, so no partial record is involved. The multiplier is odd,
    // so the bytes run through all 256 values before they repeat.
    for (int i = 0; i < 4096; i++) noise += char((i * 7919 + 13) & 0xFF);
    write_file("noise.book", noise);
    printed([] { book_load("noise.book"); });
    initialize_board(nullptr);
    // Starts at 1 so that the 0 expected below can only come from the probe.
    int chosen = 1;
    printed([&] { chosen = book_probe(); });
    EXPECT_EQ(chosen, 0);
}
