// The search machine: alpha-beta with null move, internal iterative
// deepening, late-move reduction and quiescence, run without recursion over
// the board's explicit stack of search blocks. A block's `rp` says where it
// continues the next time the machine arrives at it; between any two steps a
// processor can be handed another block, which is what the parallel search
// relies on.
#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

int32_t sb_id = 0;
int32_t max_depth_reached = 0;
int32_t nodes_until_check = 10000;
int32_t nodes_per_check = 10000;
GAME_ENTRY* root_entry = nullptr;
uint64_t fail_high_nodes = 0, fail_high_first = 0, pv_nodes = 0, pv_first = 0, fail_low_nodes = 0;

const char search_state_str[SEARCH_STATE_COUNT][32] = {
    "SEARCH_START", "SEARCH_NULL_1", "SEARCH_IID",    "SEARCH_JOIN",         "SEARCH_1",
    "SEARCH_2",     "SEARCH_3",      "SEARCH_4",      "QSEARCH_START",       "QSEARCH_1",
    "SEARCH_STOP",  "SEARCH_WAIT",   "SEARCH_CHILD_RETURN", "SEARCH_PARK",   "SEARCH_RETURN",
    "SEARCH_ROOT_DONE",
};

// Room a node needs on the move stack for its own list.
constexpr int MOVE_LIST_ROOM = 256;

void copy_pv(MOVE* dst, const MOVE* src) {
    while ((*dst++ = *src++) != 0) {}
}

void search_call(SEARCH_BLOCK* parent, int qsearch, int32_t depth, int32_t ply, VALUE alpha, VALUE beta,
                 MOVE* list, int32_t node_type, int32_t return_state) {
    SEARCH_BLOCK* sb = parent + 1;
    parent->rp = return_state;
    if (!qsearch && depth <= 0) {
        qsearch = 1;
        depth = 2;
    }
    hash_prefetch(qsearch);
    sb->rp = qsearch ? QSEARCH_START : SEARCH_START;
    sb->alpha = alpha;
    sb->beta = beta;
    sb->depth = depth;
    sb->ply = ply;
    sb->node_type = node_type;
    sb->first_move = sb->next_move = sb->last_move = list;
    sb->best_score = -MATE;
    sb->move_made = 0;
    sb->hash_move = 0;
    sb->move = 0;
    sb->moves = 0;
    sb->select_state = SELECT_HASH_MOVE;
    sb->best_move_number = 0;
    sb->threat = 0;
    sb->id = sb_id++;
    board.pv[ply][0] = 0;
}

static inline SEARCH_BLOCK* return_value(SEARCH_BLOCK* sb, int32_t v) {
    sb->return_value = VALUE(v);
    return sb - 1;
}

static inline int32_t child_value(const SEARCH_BLOCK* sb) { return -(sb + 1)->return_value; }

static inline int32_t child_type(const SEARCH_BLOCK* sb) {
    return sb->node_type == NODE_PV ? NODE_PV : 1 - sb->node_type;
}

static inline bool bare_king(int colour) { return pop_count(board.color_bb[colour]) == 1; }

// A side without mating material never wins, so its static score is at most
// a draw; it can still mate a king whose own men block its flight (a lone
// knight's smothered mate), and only against a bare king does that bound
// narrow the window: elsewhere it would cut the mates the search can find.
static VALUE leaf_score(int ply) {
    const VALUE v = evaluate(&board.eval_info[ply]);
    if (v > 0 && !can_mate(board.side_tm)) return 0;
    if (v < 0 && !can_mate(board.side_ntm)) return 0;
    return v;
}

