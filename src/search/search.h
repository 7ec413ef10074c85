// The search: the non-recursive search machine over the board's explicit
// stack, node decisions, move ordering, the hash tables and the root search.
#pragma once

#include <cstdint>
#include "board/board.h"
#include "eval/eval.h"

constexpr int PLY = 4;
// Mate scores count plies from the root: a side mating at ply p scores
// mate_in(p), the side mated there mated_in(p). MATE itself, which no line
// reaches, bounds every window; a score beyond MATE_BOUND either way is a mate.
constexpr VALUE MATE = 32767;
constexpr VALUE MATE_BOUND = 32638;
constexpr int32_t mate_in(int32_t ply) { return MATE - ply; }
constexpr int32_t mated_in(int32_t ply) { return ply - MATE; }

// States of the search machine, in code order: where a block goes on the
// next time the machine reaches it. A block waiting for a child holds the
// state that child's value returns to.
enum : int32_t {
    SEARCH_START = 0,     // a full-width node begins
    SEARCH_NULL_1,        // back from the null-move search
    SEARCH_IID,           // back from internal iterative deepening
    SEARCH_JOIN,          // the move loop: a block copied into a split point
    SEARCH_1,             // back from the zero-window search of a later move at a PV node
    SEARCH_2,             // back from that move's full-window re-search
    SEARCH_3,             // back from a move's search (perhaps reduced)
    SEARCH_4,             // back from a reduced move's re-search at full depth
    QSEARCH_START,        // a quiescence node begins
    QSEARCH_1,            // back from a quiescence child
    SEARCH_STOP,          // the search has stopped: leave the machine
    SEARCH_WAIT,          // idle: looking for a split point to join
    SEARCH_CHILD_RETURN,  // a child processor publishes its root child's value
    SEARCH_PARK,          // a child processor between searches
    SEARCH_RETURN,        // leave the machine with the value of the block below
    SEARCH_ROOT_DONE,     // a processor has a shared root move's value: search it again or leave it
    SEARCH_STATE_COUNT
};
extern const char search_state_str[SEARCH_STATE_COUNT][32];

enum : int32_t {
    SELECT_HASH_MOVE = 0, SELECT_THREAT_MOVE, SELECT_GENERATE, SELECT_CAPTURES,
    SELECT_CHECKS, SELECT_PICK
};
enum : int32_t { NODE_ALL = 0, NODE_CUT = 1, NODE_PV = 2 };
enum : int32_t { HASH_LOWER = 1, HASH_UPPER = 2, HASH_EXACT = 3 };

// ---- the machine (search) ----
extern int32_t sb_id;
extern int32_t max_depth_reached;
extern int32_t nodes_until_check;
extern int32_t nodes_per_check;
extern GAME_ENTRY* root_entry;
extern uint64_t fail_high_nodes, fail_high_first, pv_nodes, pv_first, fail_low_nodes;

void search_call(SEARCH_BLOCK* parent, int qsearch, int32_t depth, int32_t ply,
                 VALUE alpha, VALUE beta, MOVE* list, int32_t node_type, int32_t return_state);
int32_t search(SEARCH_BLOCK* block);
void copy_pv(MOVE* dst, const MOVE* src);

// ---- node decisions (searchu, which lists them with their worth) ----
// Depths in quarter plies.
constexpr int32_t NULL_REDUCTION = 3 * PLY;    // the null move's search: at least this and a ply shallower
constexpr int32_t IID_MIN_DEPTH = PLY;         // internal deepening from this depth on
constexpr int32_t IID_REDUCTION = 2 * PLY;     // its search this much shallower than the node
constexpr int32_t IIR_MIN_DEPTH = 4 * PLY;     // a cut node without a hash move a ply shallower from here
constexpr int32_t FUTILITY_DEPTH = PLY;        // futility at nodes up to this depth (with extension)
constexpr int32_t FUTILITY_MARGIN = 100;       // centipawns a futile move falls short of alpha by
constexpr int32_t MAX_EXTENSION = PLY;         // the extensions of one move together
constexpr int32_t LMR_FIRST_MOVE = 3;          // late-move reduction from the node's third move
constexpr int32_t LMR_MIN_DEPTH = 2 * PLY;     // and from this depth on
constexpr int32_t LMR_REDUCTION = PLY;
extern int32_t check_extension, one_rep_extension, threat_extension, passed_pawn_extension;
extern int32_t check_extensions_done, one_rep_extensions_done, threat_extensions_done,
    passed_pawn_extensions_done;
