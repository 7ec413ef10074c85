// The processor pool: the shared region with a record per processor, the
// split points, the published trees and the common data, spin locks, and the
// hooks the search machine calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include "board/board.h"

constexpr int MAX_PROCESSORS = 4;
constexpr int MAX_SPLIT_POINTS = 16;
constexpr int MESSAGE_QUEUE_SIZE = 128;

struct SMP_MESSAGE {
    int32_t type;
    int32_t data;
};

#ifdef YARVO_SMP_PROFILE
// Counters of the pool's own work, kept only in profiling builds (the
// YARVO_SMP_PROFILE option) and printed after the search report: what the
// speed-up benchmark reads to tell where the processors' time goes.
struct SMP_PROFILE {
    uint64_t asks;              // trees asked for (MESSAGE_SEND_TREE sent)
    uint64_t published;         // trees published (a stack copy each)
    uint64_t published_blocks;  // search blocks copied for them
    uint64_t publish_ns;
    uint64_t scans;             // published trees examined
    uint64_t no_candidate;      // examinations that found no node worth a split
    uint64_t requests;          // split requests sent
    uint64_t refused;           // of them answered -1
    uint64_t request_ns;        // waiting for the answers
    uint64_t joins;             // split points joined
    uint64_t join_refused;      // attach refused
    uint64_t idle_periods;      // times the processor became idle
    uint64_t splits_made;       // split points this processor created
    uint64_t lock_waits;        // lock takes that found the lock held
    uint64_t lock_wait_ns;
    uint64_t wait_steps;        // SEARCH_WAIT steps
    uint64_t refused_by[5];     // split refusals: deeper split, owner moved up, node left, pool full, not searching
    uint64_t split_depth[10];   // split points made by remaining depth in plies (9: 9 or more)
    uint64_t lonely_ns;         // idle time while no split point was open
};
uint64_t profile_ns();
#define SMP_PROFILE_ADD(field, n) (smp_block[board.id].profile.field += (n))
#else
#define SMP_PROFILE_ADD(field, n) ((void)0)
#endif

// Each processor's record. The owner bumps its node counters at every node
// and polls its queue and mailbox at every step while the others write into
// them, so those groups sit on cache lines of their own.
struct alignas(64) SMP_BLOCK {
    int32_t id;
    int32_t pid;
    alignas(64) uint64_t node_count;
    uint64_t qnode_count;
    uint64_t hash_fills;      // empty transposition-table slots this processor filled in the search
    alignas(64) int32_t idle_total;
    int32_t idle_start;
    volatile int32_t idle;
    alignas(64) SMP_MESSAGE messages[MESSAGE_QUEUE_SIZE];
    alignas(64) volatile int32_t message_count;
    volatile int32_t command;        // pending command word (code in the low byte), 0 = none
    volatile int32_t command_done;   // the word last answered, 0 = none
    volatile int32_t command_data;
    alignas(64) volatile int32_t message_lock;
    alignas(64) volatile int32_t command_lock;
#ifdef YARVO_SMP_PROFILE
    alignas(64) SMP_PROFILE profile;
#endif
};

// The root moves of an iteration after its first are shared: handed out one
// at a time to every processor that has nothing to do, the master among
// them. Each is searched with a null window on the best score known; the
// processor that finishes a move's tree searches it again with the full
// window when it beats that score, for its line, and leaves the value here.
struct ROOT_RESULT {
    volatile uint32_t serial;   // the list's serial once the value is in, else an older one
    int32_t value;              // from the root's side
    int32_t exact;              // 1: the move's value, with its line; 0: an upper bound
    int32_t alpha;              // the window of the search running or last run on the move
    int32_t full;               // 1 while that search has the full window
    volatile uint64_t nodes;    // nodes all processors spent on the move
    MOVE pv[MAX_PLY];           // the line from the move on (exact values)
};

struct ROOT_SHARE {
    // The list's serial, its length and the next move to hand out, in one
    // word: a move is taken by one exchange, and a taker knows which list it
    // took from. Serial 0: no list is open.
    alignas(64) volatile uint64_t cursor;
    alignas(64) volatile uint64_t remaining;  // the serial << 32 | the moves not finished yet
    volatile int32_t alpha;                   // the best exact score of the iteration so far
    alignas(64) int32_t depth;
    MOVE moves[256];
    ROOT_RESULT results[256];
};

