// The search block: one record per ply of the current line, on the board's
// explicit search stack.
#pragma once

#include <cstdint>

struct SEARCH_BLOCK {
    int16_t alpha;
    int16_t beta;
    int16_t best_score;
    int32_t depth;
    int32_t extension;
    int32_t ply;
    int32_t best_move_number;
    int32_t select_state;
    int32_t node_type;
    int32_t moves;
    int16_t return_value;
    // The node's static evaluation, or -MATE when it is in check.
    int16_t static_score;
    uint64_t checkers;
    int32_t threat;
    uint32_t hash_move;
    uint32_t move;
    uint32_t* first_move;
    uint32_t* next_move;
    uint32_t* last_move;
    int32_t move_made;
    int32_t rp;
    int32_t id;
};
