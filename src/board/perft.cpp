// Perft: the number of legal move sequences of a given length, counted by
// walking the whole tree with the generators and make/unmake, to check them
// against known totals.
#include "board/board.h"

// Every move, the last ply's included, is made and taken back, so the count
// checks make_move's legality test and unmake_move as well as the generators.
__attribute__((flatten)) uint64_t perft(int depth, MOVE* list) {
    BITBOARD checkers = check_squares();
    MOVE* end = checkers ? generate_evasions(list, checkers) : generate_moves(list);
    uint64_t count = 0;
    for (MOVE* m = list; m < end; m++) {
        if (!make_move(*m)) continue;
        count += depth <= 1 ? 1 : perft(depth - 1, end);
        unmake_move();
    }
    return count;
}