struct SMP_DATA {
    int32_t splits;
    int32_t stops;
    alignas(64) BOARD root_board;
    alignas(64) int32_t split_serial;
    volatile int32_t split_count;
    alignas(64) volatile int32_t stop;
    volatile int32_t result_ready;
    int32_t result_value;
    uint32_t result_serial;           // the root job the published result belongs to
    MOVE result_pv[MAX_PLY];
    alignas(64) volatile uint32_t search_serial;   // the search the children were started for
    volatile uint32_t root_job;       // the master's own root move now searched, 0 if none
    uint32_t root_serials;            // serials handed out to root jobs so far
    alignas(64) volatile int32_t smp_lock;
    alignas(64) volatile int32_t output_lock;
    // The front-end mode, which the children's output follows: it may have
    // changed since they were made.
    int32_t protocol;
    ROOT_SHARE root;
};

// The root job a processor works for: the master's search of a root move of
// its own (index -1: the first of an iteration, which the others help with
// through split points), or move `index` of a shared list. The serial names
// the job; results, split points and published trees carry it, and one of a
// job that is over is dropped.
struct ROOT_TASK {
    uint32_t serial;   // 0: none
    int32_t index;
};

// A node whose remaining moves are shared by the processors working there.
// Idle processors scan the first line (active, closed) of every record.
struct alignas(64) SPLIT_POINT {
    int32_t serial;
    volatile int32_t active;
    volatile int32_t closed;
    ROOT_TASK task;           // the root job of the tree it lies in
    alignas(64) BOARD image;
    MOVE path[GAME_STACK_SIZE];
    MOVE* path_end;
    alignas(64) volatile int32_t count;
    volatile int32_t update_pending[MAX_PROCESSORS];
    volatile int32_t working[MAX_PROCESSORS];
    MOVE moves[256];
    MOVE pv[MAX_PLY];
    SEARCH_BLOCK* block;
    alignas(64) volatile int32_t lock;
#ifdef YARVO_CHECK_SPLITS
    // What the checking builds keep to see that the shared list hands out
    // every move of the node exactly once, and that the node's result is the
    // best any processor found there.
    MOVE owed[2 * 256];       // the node's moves still to search when split or generated since
    int32_t owed_count;
    MOVE taken[2 * 256];      // the moves the list handed out
    int32_t taken_count;
    int32_t best_merged;      // the best value any processor reported here
#endif
};

// A processor's search stack published for an idle processor to choose from.
struct alignas(64) TREE_BLOCK {
    volatile int32_t valid;
    SEARCH_BLOCK blocks[MAX_PLY];
    SEARCH_BLOCK* end;
    // The publisher's innermost split ply (-1: none): nodes at it and above
    // are shared already and cannot be split again by their owner.
    int32_t split_ply;
    uint32_t task_serial;     // the publisher's root job
};

// This processor's root job, and whether the master waits in the machine for
// the shared root moves (it then takes and helps with any of them).
extern ROOT_TASK root_task;
extern int root_wait;

extern SMP_BLOCK* smp_block;
extern SPLIT_POINT* split_point;
extern TREE_BLOCK* tree_block;          // process_count x process_count records
extern SMP_DATA* smp_data;
extern int32_t process_count;

// The tree processor `publisher` published for idle processor `reader`.
TREE_BLOCK* published_tree(int reader, int publisher);

void* shared_alloc(size_t bytes);
// The same mapping, or null when it cannot be made (for a resize that may fail).
void* shared_try_alloc(size_t bytes);
void shared_free(void* p, size_t bytes);
void initialize_smp(int n);
// The number of processors the user asks for (mp, xboard cores, UCI
// Threads): the pool is made anew at once, or when the running search ends.
void set_processor_count(int n);
void apply_pending_processor_count();
// The pool the engine starts with: four processors, or fewer on a machine
// (or under a CPU mask) with fewer cores.
int default_processor_count();
// The master changed what its children took over at the fork (a hash table,
// the evaluation weights): the pool is made anew before the next search,
// which refresh_pool does. Children forked earlier still map the old
// transposition table and would no longer share the master's.
void smp_pool_changed();
void refresh_pool();
[[noreturn]] void idle_loop(int id);
void smp_copy_root(BOARD* destination, const BOARD* source);
// Hands the root position to the children; a pool that lost a child is
// made anew first, with a line saying so.
void start_child_processors();
// On the master: whether a child processor has gone (the pool is then given
// up and the search stops; start_child_processors makes it anew).
bool smp_pool_lost();
void stop_child_processors();

void smp_cleanup();
void smp_cleanup_sig(int signal_number);
// A child processor whose own check failed takes the whole engine down.
void smp_child_failed();

void lock(volatile int32_t* word);
void unlock(volatile int32_t* word);
// The processor's pause hint, for every loop that spins on a shared word.
void cpu_pause();

