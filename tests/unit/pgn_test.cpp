// The PGN database: indexing by the line classification, replaying games
// (comments, numbers, results, callbacks), appending the current game, and
// files that are long, broken or missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "files_helpers.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "test_engine.h"

namespace {

class Pgn : public testing::Test {
protected:
    void SetUp() override {
        start_engine();
        notation = 1;
        pgn_game = PGN_GAME{};
        initialize_board(nullptr);
    }
};

// The position part of a FEN text: placement, side, castling, en passant.
std::string position_of(const std::string& fen) {
    size_t p = 0;
    for (int fields = 0; fields < 4 && p != std::string::npos; fields++) p = fen.find(' ', p + 1);
    return fen.substr(0, p);
}

std::string moves_played() {
    std::string text;
    GAME_ENTRY* top = board.game_entry;
    while (board.game_entry > board.game_stack) unmake_move();
    while (board.game_entry < top) {
        MOVE m = board.game_entry->move;
        text += std::string(move_string(m)) + " ";
        make_move(m);
    }
    return text;
}

// Opens `text` as a PGN file and replays game `number`; the moves played.
std::string replay(const std::string& text, int number = 1) {
    write_file("replay.pgn", text);
    printed([] { pgn_open("replay.pgn"); });
    pgn_load(number, nullptr, nullptr);
    return moves_played();
}

int calls = 0;
std::vector<int> sides_after_move;
int count_calls(void*, PGN_GAME*) {
    calls++;
    sides_after_move.push_back(board.side_tm);
    return 0;
}
int stop_at_third(void*, PGN_GAME*) { return ++calls == 3 ? 7 : 0; }

}  // namespace

TEST_F(Pgn, EveryFixtureGameLoadsToItsFinalPosition) {
    // Real games as a database holds them, and games an xboard GUI saved
    // (comments after every move, across lines); the final positions as
    // pgn-extract gives them.
    struct Fixture {
        const char* pgn;
        const char* finals;
        int games;
    };
    const Fixture fixtures[] = {
        {YARVO_TEST_DATA "/games.pgn", YARVO_TEST_DATA "/games_final.fen", 200},
        {YARVO_TEST_DATA "/xboard.pgn", YARVO_TEST_DATA "/xboard_final.fen", 4},
    };
    for (const Fixture& f : fixtures) {
        const std::vector<std::string> finals = read_lines(f.finals);
        ASSERT_EQ(int(finals.size()), f.games);
        std::string out = printed([&] { EXPECT_EQ(pgn_open(f.pgn), f.games); });
        EXPECT_EQ(out, std::to_string(f.games) + " games loaded.\n");
        for (int g = 1; g <= f.games; g++) {
            EXPECT_EQ(printed([g] { pgn_load(g, nullptr, nullptr); }), "") << g;
            EXPECT_EQ(fen_string(), finals[g - 1]) << f.pgn << " game " << g;
            EXPECT_EQ(yarvo_side, EMPTY);
        }
    }
    EXPECT_STREQ(pgn_game.white, "Phalanx XXV");   // the last game's tags
    EXPECT_STREQ(pgn_game.result, "1-0");
}

TEST_F(Pgn, SavedGamesReadBackWithTheSameMoves) {
    printed([] { pgn_open(YARVO_TEST_DATA "/games.pgn"); });
    std::vector<std::string> games;
    remove("saved.pgn");
    for (int g = 1; g <= 200; g++) {
        pgn_load(g, nullptr, nullptr);
        games.push_back(moves_played());
        std::string fen = fen_string();
        pgn_save("saved.pgn");
        EXPECT_EQ(fen_string(), fen) << "the board ends where it started";
    }
    EXPECT_EQ(printed([] { pgn_open("saved.pgn"); }), "200 games loaded.\n");
    for (int g = 1; g <= 200; g++) {
        pgn_load(g, nullptr, nullptr);
        EXPECT_EQ(moves_played(), games[g - 1]) << g;
    }
}

TEST_F(Pgn, IndexCountsGamesThatEnd) {
    const std::string three = "[Event \"a\"]\n\n1. e4 e5 1-0\n\n[Event \"b\"]\n1. d4 d5 0-1\n\n"
                              "[Event \"c\"]\n1. c4 c5\n";
    write_file("three.pgn", three);
    EXPECT_EQ(printed([] { EXPECT_EQ(pgn_open("three.pgn"), 2); }), "2 games loaded.\n");
    EXPECT_STREQ(pgn_database.games[1].event, "b");
    EXPECT_EQ(printed([] { pgn_load(0, nullptr, nullptr); }),
              "Invalid game number: 0. Valid numbers are 1-2\n");
    EXPECT_EQ(printed([] { pgn_load(3, nullptr, nullptr); }),
              "Invalid game number: 3. Valid numbers are 1-2\n");
    EXPECT_EQ(printed([] { EXPECT_EQ(pgn_open("no/such.pgn"), -1); }), "no/such.pgn: file not found.\n");
    EXPECT_EQ(printed([] { pgn_load(1, nullptr, nullptr); }), "No database loaded.\n");
    write_file("empty.pgn", "");
    EXPECT_EQ(printed([] { EXPECT_EQ(pgn_open("empty.pgn"), 0); }), "0 games loaded.\n");
    EXPECT_EQ(printed([] { pgn_load(1, nullptr, nullptr); }), "No database loaded.\n");
}

