// Sessions of random lines, made of command words with random arguments,
// random FEN fragments, moves, bytes that are not ASCII and overlong lines:
// whatever comes in, the engine answers, never crashes, and ends normally at
// the end of its input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const std::vector<std::string> words = {
    "display", "moves",  "divide", "perft",  "perf",      "verify", "notation", "help",   "history",
    "omin",    "source", "setfen", "eval",   "evalparam", "hash",   "hashprobe", "new",   "sort",
    "setboard", "force", "undo",   "go",     "sd",        "easy",   "hard",     "post",   "nopost",
    "e4",      "Nf3",    "O-O",    "e8=Q",   "exd5",      "a1a8",   "Kxe2",     "#x",     "xyzzy",
    "quiet",   "e2e4",   "0-0-0",  "Qh4#",   "e7e8q",     "",       "\"open",   "Ng1-f3", "o-o-o"};
const std::vector<std::string> fens = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "8/8/8/8/8/8/8/8", "k7/8/8/8/8/8/8/7K",
    "r3k2r/8/8/8/8/8/8/R3K2R", "4k3/4P3/8/8/8/8/8/4K3", "KKKKKKKK/8/8/8/8/8/8/kkkkkkkk", "9/8/8"};

// The generator's raw output is reduced with % instead of going through a standard distribution,
// whose results may differ between libraries, so a seed names the same session everywhere. Adding,
// removing or reordering a draw changes every session after that point.
std::string session(unsigned seed) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so n must be positive and the vectors handed to pick must not be empty.
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    auto pick = [&](const std::vector<std::string>& v) { return v[below(int(v.size()))]; };
    auto token = [&]() -> std::string {
        switch (below(5)) {
        // From -5 to 74, so negative numbers and zero turn up as arguments too.
        case 0: return std::to_string(below(80) - 5);
        case 1: return pick({"trans", "pawn", "eval", "qsearch", "1K", "64M", "100", "coord", "san", "lsan"});
        case 2: {
            std::string s;
            const std::string chars = "pnbrqkPNBRQK12345678/ -wbKQkqabcdefgh";
            for (int i = below(40) + 1; i > 0; i--) s += chars[below(int(chars.size()))];
            return s;
        }
        case 3: {
            std::string s;
            for (int i = below(20) + 1; i > 0; i--) s += char(below(255) + 1 == '\n' ? 'x' : below(255) + 1);
            return s;
        }
        default: return pick(words);
        }
    };
    // The engine plays Black from the start: its replies stay quick.
    std::string in = "sd 2\n";
    for (int line = 0; line < 200; line++) {
        std::string w = pick(words), text = w;
        auto add = [&text](const std::string& piece) {
            text += ' ';
            text += piece;
        };
        if (w == "perft" || w == "divide") {
            // Depths run from -2 to 3: out-of-range values are tried, while the move tree stays
            // small enough for many sessions.
            add(std::to_string(below(6) - 2));
        } else if (w == "perf") {
            add(std::to_string(below(60) - 3));
        } else if (w == "sd" || w == "go") {  // quick searches only
            // The text starts over as two lines: "go" becomes "sd 1" to "sd 3" and then "go", so a
            // depth drawn from token() on an earlier line can't make this search long.
            text = "sd";
            add(std::to_string(below(3) + 1));
            text += '\n';
            text += w;
        } else if (w == "setboard" && below(2)) {
            // Each field is drawn by itself, so a valid board can meet a wrong side, castling
            // right or en passant square. The other half of the setboard lines falls through to
            // random tokens below.
            add(pick(fens));
            add(pick({"w", "b", "x"}));
            add(pick({"KQkq", "-", "Kx", "k"}));
            add(pick({"-", "e3", "e6", "a9", "h"}));
        } else if (w == "evalparam" && below(2)) {
            // Indexes run from -1 to 25 and values from -70000 to 70000. The count is drawn
            // independently of the index, so the two often disagree.
            add(std::to_string(below(27) - 1));
            const int counts[] = {1, 5, 7, 8, 41, 64, 192, 384};
            for (int n = counts[below(8)]; n > 0; n--) add(std::to_string(below(140001) - 70000));
        } else {
            for (int n = below(5); n > 0; n--) add(token());
        }
        // About one line in fifty is replaced whole by 1000 to 2999 characters, including any "sd"
        // line put before a "go".
        if (below(50) == 0) text = std::string(size_t(1000 + below(2000)), 'x');
        in += text;
        in += '\n';
    }
    return in;
}

}  // namespace

TEST(Garbage, RandomSessionsNeverBreakTheEngine) {
    // Fixed seeds make a failure repeatable: the seed in the message is enough to rebuild its
    // input.
    for (unsigned seed = 1; seed <= 30; seed++) {
        auto r = run_engine(session(seed));
        EXPECT_EQ(r.status, 0) << "seed " << seed << "\n" << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
        EXPECT_EQ(r.out.find("Assert failed"), std::string::npos) << "seed " << seed;
        // The engine was still answering at the end: its last words are a prompt.
        EXPECT_EQ(r.out.substr(r.out.rfind('(')).substr(0, 7), "(yarvo)") << "seed " << seed;
    }
}
