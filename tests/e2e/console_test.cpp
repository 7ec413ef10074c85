// The console as a user sees it: banner and prompt, help, comments, shell
// lines, unknown words, odd input, the start-up file and the log.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {
const std::string banner = "YARVO Version 1.4.6031 RX\n\n";
}

TEST(Console, BannerPromptAndEndOfInput) {
    auto r = run_engine("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "(yarvo)1. ");
}

TEST(Console, ExitEndsAtOnceWithStatusZero) {
    auto r = run_engine("force\nexit\ndisplay\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "(yarvo)1. (yarvo)1. ");
}

TEST(Console, HelpListsTheCommandsInTableOrder) {
    auto r = run_engine("help\n");
    EXPECT_EQ(r.status, 0);
    const std::string first = "(yarvo)1. analyze       enter analysis mode\n"
                              "bench         benchmark chess search speed\n"
                              "bookc         create a book from a pgn file\n"
                              "bookl         load an opening book (YARVO native format)\n"
                              "bookp         probe the current position in the opening book for a move\n"
                              "display       display the current board position\n";
    EXPECT_NE(r.out.find(first), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("history       display the move history of the current game\n"
                         "flip          flip the board position from rank 1 to 8, reversing colors to create a "
                         "symmetric position\n"
                         "force         set YARVO to move for neither side\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("exit          exit YARVO\nquit          exit YARVO\n"), std::string::npos);
    // Every command of the console is listed, each on a line of its own.
    EXPECT_NE(r.out.find("coordinate, SAN, and LSAN.\nomin "), std::string::npos) << r.out;
    for (const char* word : {"\nperf ", "\nperft ", "\nuci ", "\nverify ", "\nxboard "})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    EXPECT_EQ(r.out.find("\n\n", r.out.find("analyze")), std::string::npos) << r.out;
}

TEST(Console, CommentsShellLinesAndUnknownWords) {
    auto r = run_engine("force\n# a comment\n#another\n!echo shell-said-this\nfoo bar\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("shell-said-this\n"), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "Illegal move"), 2) << r.out;
    EXPECT_NE(r.out.find("Illegal move (unrecognizable): foo\n"), std::string::npos);
    EXPECT_NE(r.out.find("Illegal move (unrecognizable): \n"), std::string::npos);
}

TEST(Console, OverlongAndNonAsciiLinesAreRefusedAndTheEngineGoesOn) {
    // Of 33000 characters the first 32767 are read and the tail is dropped
    // (it never runs as a line of its own); the echo of a line is cut to 960
    // characters so that the message fits.
    std::string input = "force\n" + std::string(33000, 'x') + "\n\xe9\xe9\n\xff\xfe\x80 \x81\n" +
                        "\"\"\"\"\n display \n";
    auto r = run_engine(input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "Illegal move (unrecognizable): "), 4) << r.out;
    EXPECT_EQ(count_of(r.out, "Line too long: only its first 32767 characters are read.\n"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, "Illegal move (unrecognizable): " + std::string(960, 'x') + "\n"), 1);
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos);
    EXPECT_NE(r.out.find("1 | R N B Q K B N R |\n"), std::string::npos) << r.out;
}

TEST(Console, StartupFileIsReadFirstWithoutPromptsOrEcho) {
    auto r = run_engine("moves\n", "force\nnotation coord\n# set up\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(banner + "(yarvo)1. 20 moves: a2a3 b2b3", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("notation"), std::string::npos);
}

TEST(Console, StartupFileCanEndTheProgram) {
    auto r = run_engine("display\n", "exit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner);
}

TEST(Console, LogIsAppendedWithOutputAndTheLinesRead) {
    auto r = run_engine("force\nmoves\n", "notation lsan\n", {{"logfile.txt", "OLD RUN\n"}});
    EXPECT_EQ(r.status, 0);
    std::string log = read_file_in_last_dir("logfile.txt");
    const std::string expected = "OLD RUN\n" + banner + "(yarvo)1. force\n(yarvo)1. moves\n20 moves: a2-a3 ";
    EXPECT_EQ(log.rfind(expected, 0), 0u) << log;
    // Everything printed is in the log; lines of the start-up file are not.
    EXPECT_NE(log.find("Ng1-h3 \n(yarvo)1. "), std::string::npos) << log;
    EXPECT_EQ(log.find("notation"), std::string::npos);
}