TEST_F(Pgn, MovetextWords) {
    struct Case {
        const char* text;
        const char* moves;
    };
    const Case cases[] = {
        {"1. e4 {good 2. d4} e5 *\n", "e4 e5 "},
        {"1.e4! e5?! 2.Nf3+ $1 Nc6 3.Bb5 a6 1/2-1/2\n", "e4 e5 Nf3 Nc6 Bb5 a6 "},
        // Numbers, NAGs, garbage and an illegal move are skipped.
        {"1. e4 zz9 e5 2. Ke3 Nf3 Nc6 1-0\n", "e4 e5 Nf3 Nc6 "},
        // No tags, movetext over several lines, a blank line inside it.
        {"1. e4 e5\n\n2. Nf3 Nc6 0-1\n", "e4 e5 Nf3 Nc6 "},
        // A stray closing brace opens no comment.
        {"1. e4 } e5 {x} 2. Nf3 1-0\n", "e4 e5 Nf3 "},
        // An unterminated comment hides the rest of the game.
        {"1. e4 e5 {never closed 2. Nf3\nNc6 3. Bb5 1-0\n", "e4 e5 "},
        // Variations are not understood: their legal moves are played.
        {"1. e4 (1. d4) e5 1-0\n", "e4 e5 "},
    };
    for (const Case& c : cases) EXPECT_EQ(replay(c.text), c.moves) << c.text;
}

TEST_F(Pgn, ResultGluedToABraceReadsOnIntoTheNextGame) {
    const std::string text = "1. e4 e5 {the end 1-0}\n[Event \"next\"]\n1. d4 Nf6 0-1\n";
    write_file("glued.pgn", text);
    printed([] { EXPECT_EQ(pgn_open("glued.pgn"), 2); });
    pgn_load(1, nullptr, nullptr);
    // The replay goes on through the next game's tags into its moves.
    EXPECT_EQ(moves_played(), "e4 e5 d4 Nf6 ");
    EXPECT_STREQ(pgn_database.games[1].event, "next");
}

TEST_F(Pgn, FunctionRunsAfterEveryMove) {
    write_file("one.pgn", "1. e4 e5 1-0\n");
    printed([] { pgn_open("one.pgn"); });
    calls = 0;
    sides_after_move.clear();
    EXPECT_EQ(pgn_load(1, count_calls, nullptr), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sides_after_move, (std::vector<int>{BLACK, WHITE}));

    write_file("long.pgn", "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n");
    printed([] { pgn_open("long.pgn"); });
    calls = 0;
    EXPECT_EQ(pgn_load(1, stop_at_third, nullptr), 7);
    EXPECT_EQ(moves_played(), "e4 e5 Nf3 ");
}

TEST_F(Pgn, TagsAndFen) {
    const std::string long_value(300, 'x');
    const std::string text = "[Event \"" + long_value + "\"]\n[White \"Anna\"]\n[Black]\n[Annotator \"z\"]\n"
                             "[Result \"0-1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 40\"]\n\n40... Kd7 41. e4 0-1\n";
    write_file("tags.pgn", text);
    printed([] { pgn_open("tags.pgn"); });
    // Indexing sets up the board from the FEN it reads.
    EXPECT_EQ(position_of(fen_string()), "4k3/8/8/8/8/8/4P3/4K3 b - -");
    initialize_board(nullptr);
    pgn_load(1, nullptr, nullptr);
    EXPECT_EQ(std::string(pgn_game.event), long_value.substr(0, 127));
    EXPECT_STREQ(pgn_game.white, "Anna");
    EXPECT_STREQ(pgn_game.black, "");
    EXPECT_STREQ(pgn_game.result, "0-1");
    EXPECT_EQ(position_of(fen_string()), "8/3k4/8/8/4P3/8/8/4K3 b - -");
    EXPECT_EQ(board.move_number, 41);
}

TEST_F(Pgn, LongLinesKeepTheirWords) {
    // A whole game on one line of about 2600 characters.
    std::string line;
    for (int i = 0; i < 100; i++) line += std::to_string(i + 1) + ". Nf3 Nf6 " + std::to_string(i + 1) + "... " +
                                          "{" + std::string(3, 'c') + "} Ng1 Ng8 ";
    line += "1/2-1/2\n";
    ASSERT_GT(line.size(), 2500u);
    write_file("line.pgn", line + line);
    printed([] { EXPECT_EQ(pgn_open("line.pgn"), 2); });
    for (int g = 1; g <= 2; g++) {
        pgn_load(g, nullptr, nullptr);
        EXPECT_EQ(board.game_entry - board.game_stack, 400) << g;
    }
}

