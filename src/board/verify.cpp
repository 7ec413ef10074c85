// The board's self-check: the sets, counts and keys kept incrementally must
// equal what the square arrays imply; any difference ends the program with a
// diagnosis, since nothing sound can follow from a board that disagrees.

#include "board/board.h"
#include "frontend/frontend.h"

void verify() {
    // The record is large; one saved copy per process is enough.
    static BOARD saved;
    saved = board;
    initialize_bitboards();
    initialize_hashkey();

    int differences = 0;
    if (saved.occupied_bb != board.occupied_bb) {
        print("occupied_bb:\n%lI", saved.occupied_bb, board.occupied_bb);
        differences++;
    }
    for (int c = WHITE; c <= BLACK; c++) {
        if (saved.color_bb[c] != board.color_bb[c]) {
            print("color_bb[%C]:\n%lI", c, saved.color_bb[c], board.color_bb[c]);
            differences++;
        }
    }
    for (int p = PAWN; p <= KING; p++) {
        if (saved.piece_bb[p] != board.piece_bb[p]) {
            print("piece_bb[%P]:\n%lI", p, saved.piece_bb[p], board.piece_bb[p]);
            differences++;
        }
    }
    for (int c = WHITE; c <= BLACK; c++) {
        if (saved.piece_count[c] != board.piece_count[c]) {
            print("piece_count[%C]: %i %i\n", c, saved.piece_count[c], board.piece_count[c]);
            differences++;
        }
    }
    if (saved.hashkey != board.hashkey) {
        print("hashkey:\n%lI", saved.hashkey, board.hashkey);
        differences++;
    }
    if (saved.pawn_entry.pawn_hashkey != board.pawn_entry.pawn_hashkey) {
        print("pawn_hashkey:\n%lI", saved.pawn_entry.pawn_hashkey, board.pawn_entry.pawn_hashkey);
        differences++;
    }
    if (differences == 0) return;

    int moves = int(board.game_entry - board.game_stack);
    if (moves > 0) {
        MOVE last = board.game_entry[-1].move;
        print("%Bcpu %i: %i %S%S\n", &board, board.id, moves, move_from(last), move_to(last));
    } else {
        // No move has been made since the set-up: nothing to name.
        print("%Bcpu %i: %i %s%s\n", &board, board.id, moves, "--", "--");
    }
    end_after_failed_check();
}
