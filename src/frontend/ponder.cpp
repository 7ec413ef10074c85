// Pondering: searching the position after the opponent's expected reply on
// the opponent's time, and, when that reply comes, playing on from the same
// search as the engine's own.
#include "frontend/frontend.h"
#include "search/search.h"

namespace {

// The expected reply, made on the board, if it is a legal move that does not
// end the game; 0 (nothing made) otherwise.
int make_expected_reply(MOVE reply) {
    if (!move_is_valid(reply) || game_history_full()) return 0;
    MOVE list[1024];
    MOVE* end = generate_legal_moves(list);
    int legal = 0;
    for (MOVE* m = list; m < end; m++)
        if (bare_move(*m) == reply) legal = 1;
    if (!legal || !make_move(reply)) return 0;
    if (game_result_code() != RESULT_NONE) {
        unmake_move();
        return 0;
    }
    return 1;
}

}  // namespace

int ponder() {
    if (ponder_move == 0) return 0;
    if (protocol == PROTOCOL_XBOARD) {
        print("Hint: %M\n", ponder_move);
    } else {
        prompt();
        print("%M (pondering)\n", ponder_move);
    }
    if (!make_expected_reply(ponder_move)) return 0;

    engine_state = ENGINE_PONDERING;
    generate_root_moves();
    search_root();
    if (engine_state != ENGINE_THINKING) {
        // No ponder hit: the expected reply was never played.
        unmake_move();
        engine_state = ENGINE_IDLE;
        return 0;
    }

    // The reply came and the search ran on as the engine's own.
    engine_state = ENGINE_IDLE;
    MOVE best = board.pv[0][0];
    if (best == 0) {
        print("No move.\n");
        return 0;
    }
    if (game_history_full()) {
        print("Game history full; no more moves can be made.\n");
        return 0;
    }
    if (protocol == PROTOCOL_XBOARD) print("move ");
    else prompt();
    print("%M\n", best);
    make_move(best);
    update_clocks();
    if (ping) {
        print("pong %i\n", ping);
        ping = 0;
    }
    return 1;
}