TEST_F(Pgn, SaveWritesTagsMovetextAndResult) {
    remove("s.pgn");
    pgn_save("s.pgn");
    // Tags nobody knows take the standard's forms.
    EXPECT_EQ(read_file("s.pgn"), "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
                                  "[Black \"?\"]\n[Result \"*\"]\n\n*\n\n");
    char e4[] = "e4", e5[] = "e5", nf3[] = "Nf3";
    input_move(e4, 1);
    input_move(e5, 1);
    input_move(nf3, 1);
    remove("s.pgn");
    pgn_save("s.pgn");
    EXPECT_NE(read_file("s.pgn").find("[Result \"*\"]\n\n1.e4 e5 2.Nf3 *\n\n"), std::string::npos);
    EXPECT_EQ(board.game_entry - board.game_stack, 3);

    // A mate ends on its result text; a game from a set-up position starts
    // with black's move number and carries its FEN.
    initialize_board("8/8/8/8/8/5k2/7q/5K2 b - - 0 50");
    char qh1[] = "Qh1";
    input_move(qh1, 1);
    remove("s.pgn");
    pgn_save("s.pgn");
    std::string saved = read_file("s.pgn");
    EXPECT_NE(saved.find("[Result \"0-1\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/5k2/7q/5K2 b - - 0 50\"]\n\n50...Qh1# 0-1 {Black mates}\n\n"),
              std::string::npos)
        << saved;
    EXPECT_STREQ(pgn_game.result, "0-1");
    EXPECT_EQ(printed([] { pgn_save("no/such/dir/s.pgn"); }), "no/such/dir/s.pgn: file not found.\n");
}

TEST_F(Pgn, SaveBreaksLinesAfterSeventyCharacters) {
    write_file("one.pgn", "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8 5. Nc3 Nc6 6. Nb1 Nb8 7. Nc3 Nc6 8. Nb1 Nb8 "
                          "9. e4 e5 10. d4 d5 11. c4 c5 12. b4 b5 13. a4 a5 14. f4 f5 1-0\n");
    printed([] { pgn_open("one.pgn"); });
    pgn_load(1, nullptr, nullptr);
    remove("s.pgn");
    pgn_save("s.pgn");
    std::vector<std::string> lines = read_lines("s.pgn");
    ASSERT_GE(lines.size(), 11u);
    std::string movetext;
    for (size_t i = 8; i < lines.size(); i++) {
        EXPECT_LE(lines[i].size(), 80u) << lines[i];
        movetext += lines[i] + "\n";
    }
    EXPECT_EQ(movetext, "1.Nf3 Nf6 2.Ng1 Ng8 3.Nf3 Nf6 4.Ng1 Ng8 5.Nc3 Nc6 6.Nb1 Nb8 7.Nc3 Nc6 \n"
                        "8.Nb1 Nb8 9.e4 e5 10.d4 d5 11.c4 c5 12.b4 b5 13.a4 a5 14.f4 f5 *\n\n");
}

TEST_F(Pgn, StaleFenTagIsNotWrittenForAnotherGame) {
    write_file("fen.pgn", "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 1-0\n");
    printed([] { pgn_open("fen.pgn"); });
    pgn_load(1, nullptr, nullptr);
    // A new game keeps the tags, but its moves start from the initial position.
    initialize_board(nullptr);
    char d4[] = "d4";
    input_move(d4, 1);
    remove("s.pgn");
    pgn_save("s.pgn");
    std::string saved = read_file("s.pgn");
    EXPECT_EQ(saved.find("[FEN"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n1.d4 *\n"), std::string::npos) << saved;
}

TEST_F(Pgn, SaveDuringASearchWritesTheGameUpToTheRoot) {
    char e4[] = "e4", e5[] = "e5", nf3[] = "Nf3", nc6[] = "Nc6";
    input_move(e4, 1);
    input_move(e5, 1);
    // A search from here stands two plies into its tree, at a position
    // that a result check must not take for the game's.
    root_entry = board.game_entry;
    engine_state = 1;
    input_move(nf3, 1);
    input_move(nc6, 1);
    const uint64_t key = board.hashkey;
    remove("s.pgn");
    pgn_save("s.pgn");
    engine_state = 0;
    EXPECT_NE(read_file("s.pgn").find("\n\n1.e4 e5 *\n\n"), std::string::npos) << read_file("s.pgn");
    EXPECT_EQ(board.hashkey, key);
    EXPECT_EQ(board.game_entry - board.game_stack, 4);
    EXPECT_EQ(game_over, 0);
}
