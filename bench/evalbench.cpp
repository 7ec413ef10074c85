// Evaluation speed: evaluations per second over a fixed set of positions
// (random legal games from a fixed seed, plus the positions of an EPD file
// if one is named), with both caches defeated, with only the pawn cache
// helping (the usual case inside a search), and with every call a cache hit.
//   evalbench [file.epd]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "smp/smp.h"

namespace {

struct POSITION {
    uint8_t piece[64];
    int8_t color[64];
    int8_t side_tm;
    int32_t castle_rights;
    int32_t ep_square;
};

POSITION snapshot() {
    POSITION p;
    memcpy(p.piece, board.piece, sizeof p.piece);
    memcpy(p.color, board.color, sizeof p.color);
    p.side_tm = board.side_tm;
    p.castle_rights = board.castle_rights;
    p.ep_square = board.ep_square;
    return p;
}

void restore(const POSITION& p) {
    memcpy(board.piece, p.piece, sizeof p.piece);
    memcpy(board.color, p.color, sizeof p.color);
    board.side_tm = p.side_tm;
    board.side_ntm = int8_t(p.side_tm ^ 1);
    board.castle_rights = p.castle_rights;
    board.ep_square = p.ep_square;
    initialize_bitboards();
    initialize_hashkey();
}

std::vector<POSITION> random_game_positions(int games, int plies) {
    std::vector<POSITION> list;
    std::mt19937 rng(7151);
    for (int g = 0; g < games; g++) {
        initialize_board(nullptr);
        for (int ply = 0; ply < plies; ply++) {
            MOVE* end = generate_legal_moves(board.move_stack);
            int n = int(end - board.move_stack);
            if (n == 0) break;
            make_move(board.move_stack[rng() % unsigned(n)]);
            list.push_back(snapshot());
        }
    }
    return list;
}

void add_epd_positions(const char* path, std::vector<POSITION>& list) {
    FILE* f = fopen(path, "r");
    if (f == nullptr) {
        perror(path);
        return;
    }
    char line[1024];
    while (fgets(line, sizeof line, f) != nullptr) {
        // The first four words are the position; the set-up wants a fifth
        // field or at least the blank after the fourth.
        char fen[300] = "";
        int words = 0;
        for (char* w = strtok(line, " \t\n"); w != nullptr && words < 4; w = strtok(nullptr, " \t\n"), words++) {
            strncat(fen, w, sizeof fen - strlen(fen) - 2);
            strcat(fen, " ");
        }
        if (words < 4) continue;
        initialize_board(fen);
        list.push_back(snapshot());
    }
    fclose(f);
}

enum { CACHES_OFF, PAWN_CACHE_ONLY, CACHES_ON };

double evals_per_second(const std::vector<POSITION>& list, int repeat, int mode, long* checksum) {
    double seconds = 0;
    EVAL_INFO info;
    for (const POSITION& p : list) {
        restore(p);
        evaluate(&info);   // fills both caches for this position
        EVAL_ENTRY* eval_slot = &eval_hash_table[board.hashkey % eval_hash_size];
        PAWN_ENTRY* pawn_slot = &pawn_hash_table[board.pawn_entry.pawn_hashkey % pawn_hash_size];
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < repeat; r++) {
            if (mode != CACHES_ON) eval_slot->hashkey = ~board.hashkey;
            if (mode == CACHES_OFF) pawn_slot->pawn_hashkey = 0;
            *checksum += evaluate(&info);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return double(list.size()) * repeat / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/yarvo_evalbench_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
        perror("evalbench: temporary directory");
        return 1;
    }
    initialize_program(1);

    std::vector<POSITION> list = random_game_positions(40, 60);
    if (argc > 1) add_epd_positions(argv[1], list);

    const int repeat = 200;
    long checksum = 0;
    double off = evals_per_second(list, repeat, CACHES_OFF, &checksum);
    double pawn_only = evals_per_second(list, repeat, PAWN_CACHE_ONLY, &checksum);
    double on = evals_per_second(list, repeat, CACHES_ON, &checksum);
    printf("positions: %zu, %d evaluations each per run (checksum %ld)\n", list.size(), repeat, checksum);
    printf("caches off:          %12.0f evaluations/s (%.0f ns each)\n", off, 1e9 / off);
    printf("pawn cache only:     %12.0f evaluations/s (%.0f ns each)\n", pawn_only, 1e9 / pawn_only);
    printf("caches on (all hit): %12.0f evaluations/s (%.0f ns each)\n", on, 1e9 / on);
    return 0;
}