// Steps shared by full-width and quiescence nodes before the hash probe;
// 1 when the node is decided, its value in *value. Internal deepening stacks
// blocks without adding plies, so the last block of the stack, like ply 127,
// is a leaf; so is a node without room for its move list.
static int node_prelude(SEARCH_BLOCK* sb, int32_t* value) {
    if (sb->ply > 126 || sb >= &board.search_stack[MAX_PLY - 1] ||
        sb->first_move + MOVE_LIST_ROOM > board.move_stack + MOVE_STACK_SIZE) {
        *value = leaf_score(sb->ply);
        return 1;
    }
    if (board.fifty_count > 99 || is_repetition(2)) {
        *value = 0;
        return 1;
    }
    // Mated here is the worst a node can score, mating on the next ply the best.
    if (sb->alpha < mated_in(sb->ply)) sb->alpha = VALUE(mated_in(sb->ply));
    if (sb->beta > mate_in(sb->ply + 1)) sb->beta = VALUE(mate_in(sb->ply + 1));
    if (sb->beta <= sb->alpha) {
        *value = sb->alpha;
        return 1;
    }
    if (bare_king(board.side_ntm) && !can_mate(board.side_tm)) {
        if (sb->beta > 0) sb->beta = 0;
        if (sb->alpha >= sb->beta) {
            *value = sb->alpha;
            return 1;
        }
    }
    if (bare_king(board.side_tm) && !can_mate(board.side_ntm)) {
        if (sb->alpha < 0) sb->alpha = 0;
        if (sb->beta <= sb->alpha) {
            *value = sb->alpha;
            return 1;
        }
    }
    return 0;
}

static SEARCH_BLOCK* node_end(SEARCH_BLOCK* sb) {
    if (*board.split_ply == sb->ply) {
        sb = detach(sb);
        if (sb->rp == SEARCH_WAIT) return sb;
    }
    const int ply = sb->ply;
    if (sb->moves == 0) {
        const int32_t v = sb->checkers ? mated_in(ply) : 0;
        hash_store(sb, 0, VALUE(v), HASH_EXACT, 0);
        return return_value(sb, v);
    }
    if (sb->best_move_number > 0) {
        pv_nodes++;
        if (sb->best_move_number == 1) pv_first++;
        heuristic_pv(board.pv[ply][0], sb);
        hash_store(sb, board.pv[ply][0], sb->alpha, HASH_EXACT, 0);
        return return_value(sb, sb->best_score);
    }
    fail_low_nodes++;
    hash_store(sb, 0, sb->alpha, HASH_UPPER, 0);
    return return_value(sb, sb->best_score);
}

// The number of the move just made at this processor's innermost split
// point, counted over every processor there (the node's own moves before the
// split included), so that the decisions that look at a move's number take
// the same view on every processor.
static int32_t shared_move_number() {
    return __atomic_add_fetch(&(*board.split_point)->block->moves, 1, __ATOMIC_RELAXED);
}

// Selects moves until one is made and its search called, or none is left.
static SEARCH_BLOCK* move_loop(SEARCH_BLOCK* sb) {
    for (;;) {
        MOVE m;
        if (*board.split_ply == sb->ply) {
            move_list_get(sb);
            const int32_t state = sb->select_state;
            m = select_move(sb);
            split_check_selection(sb, state, m);
            move_list_put(sb);
        } else {
            m = select_move(sb);
        }
        if (m == 0) return node_end(sb);
        if (sb->moves > 0 && move_is_futile(sb, m)) continue;
        if (!make_move(m)) continue;
        sb->move = m;
        sb->moves = *board.split_ply == sb->ply ? shared_move_number() : sb->moves + 1;
        if (move_is_late(sb, m)) {
            unmake_move();
            continue;
        }
        sb->move_made = 1;
        sb->extension = extend(sb);
        if (const int32_t r = reduction(sb, m)) sb->extension = -r;
        const int32_t depth = sb->depth + sb->extension - PLY;
        if (sb->moves > 1 && sb->node_type == NODE_PV)
            search_call(sb, 0, depth, sb->ply + 1, VALUE(-sb->alpha - 1), VALUE(-sb->alpha), sb->last_move,
                        NODE_CUT, SEARCH_1);
        else
            search_call(sb, 0, depth, sb->ply + 1, VALUE(-sb->beta), VALUE(-sb->alpha), sb->last_move,
                        child_type(sb), SEARCH_3);
        return sb + 1;
    }
}

