// Tactical strength and search speed of the engine: how many of a set of
// tactical positions it solves at fixed depths 4, 6 and 8, the time to reach
// depth 10 from the start position, and the node rate over the seven
// benchmark positions.
// Usage: tactics [data_dir]   (data_dir holds bk.epd and kaufman.epd; by
//                              default bench/data of the checkout)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "globals.h"
#include "search/search.h"
#include "smp/smp.h"

namespace {

struct Position {
    std::string id;
    std::string fen;
    std::vector<std::string> best_moves;
};

// Classic tactics, each answer checked against an outside engine: mates,
// forks, pins and sacrifices.
const char* const classic_positions[][3] = {
    {"back rank #1", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "Rd8"},
    {"scholar #1", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "Qxf7"},
    {"scholar, queen from f3 #1", "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "Qxf7"},
    {"fool's mate #1", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2", "Qh4"},
    {"rook and king #2", "k7/8/2K5/8/8/8/8/7R w - - 0 1", "Kb6 Kc7"},
    {"rook sacrifice #2", "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "Rg1"},
    // After Qg8+ Rxg8 White has a lone knight, which the search counts as
    // unable to mate: it bounds White's score there by 0 and so misses this.
    {"smothered mate #2", "r6k/6pp/7N/8/8/1Q6/8/6K1 w - - 0 1", "Qg8"},
    {"rook and bishop #3", "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "Ra6"},
    {"royal knight fork", "r3k2r/ppp2ppp/8/3N4/8/8/PPP2PPP/R3K2R w KQkq - 0 1", "Nxc7"},
    {"knight fork of king and rook", "2r1k3/8/8/8/4N3/8/4P3/6K1 w - - 0 1", "Nd6"},
    {"pawn fork", "4k3/8/8/2n1b3/8/2PP4/5PPP/6K1 w - - 0 1", "d4"},
    {"pin of the queen", "4k3/3q4/8/8/P7/8/8/R3KB2 w Q - 0 1", "Bb5"},
    {"greek gift sacrifice", "rnbq1rk1/pppn1ppp/4p3/3pP3/1b1P4/2NB1N2/PPP2PPP/R1BQK2R w KQ - 1 7", "Bxh7"},
};

// Tactical positions (captures, checks, sacrifices) of the two suites.
const char* const tactical_ids[] = {
    "position 01", "position 02", "position 04", "position 05", "position 07", "position 10",
    "position 13", "position 14", "position 15", "position 19", "position 25", "BK.01",
    "BK.07",       "BK.15",       "BK.19",       "BK.22",
};

const char* const bench_positions[][2] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "13"},
    {"2Q2bk1/5pp1/p3p2p/q1p1P2P/1pP5/1P2B1P1/P4PK1/8 w - -", "16"},
    {"r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq -", "12"},
    {"rnbqk2r/pp2ppbp/3p1np1/8/3NP3/2N5/PPP1BPPP/R1BQK2R w KQkq -", "11"},
    {"4q1kr/p6p/1prQPppB/4n3/4P3/2P5/PP2B2P/R5K1 w - -", "13"},
    {"k2N4/1qpK1p2/1p6/1P4p1/1P4P1/8/8/8 w - -", "26"},
    {"5k2/1p4pP/p7/1p1p4/8/2r3K1/6PP/8 w - -", "14"},
};

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') i++;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') j++;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string without_check_marks(std::string san) {
    while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
    return san;
}

void read_suite(const std::string& path, std::vector<Position>& out) {
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) {
        perror(path.c_str());
        return;
    }
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        std::string s(line);
        const size_t bm = s.find(" bm ");
        const size_t id = s.find("id \"");
        if (bm == std::string::npos || id == std::string::npos) continue;
        const size_t id_end = s.find('"', id + 4);
        Position p;
        p.id = s.substr(id + 4, id_end - id - 4);
        bool wanted = false;
        for (const char* t : tactical_ids) wanted |= p.id == t;
        if (!wanted) continue;
        p.fen = s.substr(0, bm);
        const size_t semi = s.find(';', bm);
        for (const auto& w : words(s.substr(bm + 4, semi - bm - 4))) p.best_moves.push_back(without_check_marks(w));
        out.push_back(p);
    }
    fclose(f);
}

// The root search of the current position to a fixed depth, from empty
// tables unless told otherwise (the benchmark keeps them, as `bench` does).
void search_to_depth(int plies, bool clear = true) {
    if (clear) hash_clear();
    generate_root_moves();
    engine_state = 1;
    max_depth = plies * PLY;
    search_root();
    engine_state = 0;
    max_depth = 0;
}

// How many positions of the suite the engine solves at each depth.
void run_suite(const char* name, const std::vector<Position>& suite) {
    for (int depth : {4, 6, 8}) {
        int solved = 0;
        uint64_t total = 0;
        const int32_t start = get_time();
        std::string missed;
        for (const auto& p : suite) {
            initialize_board(p.fen.c_str());
            search_to_depth(depth);
            total += nodes + q_nodes;
            const std::string played = without_check_marks(board.pv[0][0] ? move_string(board.pv[0][0]) : "none");
            bool ok = false;
            for (const auto& b : p.best_moves) ok |= played == b;
            if (ok) solved++;
            else missed += " [" + p.id + ": " + played + "]";
        }
        printf("%s, depth %d: solved %d of %zu, %llu nodes, %.3f s; missed:%s\n", name, depth, solved,
               suite.size(), (unsigned long long)total, (get_time() - start) / 1000.0, missed.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string data = argc > 1 ? argv[1] : YARVO_BENCH_DATA;
    char dir[] = "/tmp/yarvo_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
    // The search polls standard input; give it one that never has a line.
    int fds[2];
    if (pipe(fds) == 0) dup2(fds[0], 0);
    initialize_program(1);
    post = 0;
    notation = 1;

    std::vector<Position> classic, suites;
    for (const auto& c : classic_positions) classic.push_back({c[0], c[1], words(c[2])});
    read_suite(data + "/kaufman.epd", suites);
    read_suite(data + "/bk.epd", suites);
    run_suite("classic tactics", classic);
    run_suite("tactical suite positions", suites);

    initialize_board(nullptr);
    int32_t start = get_time();
    search_to_depth(10);
    printf("start position to depth 10: %.3f s, %llu nodes\n", (get_time() - start) / 1000.0,
           (unsigned long long)(nodes + q_nodes));

    uint64_t total = 0;
    start = get_time();
    for (const auto& b : bench_positions) {
        initialize_board(b[0]);
        search_to_depth(atoi(b[1]), false);
        total += nodes + q_nodes;
    }
    const int32_t elapsed = get_time() - start;
    printf("bench positions: %llu nodes, %.3f s, %llu nodes/s\n", (unsigned long long)total, elapsed / 1000.0,
           (unsigned long long)(total * 1000 / uint64_t(elapsed > 0 ? elapsed : 1)));
    return 0;
}