extern uint32_t history_table[2][4096];
extern uint32_t history_counter;
extern MOVE killer_move[MAX_PLY][2];
extern MOVE counter_move[2][4096];

int32_t extend(SEARCH_BLOCK* block);
// The plies (in quarter plies) the move just made is searched shallower,
// 0 when it is searched in full.
int32_t reduction(SEARCH_BLOCK* block, MOVE move);
// At a node not in check: 1 when its static score beats beta by so much, so
// near the leaves, that the node returns it without a search.
int static_null_move(SEARCH_BLOCK* block);
// 1 when the node tries the null move.
int null_move_allowed(SEARCH_BLOCK* block);
int32_t null_reduction(SEARCH_BLOCK* block);
// 1 when the move just made (the node's moves-th) is left unsearched.
int move_is_late(SEARCH_BLOCK* block, MOVE move);
int move_is_futile(SEARCH_BLOCK* block, MOVE move);
int moves_are_connected(MOVE first, MOVE second);
void heuristic(MOVE move, SEARCH_BLOCK* block);
void heuristic_pv(MOVE move, SEARCH_BLOCK* block);

// ---- move ordering (select) ----
// The ordering bands, highest first, in the order the picker hands moves out:
// the hash and threat moves before any generation, then captures that win
// material (by their gain), the counter move and the two killers, even
// captures, losing captures (by their loss) and the quiet moves (less any
// loss). A move's history share (up to 64) and a safe pawn step onto the
// seventh rank are added on top.
enum : int32_t {
    ORDER_HASH_MOVE = 6001,
    ORDER_THREAT_MOVE = 6000,
    ORDER_WINNING_CAPTURE = 5200,   // + the exchange's gain
    ORDER_COUNTER_MOVE = 5002,
    ORDER_KILLER_1 = 5001,
    ORDER_KILLER_2 = 5000,
    ORDER_EVEN_CAPTURE = 4100,
    ORDER_LOSING_CAPTURE = 4000,    // + the exchange's (negative) value
    ORDER_QUIET = 2000,             // + the exchange's value, 0 or a loss
};
// The most a move's history adds to its ordering score.
constexpr int32_t HISTORY_SHARE = 64;
// A listed move's ordering score sits above its bits 0-14.
constexpr int SCORE_SHIFT = 15;
constexpr int32_t order_score(MOVE m) { return int32_t(m >> SCORE_SHIFT); }

MOVE select_move(SEARCH_BLOCK* block);
int score_move(SEARCH_BLOCK* block, MOVE* entry);
void score_moves(SEARCH_BLOCK* block);
void score_caps(SEARCH_BLOCK* block);
void score_checks(SEARCH_BLOCK* block);

// ---- hash tables (hash) ----
struct HASH_ENTRY {
    uint64_t check;
    uint64_t data;
};

extern HASH_ENTRY* hash_table;
extern HASH_ENTRY* qsearch_hash_table;
extern uint64_t hash_size;
extern uint32_t qsearch_hash_size;
extern int32_t search_age;
extern uint64_t hash_probes, hash_hits, hash_cutoffs, hash_entries_full;
extern uint64_t qsearch_hash_probes, qsearch_hash_hits;

extern KEY_INDEX hash_index, qsearch_hash_index;

