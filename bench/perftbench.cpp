// Perft speed and correctness outside the console: calls the engine's
// start-up and perft directly.
//   perftbench [depth [fen]]          nodes, time and rate of one count
//   perftbench divide depth [fen]     per-move counts in coordinate form
//   perftbench deep                   the long known totals, checked
//   perftbench walk seed plies [fen]  FEN after that many random legal moves
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "board/board.h"
#include "eval/eval.h"
#include "files/files.h"
#include "frontend/frontend.h"
#include "smp/smp.h"

namespace {

// Measured on the steady clock, so a change of the system time during a long count cannot distort
// the result.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Squares count from a1 = 0 rank by rank, so the low three bits give the file and the rest the
// rank: from 12, to 28 comes out as "e2e4". The buffer needs six bytes, to leave room for a
// promotion letter and the terminator.
void coord(MOVE m, char* text) {
    int from = move_from(m), to = move_to(m);
    sprintf(text, "%c%c%c%c", 'a' + (from & 7), '1' + (from >> 3), 'a' + (to & 7), '1' + (to >> 3));
    // Code 0 means no promotion, so the "p" only fills index 0; QUEEN, 4, picks "q". The letter
    // overwrites the terminator left by the first sprintf.
    if (move_promote(m)) sprintf(text + 4, "%c", "pnbrq"[move_promote(m)]);
}

struct DeepCase { const char* name; const char* fen; int depth; uint64_t nodes; };
const DeepCase deep_cases[] = {
    {"start", nullptr, 6, 119060324ull},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690ull},
    {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 11030083ull},
    {"position 4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 15833292ull},
    {"position 5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 89941194ull},
    {"position 6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5, 164075551ull},
};

}  // namespace

int main(int argc, char** argv) {
    // The engine writes its log where it runs; keep it out of the caller's way.
    char dir[] = "/tmp/yarvo_perftbench_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
    // Start-up comes before any board or perft call, and a mode given no FEN works from the
    // position this leaves in the board.
    initialize_program(1);

    if (argc > 1 && strcmp(argv[1], "deep") == 0) {
        int failures = 0;
        for (const auto& c : deep_cases) {
            initialize_board(c.fen);
            auto start = std::chrono::steady_clock::now();
            uint64_t nodes = perft(c.depth, board.move_stack);
            double t = seconds_since(start);
            int ok = nodes == c.nodes;
            failures += !ok;
            printf("%-10s depth %d: %llu %s (expected %llu) %.3f s %.1f Mnps\n", c.name, c.depth,
                   (unsigned long long)nodes, ok ? "ok" : "MISMATCH", (unsigned long long)c.nodes, t, nodes / t / 1e6);
        }
        // A mismatch does not stop the loop, so every case is reported before the exit status
        // tells a calling script that one failed.
        return failures ? 1 : 0;
    }

    if (argc > 2 && strcmp(argv[1], "divide") == 0) {
        int depth = atoi(argv[2]);
        if (argc > 3) initialize_board(argv[3]);
        MOVE* end = generate_legal_moves(board.move_stack);
        uint64_t total = 0;
        for (MOVE* m = board.move_stack; m < end; m++) {
            if (!make_move(*m)) continue;
            // The deeper lists start at end, past the root moves this loop is still reading;
            // starting them at board.move_stack would overwrite those. At depth 1 the move just
            // made is itself the one leaf.
            uint64_t n = depth > 1 ? perft(depth - 1, end) : 1;
            unmake_move();
            char text[8];
            coord(*m, text);
            printf("%s: %llu\n", text, (unsigned long long)n);
            total += n;
        }
        printf("total: %llu\n", (unsigned long long)total);
        return 0;
    }

    if (argc > 3 && strcmp(argv[1], "walk") == 0) {
        // The generator's whole state is this local seed, so with one C library the same seed,
        // plies and FEN repeat the same walk.
        unsigned seed = unsigned(atoi(argv[2]));
        int plies = atoi(argv[3]);
        if (argc > 4) initialize_board(argv[4]);
        for (int i = 0; i < plies; i++) {
            MOVE* end = generate_legal_moves(board.move_stack);
            // Mate or stalemate ends the walk early, and the modulo below never sees a zero count.
            if (end == board.move_stack) break;
            make_move(board.move_stack[rand_r(&seed) % unsigned(end - board.move_stack)]);
        }
        printf("%s\n", fen_string());
        return 0;
    }

    int depth = argc > 1 ? atoi(argv[1]) : 6;
    if (argc > 2) initialize_board(argv[2]);
    auto start = std::chrono::steady_clock::now();
    uint64_t nodes = perft(depth, board.move_stack);
    double t = seconds_since(start);
    printf("nodes=%llu time=%.3f s rate=%.1f Mnps\n", (unsigned long long)nodes, t, nodes / t / 1e6);
    return 0;
}
