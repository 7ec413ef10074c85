// Every search a GUI starts is answered: with a legal move of the position
// however soon it is stopped, in one processor and in four; never on a
// position the GUI sent that could not be set up; and, under UCI, with a
// line that gives its score first.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The legal moves after the console lines `setup`, as the console lists
// them: in coordinate notation, or in the default SAN.
std::set<std::string> legal_moves(const std::string& setup, bool coordinate) {
    auto r = run_engine(std::string(coordinate ? "notation coord\n" : "") + "force\n" + setup + "moves\n");
    std::smatch m;
    std::set<std::string> moves;
    if (!std::regex_search(r.out, m, std::regex(R"(\d+ moves?: ([^\n]*))"))) return moves;
    std::istringstream words(m[1].str());
    for (std::string w; words >> w;) moves.insert(w);
    return moves;
}

// The answers in a transcript: the move of every "bestmove" or "move" line.
std::vector<std::string> answers(const std::string& out, const std::string& word) {
    std::vector<std::string> found;
    std::regex line("(^|\n)" + word + " (\\S+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[2].str());
    return found;
}

std::string join(const std::set<std::string>& moves) {
    std::string text;
    for (const std::string& m : moves) text += m + " ";
    return text;
}

}  // namespace

// A GUI may end a search before its first iteration is done: a stop, a "?",
// a new position, or the next go right behind the last. The answer is still
// a legal move of the position searched.
TEST(Answers, ASearchStoppedAtOnceAnswersALegalMove) {
    struct Case {
        const char* name;
        const char* session;
        const char* word;                  // the answer's line
        std::vector<const char*> setups;   // the position of each answer, as console lines
    };
    const Case cases[] = {
        {"uci stop", "uci\nposition startpos\ngo infinite\nstop\n", "bestmove", {""}},
        {"uci new position", "uci\nposition startpos\ngo depth 8\nposition startpos moves d2d4 d7d5\n",
         "bestmove", {""}},
        {"uci go after go", "uci\nposition startpos\ngo depth 4\nisready\nposition startpos moves e2e4\n"
                            "go nodes 5000\nquit\n",
         "bestmove", {"", "e2e4\n"}},
        {"uci ponder stopped", "uci\nposition startpos moves e2e4 e7e5\ngo ponder wtime 1000 btime 1000\nstop\n",
         "bestmove", {"e2e4\ne7e5\n"}},
        {"xboard move now", "xboard\nprotover 2\nnew\ngo\n?\nping 1\n", "move", {""}},
        {"xboard new position", "xboard\nprotover 2\nnew\ngo\nsetboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nping 1\n",
         "move", {""}},
    };
    for (const char* processors : {"mp 1\n", "mp 4\n"}) {
        for (const Case& c : cases) {
            const bool uci = std::string(c.word) == "bestmove";
            std::vector<std::set<std::string>> legal;
            for (const char* setup : c.setups) legal.push_back(legal_moves(setup, uci));
            // A race lost now and then is a fault too: each case runs a few times.
            for (int run = 0; run < 4; run++) {
                auto r = run_engine(c.session, processors);
                const std::vector<std::string> moves = answers(r.out, c.word);
                ASSERT_EQ(moves.size(), legal.size()) << c.name << " " << processors << r.out;
                for (size_t i = 0; i < moves.size(); i++)
                    EXPECT_TRUE(legal[i].count(moves[i]))
                        << c.name << " " << processors << "answer " << moves[i] << " not in " << join(legal[i])
                        << "\n" << r.out;
                EXPECT_EQ(r.out.find("No move."), std::string::npos) << c.name << "\n" << r.out;
            }
        }
    }
}