// Start fetching the entries a child node will probe first, so that the
// loads overlap the work before its probe.
inline void hash_prefetch(int qsearch) {
    const uint64_t key = board.hashkey;
    if (qsearch) {
        __builtin_prefetch(qsearch_hash_table + 2 * key_index(qsearch_hash_index, key, qsearch_hash_size));
        __builtin_prefetch(eval_hash_table + key_index(eval_hash_index, key, eval_hash_size));
        __builtin_prefetch(pawn_hash_table +
                           key_index(pawn_hash_index, board.pawn_entry.pawn_hashkey, pawn_hash_size));
    } else {
        __builtin_prefetch(hash_table + 2 * key_index(hash_index, key, hash_size));
    }
}

int32_t hash_probe(SEARCH_BLOCK* block, int qsearch);
void hash_store(SEARCH_BLOCK* block, MOVE move, VALUE value, int32_t type, int qsearch);
int32_t age_difference(int32_t age);
void hash_clear();
void hash_print();
// Each allocation answers 1 when the table has its new size. A failure at
// start-up ends the program for the transposition table; any other failure
// keeps the old table, says so once and answers 0, so no table is ever
// missing.
int hash_alloc(uint64_t buckets);
int qsearch_hash_alloc(uint32_t buckets);
int pawn_hash_alloc(uint32_t entries);
int eval_hash_alloc(uint32_t entries);
// The tables a size may be given to (the hash command, xboard's memory, the
// UCI Hash option), by the names the hash command knows them by.
enum : int32_t { TABLE_TRANS = 0, TABLE_QSEARCH, TABLE_EVAL, TABLE_PAWN, TABLE_COUNT };
extern const char table_name_str[TABLE_COUNT][8];
// No table may take more than 32 GiB.
constexpr uint64_t HASH_BYTES_LIMIT = uint64_t(1) << 35;
// What a resize came to.
enum : int32_t { RESIZE_DONE = 0, RESIZE_TOO_SMALL, RESIZE_TOO_LARGE, RESIZE_FAILED };
// Gives a table as many entries as `bytes` bytes hold: at least one, no more
// than its size field counts, in HASH_BYTES_LIMIT. A table that cannot be
// had keeps the old one and says so itself (RESIZE_FAILED). A new table is
// one the child processors forked before it do not share, so the pool is
// made anew before the next search.
int hash_resize(int table, uint64_t bytes);
// The sizes asked for during the search that has just ended take effect.
void apply_pending_resizes();
// The move a table holds for the current position (0 if none), for the
// principal-variation continuation.
MOVE hash_move_for_position();

// ---- root search (searchroot) ----
struct ROOT_MOVE {
    MOVE move;
    uint64_t node_count;
    int32_t pv_counter;
    VALUE score;
    MOVE pv[MAX_PLY];
};

constexpr int MAX_ROOT_MOVES = 256;
// UCI MultiPV: the number of best root moves a search gives an exact score
// and a line of its own (1 = the best move alone), and the most it takes.
constexpr int32_t MAX_MULTI_PV = 16;
extern int32_t multi_pv;
// UCI go mate N: the search ends once it has found a mate in at most N
// moves; 0 = none asked for.
extern int32_t mate_target;
extern ROOT_MOVE root_move_list[MAX_ROOT_MOVES];
extern int32_t root_move_count;
extern ROOT_MOVE* next_root_move;
extern int32_t current_depth;
extern int32_t root_pv_counter;
extern VALUE best_score_by_depth[MAX_PLY + 1];
extern int32_t pv_changes_by_depth[MAX_PLY + 1];
extern VALUE last_root_score;
extern MOVE ponder_move;
// The opponent's reply the best line of the last search expects, or 0.
MOVE expected_reply();
extern uint64_t nodes, q_nodes;
extern int32_t idle_time;

void search_root();
// 1 from the start of a root search to its end: settings the processors
// share (table sizes, their number) change only once it is over.
extern int search_running;
// The master takes in the values of shared root moves finished since it last
// looked: called at its polls while it waits for them, and at the end.
void collect_root_results();
ROOT_MOVE* select_root_move();
void init_stats();
void sum_stats();