static SEARCH_BLOCK* internal_deepening(SEARCH_BLOCK* sb) {
    // A cut node without a hash move is searched a ply shallower instead
    // (its first moves are likely refutations found cheaply either way).
    if (sb->hash_move == 0 && sb->node_type == NODE_CUT) {
        if (sb->depth >= IIR_MIN_DEPTH) sb->depth -= PLY;
        return move_loop(sb);
    }
    if (sb->hash_move == 0 && sb->depth >= IID_MIN_DEPTH && sb->node_type == NODE_PV) {
        search_call(sb, 0, sb->depth - IID_REDUCTION, sb->ply, sb->alpha, sb->beta, sb->last_move, sb->node_type,
                    SEARCH_IID);
        return sb + 1;
    }
    return move_loop(sb);
}

static SEARCH_BLOCK* node_start(SEARCH_BLOCK* sb) {
    smp_block[board.id].node_count++;
    if (sb->ply >= max_depth_reached) max_depth_reached = sb->ply;
    int32_t v;
    if (node_prelude(sb, &v)) return return_value(sb, v);
    if (hash_probe(sb, 0)) return return_value(sb, sb->alpha);
    sb->checkers = check_squares();
    sb->static_score = sb->checkers ? -MATE : leaf_score(sb->ply);
    if (static_null_move(sb)) return return_value(sb, sb->static_score);
    // make_move refuses even a null move once the history is full.
    if (null_move_allowed(sb) && make_move(0)) {
        sb->move_made = 1;
        search_call(sb, 0, sb->depth - null_reduction(sb) - PLY, sb->ply + 1, VALUE(-sb->beta),
                    VALUE(1 - sb->beta), sb->last_move, NODE_ALL, SEARCH_NULL_1);
        return sb + 1;
    }
    return internal_deepening(sb);
}

static SEARCH_BLOCK* null_return(SEARCH_BLOCK* sb) {
    int32_t v = child_value(sb);
    // Passing proves no mate: such a value stands as beta.
    if (v > MATE_BOUND) v = sb->beta;
    unmake_move();
    sb->move_made = 0;
    if (v >= sb->beta) {
        hash_store(sb, 0, VALUE(v), HASH_LOWER, 0);
        return return_value(sb, v);
    }
    const MOVE threat = bare_move(board.pv[sb->ply + 1][0]);
    board.threat_move[sb->ply + 1] = threat;
    // The reduced move that led here made this threat possible: fail high at
    // once, so the parent searches that move again at full depth.
    if (moves_are_connected((sb - 1)->move, threat) && (sb - 1)->extension < 0)
        return return_value(sb, sb->alpha);
    if (v == mated_in(sb->ply + 2)) sb->threat = 1;
    return internal_deepening(sb);
}

static SEARCH_BLOCK* iid_return(SEARCH_BLOCK* sb) {
    if (sb->alpha < (sb + 1)->return_value) sb->hash_move = board.pv[sb->ply][0];
    return move_loop(sb);
}

// Takes the block's move back and records its value; 1 when the value raised
// alpha, the move then heading the node's principal variation.
static int record_move_value(SEARCH_BLOCK* sb, int32_t v) {
    unmake_move();
    sb->move_made = 0;
    if (v > sb->best_score) sb->best_score = VALUE(v);
    if (v <= sb->alpha) return 0;
    sb->alpha = VALUE(v);
    sb->best_move_number = sb->moves;
    board.pv[sb->ply][0] = sb->move;
    copy_pv(&board.pv[sb->ply][1], board.pv[sb->ply + 1]);
    return 1;
}

static SEARCH_BLOCK* after_move(SEARCH_BLOCK* sb, int32_t v) {
    if (record_move_value(sb, v)) {
        if (*board.split_ply == sb->ply) {
            merge(sb);
            if (sb->rp == SEARCH_WAIT) return sb;
        }
        if (v >= sb->beta) {
            heuristic(sb->move, sb);
            fail_high_nodes++;
            if (sb->moves == 1) fail_high_first++;
            hash_store(sb, sb->move, sb->beta, HASH_LOWER, 0);
            return return_value(sb, v);
        }
    }
    return move_loop(sb);
}