// A position the GUI sent that is none is refused in the GUI's form and
// never searched: no move of another game comes back, and no result is
// announced for it. The console keeps the start position.
TEST(Answers, ARefusedPositionIsNeverSearched) {
    const char* fens[] = {
        "4k3/8/8/8/8/8/4P3/4K3",              // no side to move
        "4k3/8/8/8/8/8/4K3 w - - 0 1",        // seven ranks
        "k7/8/8/8/8/K7 w - - 0 1",            // six ranks
        "8/8/8/8/8/8/4P3/4K3 w - - 0 1",      // no black king
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",    // the side not to move in check
    };
    for (const char* fen : fens) {
        const std::string f = fen;
        auto uci = run_engine("uci\nposition fen " + f + " moves e2e4\ngo depth 3\nisready\n");
        EXPECT_NE(uci.out.find("info string No position to search: "), std::string::npos) << fen << "\n" << uci.out;
        EXPECT_EQ(answers(uci.out, "bestmove"), std::vector<std::string>{"0000"}) << fen << "\n" << uci.out;
        EXPECT_NE(uci.out.find("readyok"), std::string::npos) << fen << "\n" << uci.out;

        auto xb = run_engine("xboard\nprotover 2\nsetboard " + f + "\ngo\ne4\nping 1\n");
        EXPECT_NE(xb.out.find("tellusererror Illegal position: "), std::string::npos) << fen << "\n" << xb.out;
        EXPECT_NE(xb.out.find("Error (illegal position): go\n"), std::string::npos) << fen << "\n" << xb.out;
        EXPECT_NE(xb.out.find("Illegal move (no position): e4\n"), std::string::npos) << fen << "\n" << xb.out;
        EXPECT_TRUE(answers(xb.out, "move").empty()) << fen << "\n" << xb.out;
        EXPECT_EQ(xb.out.find("1/2-1/2"), std::string::npos) << fen << "\n" << xb.out;
        EXPECT_NE(xb.out.find("pong 1"), std::string::npos) << fen << "\n" << xb.out;

        auto console = run_engine("setboard " + f + "\nmoves\n");
        EXPECT_TRUE(console.out.find("FEN parse error: ") != std::string::npos ||
                    console.out.find("Usage: setboard ") != std::string::npos)
            << fen << "\n" << console.out;
        EXPECT_NE(console.out.find("20 moves: "), std::string::npos) << fen << "\n" << console.out;
    }
    // A good position after a refused one is searched again.
    auto uci = run_engine("uci\nposition fen 8/8 w - - 0 1\nposition startpos moves e2e4\ngo depth 2\n");
    EXPECT_EQ(answers(uci.out, "bestmove").size(), 1u) << uci.out;
    EXPECT_EQ(uci.out.find("bestmove 0000"), std::string::npos) << uci.out;
    auto xb = run_engine("xboard\nprotover 2\nsetboard 8/8 w - - 0 1\nnew\nsd 2\ne4\n");
    EXPECT_EQ(answers(xb.out, "move").size(), 1u) << xb.out;
}

// However small the search, a UCI GUI learns its score: the last line
// before bestmove is an info line with a score and the move played.
TEST(Answers, EveryUciSearchEndsOnAScore) {
    struct Case {
        const char* position;
        const char* go;
        const char* score;   // the score the line must give, or "" for any
    };
    const Case cases[] = {
        {"startpos", "go depth 1", ""},
        {"startpos", "go depth 3", ""},
        {"startpos", "go depth 5", ""},
        {"startpos", "go nodes 5000", ""},
        {"startpos moves e2e4", "go movetime 50", ""},
        {"fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 2", "mate 1"},
        {"fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go infinite\nstop", ""},
    };
    const std::regex final_line(R"(info depth \d+ seldepth \d+ score (cp -?\d+|mate -?\d+) .* pv (\S+)[^\n]*\nbestmove (\S+))");
    for (const Case& c : cases) {
        auto r = run_engine(std::string("uci\nposition ") + c.position + "\n" + c.go + "\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, final_line)) << c.position << " " << c.go << "\n" << r.out;
        EXPECT_EQ(m[2].str(), m[3].str()) << r.out;
        if (c.score[0]) {
            EXPECT_EQ(m[1].str(), c.score) << r.out;
        }
        EXPECT_EQ(answers(r.out, "bestmove").size(), 1u) << r.out;
    }
}