// ---- commands and messages between processors (smp) ----
// Commands (smp_tell): one pending per processor, the sender waiting for the
// answer in command_data.
enum : int32_t {
    TELL_RESET_BOARD = 1,    // the start position, in the child's start-up loop
    TELL_ENTER_SEARCH = 2,   // into the search machine, to park there
    TELL_SPLIT = 3,          // split at the node the data names; answer a split point or -1
    TELL_NOTHING = 4,        // answered in the start-up loop; sent by nobody
    TELL_TAKE_ROOT = 5       // take the root position and look for work; answered once parked
};
// Message types (smp_message): queued, carried out in order at the target's
// next step. 3 is never sent.
enum : int32_t {
    MESSAGE_NONE = 0,
    MESSAGE_SEND_TREE = 1,   // publish the search stack for the idle processor the data names
    MESSAGE_UPDATE = 2,      // a split point (serial in the data) has a better value
    MESSAGE_UNSPLIT = 4,     // the split point (serial) is left to this processor alone
    MESSAGE_STOP = 5,        // the search is over: leave every split point
    MESSAGE_PARK = 6         // the same, then park until the next search
};
int32_t smp_tell(int target, int32_t command, int32_t data);
void smp_message(int target, int32_t type, int32_t data);
void handle_messages(SEARCH_BLOCK** block);
void copy_search_state(SEARCH_BLOCK* block, int idle_id);
int32_t find_split_point();
// The low byte of a processor's pending command word: its command code.
constexpr int32_t COMMAND_CODE = 0xff;
// The split request (TELL_SPLIT) posted as `word`, answered in the tail of a
// search step.
void answer_split_request(SEARCH_BLOCK* block, int32_t word);
// One step of an idle processor (state SEARCH_WAIT); the block to go on with.
SEARCH_BLOCK* smp_wait(SEARCH_BLOCK* block);
// One step of a parked child processor (state SEARCH_PARK).
SEARCH_BLOCK* smp_park(SEARCH_BLOCK* block);
// The master's stop sequence: tell the others, raise the shared stop flag and
// dissolve the master's own split points.
void stop_processors(SEARCH_BLOCK** block);
// Idle time ends: the processor has a node again.
void end_idle();

// ---- shared root moves (smp) ----
// The state of a processor's bottom block for its root job: where the
// machine goes when the job's root child is finished.
int32_t bottom_state();
// A processor's root job changes (taking a move, joining a split point,
// going idle); the nodes spent on a shared move are counted to it.
void enter_root_task(ROOT_TASK task);
void leave_root_task();
// The master starts the search of a root move of its own; its result is
// the only one it picks up.
void start_root_job();
void end_root_job();
// The master's side of the list: share `count` moves at `depth` with the
// best score so far, wait in the machine (helping) until every one is
// finished or the search stops, close the list. The results are left in
// smp_data->root.results under the serial returned.
uint32_t root_share(const MOVE* moves, int count, int32_t depth, int32_t alpha);
void root_wait_for_moves();
void root_close();
bool root_moves_done();
// A shared root move's tree is finished (state SEARCH_ROOT_DONE of the
// bottom block): searched again, or its value left for the master.
SEARCH_BLOCK* root_move_done(SEARCH_BLOCK* block);

// ---- split points (smp2) ----
int32_t split(SEARCH_BLOCK* block, int32_t ply, int32_t id);
SEARCH_BLOCK* attach(int32_t number);
void move_list_get(SEARCH_BLOCK* block);
void move_list_put(SEARCH_BLOCK* block);
// A selection from the shared list, between move_list_get and move_list_put:
// `state` the list's state before it, `move` what it gave. Checking builds
// (YARVO_CHECK_SPLITS) account for every move handed out; otherwise nothing.
#ifdef YARVO_CHECK_SPLITS
void split_check_selection(const SEARCH_BLOCK* block, int32_t state, MOVE move);
#else
inline void split_check_selection(const SEARCH_BLOCK*, int32_t, MOVE) {}
#endif
void merge(SEARCH_BLOCK* block);
SEARCH_BLOCK* detach(SEARCH_BLOCK* block);
SEARCH_BLOCK* update(SEARCH_BLOCK* block, int32_t serial);
SEARCH_BLOCK* unsplit(SEARCH_BLOCK* block, int32_t serial);
SEARCH_BLOCK* stop(SEARCH_BLOCK* block);
void smp_copy_to(SPLIT_POINT* sp, GAME_ENTRY* entry, SEARCH_BLOCK* node);
void smp_copy_from(SPLIT_POINT* sp, SEARCH_BLOCK* image_block);