static SEARCH_BLOCK* pv_zero_window_return(SEARCH_BLOCK* sb) {
    const int32_t v = child_value(sb);
    if (v > sb->alpha) {
        if (sb->extension < 0) sb->extension = 0;
        search_call(sb, 0, sb->depth + sb->extension - PLY, sb->ply + 1, VALUE(-sb->beta), VALUE(-sb->alpha),
                    sb->last_move, NODE_PV, SEARCH_2);
        return sb + 1;
    }
    return after_move(sb, v);
}

static SEARCH_BLOCK* reduced_return(SEARCH_BLOCK* sb) {
    const int32_t v = child_value(sb);
    if (v > sb->alpha && sb->extension < 0) {
        sb->extension = 0;
        search_call(sb, 0, sb->depth - PLY, sb->ply + 1, VALUE(-sb->beta), VALUE(-sb->alpha), sb->last_move,
                    child_type(sb), SEARCH_4);
        return sb + 1;
    }
    return after_move(sb, v);
}

static SEARCH_BLOCK* qsearch_loop(SEARCH_BLOCK* sb) {
    for (;;) {
        const MOVE m = select_move(sb);
        if (m != 0) {
            if (!make_move(m)) continue;
            sb->move = m;
            sb->moves++;
            sb->move_made = 1;
            search_call(sb, 1, sb->depth - 1, sb->ply + 1, VALUE(-sb->beta), VALUE(-sb->alpha), sb->last_move,
                        child_type(sb), QSEARCH_1);
            return sb + 1;
        }
        // Quiet checks get their turn once the captures failed to raise alpha.
        if (sb->best_move_number == 0 && sb->threat == 0 && sb->depth > 0) {
            sb->select_state = SELECT_CHECKS;
            sb->threat = 1;
            continue;
        }
        const int ply = sb->ply;
        if (sb->moves == 0 && sb->depth > 0 && sb->checkers) {
            hash_store(sb, 0, VALUE(mated_in(ply)), HASH_EXACT, 1);
            return return_value(sb, mated_in(ply));
        }
        if (sb->best_move_number > 0) {
            hash_store(sb, board.pv[ply][0], sb->best_score, HASH_EXACT, 1);
            return return_value(sb, sb->best_score);
        }
        hash_store(sb, 0, sb->alpha, HASH_UPPER, 1);
        return return_value(sb, sb->best_score);
    }
}

static SEARCH_BLOCK* qsearch_start(SEARCH_BLOCK* sb) {
    smp_block[board.id].qnode_count++;
    if (sb->ply >= max_depth_reached) max_depth_reached = sb->ply;
    int32_t v;
    if (node_prelude(sb, &v)) return return_value(sb, v);
    if (hash_probe(sb, 1)) return return_value(sb, sb->alpha);
    sb->checkers = check_squares();
    if (sb->depth > 0 && sb->checkers) {
        sb->threat = 1;
        sb->select_state = SELECT_HASH_MOVE;
        sb->depth += 1;
    } else {
        const VALUE stand_pat = leaf_score(sb->ply);
        sb->best_score = stand_pat;
        if (stand_pat > sb->alpha) {
            sb->alpha = stand_pat;
            if (stand_pat >= sb->beta) {
                hash_store(sb, 0, stand_pat, HASH_LOWER, 1);
                return return_value(sb, stand_pat);
            }
        }
        sb->select_state = SELECT_CAPTURES;
    }
    return qsearch_loop(sb);
}

static SEARCH_BLOCK* qsearch_return(SEARCH_BLOCK* sb) {
    const int32_t v = child_value(sb);
    if (record_move_value(sb, v)) {
        if (v >= sb->beta) {
            fail_high_nodes++;
            if (sb->moves == 1) fail_high_first++;
            heuristic(sb->move, sb);
            hash_store(sb, sb->move, VALUE(v), HASH_LOWER, 1);
            return return_value(sb, v);
        }
    }
    return qsearch_loop(sb);
}

