// The processor pool: the shared region with a record per processor and the
// common data, spin locks, and the hooks the search machine calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include "board/board.h"

constexpr int MAX_PROCESSORS = 4;
constexpr int MAX_SPLIT_POINTS = 16;

struct SMP_MESSAGE {
    int32_t type;
    int32_t data;
};

struct SMP_BLOCK {
    int32_t id;
    int32_t pid;
    uint64_t node_count;
    uint64_t qnode_count;
    int32_t idle_total;
    int32_t idle_start;
    int32_t idle;
    SMP_MESSAGE messages[128];
    int32_t message_count;
    int32_t command;
    int32_t command_done;
    int32_t command_data;
    volatile int32_t message_lock;
    volatile int32_t command_lock;
};

struct SMP_DATA {
    int32_t splits;
    int32_t stops;
    BOARD root_board;
    int32_t split_serial;
    int32_t split_count;
    volatile int32_t stop;
    volatile int32_t result_ready;
    int32_t result_value;
    MOVE result_pv[MAX_PLY];
    volatile int32_t smp_lock;
    volatile int32_t output_lock;
};

// A node whose remaining moves are shared by the processors working there.
struct SPLIT_POINT {
    int32_t serial;
    int32_t active;
    int32_t closed;
    BOARD image;
    MOVE path[GAME_STACK_SIZE];
    MOVE* path_end;
    int32_t count;
    int32_t update_pending[MAX_PROCESSORS];
    int32_t working[MAX_PROCESSORS];
    MOVE moves[256];
    MOVE pv[MAX_PLY];
    SEARCH_BLOCK* block;
    volatile int32_t lock;
};

// A processor's search stack published for an idle processor to choose from.
struct TREE_BLOCK {
    int32_t valid;
    SEARCH_BLOCK blocks[MAX_PLY];
    SEARCH_BLOCK* end;
};

extern SMP_BLOCK* smp_block;
extern SPLIT_POINT* split_point;
extern TREE_BLOCK* tree_block;          // process_count x process_count records
extern SMP_DATA* smp_data;
extern int32_t process_count;

void* shared_alloc(size_t bytes);
// The same mapping, or null when it cannot be made (for a resize that may fail).
void* shared_try_alloc(size_t bytes);
void shared_free(void* p, size_t bytes);
void initialize_smp(int n);
void smp_copy_root(BOARD* destination, const BOARD* source);
void start_child_processors();
void stop_child_processors();

void smp_cleanup();
void smp_cleanup_sig(int signal_number);

void lock(volatile int32_t* word);
void unlock(volatile int32_t* word);

// ---- commands and messages between processors (smp) ----
int32_t smp_tell(int target, int32_t command, int32_t data);
void smp_message(int target, int32_t type, int32_t data);
void handle_messages(SEARCH_BLOCK** block);
void copy_search_state(SEARCH_BLOCK* block, int idle_id);
int32_t find_split_point();
// The split request (command 3) answered in the tail of a search step.
void answer_split_request(SEARCH_BLOCK* block);
// One step of an idle processor (state SEARCH_WAIT); the block to go on with.
SEARCH_BLOCK* smp_wait(SEARCH_BLOCK* block);
// The master's stop sequence: tell the others, raise the shared stop flag and
// dissolve the master's own split points.
void stop_processors(SEARCH_BLOCK** block);

// ---- split points (smp2) ----
int32_t split(SEARCH_BLOCK* block, int32_t ply, int32_t id);
SEARCH_BLOCK* attach(int32_t number);
void move_list_get(SEARCH_BLOCK* block);
void move_list_put(SEARCH_BLOCK* block);
void merge(SEARCH_BLOCK* block);
SEARCH_BLOCK* detach(SEARCH_BLOCK* block);
SEARCH_BLOCK* update(SEARCH_BLOCK* block, int32_t serial);
SEARCH_BLOCK* unsplit(SEARCH_BLOCK* block, int32_t serial);
SEARCH_BLOCK* stop(SEARCH_BLOCK* block);
