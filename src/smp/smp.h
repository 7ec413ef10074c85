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

extern SMP_BLOCK* smp_block;
extern SMP_DATA* smp_data;
extern int32_t process_count;

void* shared_alloc(size_t bytes);
void shared_free(void* p, size_t bytes);
void initialize_smp(int n);
void smp_copy_root(BOARD* destination, const BOARD* source);
void start_child_processors();
void stop_child_processors();

void lock(volatile int32_t* word);
void unlock(volatile int32_t* word);