// A child processor finished the root child's node it had taken over.
// The result goes only to the root move the master searches now: one of a
// move searched before it is dropped.
static SEARCH_BLOCK* publish_result(SEARCH_BLOCK* sb) {
    ASSERT(board.split_point == board.split_point_stack);
    ASSERT(board.split_ply == board.split_ply_stack);
    lock(&smp_data->smp_lock);
    if (root_task.serial != 0 && root_task.serial == smp_data->root_job) {
        smp_data->result_value = (sb + 1)->return_value;
        smp_data->result_serial = root_task.serial;
        copy_pv(smp_data->result_pv, board.pv[1]);
        __atomic_store_n(&smp_data->result_ready, 1, __ATOMIC_RELEASE);
    }
    unlock(&smp_data->smp_lock);
    leave_root_task();
    sb++;
    sb->rp = SEARCH_WAIT;
    smp_block[board.id].idle_start = get_time();
    while (board.game_entry > root_entry) unmake_move();
    return sb;
}

// Where the master leaves the machine: the caller's root move made, as it
// was on entry. An idle master has taken the root move back with the rest of
// its line; the history still holds it.
static void restore_entry(GAME_ENTRY* base_entry) {
    while (board.game_entry > base_entry) unmake_move();
    if (board.game_entry < base_entry) make_move(board.game_entry->move);
}

int32_t search(SEARCH_BLOCK* sb) {
    // Where the caller left the board: a stop unwinds the search to here.
    GAME_ENTRY* const base_entry = board.game_entry;
    for (;;) {
        ASSERT(sb->ply >= *board.split_ply);
        switch (sb->rp) {
        case SEARCH_START: sb = node_start(sb); break;
        case SEARCH_NULL_1: sb = null_return(sb); break;
        case SEARCH_IID: sb = iid_return(sb); break;
        case SEARCH_JOIN: sb = move_loop(sb); break;
        case SEARCH_1: sb = pv_zero_window_return(sb); break;
        case SEARCH_2:
        case SEARCH_4: sb = after_move(sb, child_value(sb)); break;
        case SEARCH_3: sb = reduced_return(sb); break;
        case QSEARCH_START: sb = qsearch_start(sb); break;
        case QSEARCH_1: sb = qsearch_return(sb); break;
        case SEARCH_STOP:
            restore_entry(base_entry);
            return sb->alpha;
        case SEARCH_WAIT: sb = smp_wait(sb); break;
        case SEARCH_CHILD_RETURN: sb = publish_result(sb); break;
        case SEARCH_PARK: sb = smp_park(sb); break;
        case SEARCH_RETURN: return (sb + 1)->return_value;
        case SEARCH_ROOT_DONE: sb = root_move_done(sb); break;
        default: ASSERT(sb->rp >= SEARCH_START && sb->rp < SEARCH_STATE_COUNT);
        }

        // The tail of every step: messages and split requests from the other
        // processors, then the master's result pickup and its stop poll.
        if (process_count > 1) {
            SMP_BLOCK* self = &smp_block[board.id];
            if (self->message_count > 0) handle_messages(&sb);
            const int32_t command = __atomic_load_n(&self->command, __ATOMIC_ACQUIRE);
            if ((command & COMMAND_CODE) == TELL_SPLIT) answer_split_request(sb, command);
            if (board.id == 0 && root_wait) {
                // The master waiting for the shared root moves leaves once
                // every one is finished.
                if (sb->rp == SEARCH_WAIT && root_moves_done()) {
                    restore_entry(base_entry);
                    end_idle();
                    return 0;
                }
            } else if (board.id == 0 && __atomic_load_n(&smp_data->result_ready, __ATOMIC_ACQUIRE)) {
                if (smp_data->result_serial == smp_data->root_job && smp_data->root_job != 0) {
                    ASSERT(board.split_point == board.split_point_stack);
                    ASSERT(smp_data->split_count == 0);
                    restore_entry(base_entry);
                    end_idle();
                    smp_data->result_ready = 0;
                    copy_pv(board.pv[1], smp_data->result_pv);
                    return smp_data->result_value;
                }
                smp_data->result_ready = 0;
            }
        }
        if (board.id == 0) {
            if (nodes_until_check > 0) {
                nodes_until_check--;
            } else {
                nodes_until_check = nodes_per_check;
                if (root_wait) collect_root_results();
                if (stop_search() || smp_pool_lost()) stop_processors(&sb);
            }
        }
    }
}
