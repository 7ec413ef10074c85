// The processor pool: the shared region, spin locks, commands and messages
// between processors, and the master's part in starting and stopping them.
// The pool holds one processor for now; the exchanges are written so that
// child processors can join without a change to the search machine.
#include "smp/smp.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include "board/board.h"
#include "frontend/frontend.h"
#include "search/search.h"

SMP_BLOCK* smp_block = nullptr;
SPLIT_POINT* split_point = nullptr;
TREE_BLOCK* tree_block = nullptr;
SMP_DATA* smp_data = nullptr;
int32_t process_count = 0;

static inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

static void* shared_region = nullptr;
static size_t shared_region_size = 0;

void* shared_try_alloc(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void* shared_alloc(size_t bytes) {
    void* p = shared_try_alloc(bytes);
    if (p == nullptr) {
        perror("mmap failed");
        exit(1);
    }
    return p;
}

void shared_free(void* p, size_t bytes) {
    if (p != nullptr) munmap(p, bytes);
}

void lock(volatile int32_t* word) {
    while (__atomic_exchange_n(word, 1, __ATOMIC_ACQUIRE) != 0)
        while (*word != 0) cpu_pause();
}

void unlock(volatile int32_t* word) { __atomic_store_n(word, 0, __ATOMIC_RELEASE); }

static void kill_children() {
    if (board.id != 0 || smp_block == nullptr) return;
    for (int i = 1; i < process_count; i++) {
        print("Killing process %i(pid=%i)...\n", i, smp_block[i].pid);
        kill(smp_block[i].pid, SIGKILL);
    }
}

void smp_cleanup() { kill_children(); }

void smp_cleanup_sig(int signal_number) {
    smp_cleanup();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void initialize_smp(int) {
    static bool cleanup_registered = false;
    kill_children();
    if (!cleanup_registered) {
        if (atexit(smp_cleanup) != 0) {
            perror("atexit failed");
            exit(1);
        }
        cleanup_registered = true;
    }
    signal(SIGTERM, smp_cleanup_sig);

    // One processor until the parallel search is in: no child is forked.
    const int n = 1;
    const size_t bytes = n * sizeof(SMP_BLOCK) + MAX_SPLIT_POINTS * sizeof(SPLIT_POINT) +
                         n * n * sizeof(TREE_BLOCK) + sizeof(SMP_DATA);
    char* region = static_cast<char*>(shared_alloc(bytes));
    // The old region is not reused; nobody refers to it once its children are gone.
    shared_free(shared_region, shared_region_size);
    shared_region = region;
    shared_region_size = bytes;
    process_count = n;
    smp_block = reinterpret_cast<SMP_BLOCK*>(region);
    split_point = reinterpret_cast<SPLIT_POINT*>(region + n * sizeof(SMP_BLOCK));
    tree_block = reinterpret_cast<TREE_BLOCK*>(region + n * sizeof(SMP_BLOCK) +
                                               MAX_SPLIT_POINTS * sizeof(SPLIT_POINT));
    smp_data = reinterpret_cast<SMP_DATA*>(region + n * sizeof(SMP_BLOCK) +
                                           MAX_SPLIT_POINTS * sizeof(SPLIT_POINT) +
                                           n * n * sizeof(TREE_BLOCK));

    // The mapping arrives zero-filled: every count, flag and lock starts at 0.
    smp_data->result_ready = 0;
    smp_data->split_count = 0;
    smp_data->split_serial = 0;
    for (int i = 0; i < n; i++) smp_block[i].id = i;
    board.id = 0;
    board.split_ply_stack[0] = -1;
    board.split_ply = &board.split_ply_stack[0];
    board.split_point_stack[0] = nullptr;
    board.split_point = &board.split_point_stack[0];
}

void smp_copy_root(BOARD* destination, const BOARD* source) {
    memcpy(destination->piece_bb, source->piece_bb, sizeof(source->piece_bb));
    memcpy(destination->color_bb, source->color_bb, sizeof(source->color_bb));
    destination->occupied_bb = source->occupied_bb;
    memcpy(destination->piece, source->piece, sizeof(source->piece));
    memcpy(destination->color, source->color, sizeof(source->color));
    memcpy(destination->king_square, source->king_square, sizeof(source->king_square));
    memcpy(destination->piece_count, source->piece_count, sizeof(source->piece_count));
    destination->side_tm = source->side_tm;
    destination->side_ntm = source->side_ntm;
    destination->ep_square = source->ep_square;
    destination->castle_rights = source->castle_rights;
    destination->fifty_count = source->fifty_count;
    destination->hashkey = source->hashkey;
    destination->move_number = source->move_number;
    destination->pawn_entry.pawn_hashkey = source->pawn_entry.pawn_hashkey;
    const ptrdiff_t entries = source->game_entry - source->game_stack;
    memcpy(destination->game_stack, source->game_stack, size_t(entries) * sizeof(GAME_ENTRY));
    destination->game_entry = destination->game_stack + entries;
}

void start_child_processors() {
    smp_copy_root(&smp_data->root_board, &board);
    for (int i = 1; i < process_count; i++) smp_tell(i, 5, 0);
}

void stop_child_processors() {
    for (int i = 1; i < process_count; i++) smp_message(i, 6, 0);
}

int32_t smp_tell(int target, int32_t command, int32_t data) {
    SMP_BLOCK* t = &smp_block[target];
    SMP_BLOCK* self = &smp_block[board.id];
    lock(&t->command_lock);
    t->command_data = data;
    t->command_done = 0;
    __atomic_store_n(&t->command, command, __ATOMIC_RELEASE);
    while (!__atomic_load_n(&t->command_done, __ATOMIC_ACQUIRE) && !smp_data->stop &&
           !smp_data->result_ready) {
        // Two processors asking each other to split would wait forever.
        if (__atomic_load_n(&self->command, __ATOMIC_ACQUIRE) == 3) {
            self->command = 0;
            self->command_data = -1;
            __atomic_store_n(&self->command_done, 1, __ATOMIC_RELEASE);
        }
        cpu_pause();
    }
    int32_t result = -1;
    if (t->command_done) {
        t->command_done = 0;
        result = t->command_data;
    }
    t->command = 0;
    unlock(&t->command_lock);
    return result;
}

void smp_message(int target, int32_t type, int32_t data) {
    SMP_BLOCK* t = &smp_block[target];
    lock(&t->message_lock);
    if (t->message_count <= 127) {
        t->messages[t->message_count].type = type;
        t->messages[t->message_count].data = data;
        t->message_count++;
    }
    unlock(&t->message_lock);
}

void handle_messages(SEARCH_BLOCK** block) {
    SMP_BLOCK* self = &smp_block[board.id];
    SMP_MESSAGE queued[128];
    lock(&self->message_lock);
    const int count = self->message_count;
    memcpy(queued, self->messages, size_t(count) * sizeof(SMP_MESSAGE));
    self->message_count = 0;
    unlock(&self->message_lock);
    for (int i = 0; i < count; i++) {
        switch (queued[i].type) {
        case 1: copy_search_state(*block, queued[i].data); break;
        case 2: *block = update(*block, queued[i].data); break;
        case 4: *block = unsplit(*block, queued[i].data); break;
        case 5: *block = stop(*block); break;
        case 6:
            *block = stop(*block);
            (*block)->rp = SEARCH_PARK;
            self->idle = 1;
            break;
        default: break;
        }
    }
}

void copy_search_state(SEARCH_BLOCK*, int) {}

int32_t find_split_point() { return -1; }

void answer_split_request(SEARCH_BLOCK* block) {
    SMP_BLOCK* self = &smp_block[board.id];
    const uint32_t request = uint32_t(self->command_data);
    int32_t answer = -1;
    if (block->rp != SEARCH_WAIT && block->rp != SEARCH_CHILD_RETURN && block->rp != SEARCH_PARK)
        answer = split(block, int32_t(request % 128), int32_t(request / 128));
    self->command_data = answer;
    self->command = 0;
    __atomic_store_n(&self->command_done, 1, __ATOMIC_RELEASE);
}

SEARCH_BLOCK* smp_wait(SEARCH_BLOCK* block) {
    // With one processor nobody is ever idle inside a search.
    return block;
}

// Dissolving the master's split points may move it to another block; the
// block it ends on is the one that stops.
void stop_processors(SEARCH_BLOCK** block) {
    for (int i = 1; i < process_count; i++) smp_message(i, 5, 0);
    smp_data->stop = 1;
    while (*board.split_point != nullptr) {
        SPLIT_POINT* sp = *board.split_point;
        while (__atomic_load_n(&sp->count, __ATOMIC_ACQUIRE) > 1) cpu_pause();
        *block = unsplit(*block, sp->serial);
    }
    (*block)->rp = SEARCH_STOP;
}
