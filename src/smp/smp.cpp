// The processor pool: the shared region, spin locks, commands and messages
// between processors, how idle processors find work, how children are
// parked between searches, and the master's part in starting and stopping
// them. Every processor is a process of its own; processors 1 .. n-1 are
// children forked by the master and tied to its life.
#include "smp/smp.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include "board/board.h"
#include "frontend/frontend.h"
#include "search/search.h"

SMP_BLOCK* smp_block = nullptr;
SPLIT_POINT* split_point = nullptr;
TREE_BLOCK* tree_block = nullptr;
SMP_DATA* smp_data = nullptr;
int32_t process_count = 0;
ROOT_TASK root_task = {0, -1};
int root_wait = 0;

namespace {

void* shared_region = nullptr;
size_t shared_region_size = 0;
int tree_stride = 1;              // the pool size the region was laid out for
pid_t master_pid = 0;
// Set once a signal is ending the program: output no longer waits for a
// lock that an interrupted writer may hold.
volatile sig_atomic_t ending_by_signal = 0;

// Spins that go this long without the word changing give the core away once,
// so that a lock holder or a sender descheduled on a busy machine can run.
constexpr int SPINS_BEFORE_YIELD = 4096;

// A parked child first spins (a search may start at once), then naps between
// looks so that an engine waiting for its opponent leaves the cores free.
constexpr int PARK_SPINS_BEFORE_NAP = 200000;
constexpr useconds_t PARK_NAP_US = 200;

// An idle processor that asked the busy ones for their trees waits this many
// steps for an answer before asking again.
constexpr int ASK_AGAIN_STEPS = 4096;

int park_spins = 0;
int asked_steps = 0;   // steps since this processor last asked; 0: not asked

// The search a child processor was started for: stops of any other are
// not its own.
uint32_t child_search = 0;

// Set on the master once a child processor has gone (killed from outside:
// the out-of-memory killer, a user's kill). The master then gives the whole
// pool up: what the lost child held (a lock, a split point, its share of a
// node) would keep it waiting for ever. The others are ended as well, locks
// are no longer waited for, the search stops, and the root search has the
// pool made anew and searches on (lost_pool_size processors).
bool pool_lost = false;
int lost_pool_size = 0;
int lost_id = 0;
pid_t lost_pid = 0;

// A child of the pool that has ended, reaped here: its number, or 0.
int gone_child() {
    for (int i = 1; i < process_count; i++)
        if (smp_block[i].pid > 0 && waitpid(smp_block[i].pid, nullptr, WNOHANG) != 0) return i;
    return 0;
}

void abandon_pool(int gone) {
    pool_lost = true;
    lost_pool_size = process_count;
    lost_id = gone;
    lost_pid = smp_block[gone].pid;
    for (int i = 1; i < process_count; i++) {
        if (i == gone) continue;
        kill(smp_block[i].pid, SIGKILL);
        waitpid(smp_block[i].pid, nullptr, 0);
    }
    process_count = 1;
    smp_data->stop = 1;
    nodes_until_check = 0;
}

// The master looks whether a child has gone.
bool check_children() {
    if (board.id != 0 || pool_lost || process_count <= 1 || smp_block == nullptr) return pool_lost;
    const int gone = gone_child();
    if (gone != 0) abandon_pool(gone);
    return pool_lost;
}

// A master kept waiting looks, each time it gives the core away, whether the
// child it waits for is still there.
void spin_wait_yield(int& spins) {
    cpu_pause();
    if (++spins >= SPINS_BEFORE_YIELD) {
        spins = 0;
        sched_yield();
        check_children();
    }
}

// The cores the engine was allowed at start-up (a master that pins itself
// below narrows its own set, so the first look is kept).
cpu_set_t engine_cores;
bool engine_cores_known = false;

const cpu_set_t* allowed_cores() {
    if (!engine_cores_known) {
        CPU_ZERO(&engine_cores);
        if (sched_getaffinity(0, sizeof(engine_cores), &engine_cores) != 0) CPU_ZERO(&engine_cores);
        engine_cores_known = true;
    }
    return &engine_cores;
}

// Given exactly as many cores as it has processors (taskset, a GUI's or a
// referee's core set), each processor takes one of them, the master the
// first: left to the scheduler, two of them sometimes shared a core while a
// program of lower priority had another, and each ran at half speed. With
// more cores than processors the scheduler keeps its freedom, so that two
// engines on one machine never pin themselves onto the same cores.
void take_own_core(int id, int n) {
    const cpu_set_t* cores = allowed_cores();
    if (CPU_COUNT(cores) != n || n < 2) return;
    int seen = 0;
    for (int c = 0; c < CPU_SETSIZE; c++) {
        if (!CPU_ISSET(c, cores)) continue;
        if (seen++ != id) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        sched_setaffinity(0, sizeof(one), &one);
        return;
    }
}

// The engine's own core set again, for a pool whose size no longer fits it.
void free_own_core() {
    const cpu_set_t* cores = allowed_cores();
    if (CPU_COUNT(cores) > 0) sched_setaffinity(0, sizeof(*cores), cores);
}

// Set when the master has changed what its children took over at the fork:
// a table they would map, or the evaluation weights.
bool pool_stale = false;

void kill_children(bool announce) {
    if (board.id != 0 || smp_block == nullptr) return;
    for (int i = 1; i < process_count; i++) {
        // A GUI has no use for the pool's bookkeeping; xboard gets it as comments.
        if (announce && protocol != PROTOCOL_UCI) print("Killing process %i(pid=%i)...\n", i, smp_block[i].pid);
        kill(smp_block[i].pid, SIGKILL);
        waitpid(smp_block[i].pid, nullptr, 0);
    }
    process_count = 1;
}

// Every command a sender posts is a word of its own: the code in the low
// byte, then the sender's number and a count of its commands. The answer
// names the word it answers, so that an answer can only ever reach the
// exchange it belongs to, never the next command to the same processor.
uint32_t commands_sent = 0;

int32_t command_word(int32_t code) {
    commands_sent++;
    return int32_t(uint32_t(code) | uint32_t(board.id) << 8 | (commands_sent & 0x3fffff) << 10);
}

// Takes the pending command `word` off the processor's mailbox: true when it
// was still there (its sender now waits for the answer), false when the
// sender has withdrawn it in the meantime.
bool take_command(SMP_BLOCK* self, int32_t word) {
    return __atomic_compare_exchange_n(&self->command, &word, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

void acknowledge(SMP_BLOCK* self, int32_t word, int32_t answer) {
    self->command_data = answer;
    __atomic_store_n(&self->command_done, word, __ATOMIC_RELEASE);
}

// Answers a taken command that hands back the data it came with (commands
// 1, 2, 4 and 5, whose senders want only to know it was carried out).
void answer_taken(SMP_BLOCK* self, int32_t word) { acknowledge(self, word, self->command_data); }

// A child whose master is gone ends itself instead of spinning on.
void check_master() {
    if (getppid() != master_pid) _exit(0);
}

void nap_while_parked() {
    if (++park_spins < PARK_SPINS_BEFORE_NAP) {
        cpu_pause();
        return;
    }
    check_master();
    usleep(PARK_NAP_US);
}

}  // namespace

void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

TREE_BLOCK* published_tree(int reader, int publisher) { return &tree_block[reader * tree_stride + publisher]; }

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

#ifdef YARVO_SMP_PROFILE
uint64_t profile_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}
#endif

void lock(volatile int32_t* word) {
    if (ending_by_signal || pool_lost) return;
    if (__atomic_exchange_n(word, 1, __ATOMIC_ACQUIRE) == 0) return;
#ifdef YARVO_SMP_PROFILE
    const uint64_t t0 = profile_ns();
#endif
    int spins = 0;
    do {
        while (__atomic_load_n(word, __ATOMIC_RELAXED) != 0) {
            spin_wait_yield(spins);
            if (pool_lost) return;
        }
    } while (__atomic_exchange_n(word, 1, __ATOMIC_ACQUIRE) != 0);
#ifdef YARVO_SMP_PROFILE
    if (smp_block != nullptr) {
        SMP_PROFILE_ADD(lock_waits, 1);
        SMP_PROFILE_ADD(lock_wait_ns, profile_ns() - t0);
    }
#endif
}

void unlock(volatile int32_t* word) { __atomic_store_n(word, 0, __ATOMIC_RELEASE); }

void smp_cleanup() { kill_children(true); }

void smp_cleanup_sig(int signal_number) {
    ending_by_signal = 1;
    smp_cleanup();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void smp_child_failed() {
    if (board.id != 0 && master_pid != 0) kill(master_pid, SIGTERM);
}

void initialize_smp(int n) {
    static bool cleanup_registered = false;
    kill_children(true);
    pool_stale = false;
    pool_lost = false;
    if (!cleanup_registered) {
        if (atexit(smp_cleanup) != 0) {
            perror("atexit failed");
            exit(1);
        }
        cleanup_registered = true;
    }
    signal(SIGTERM, smp_cleanup_sig);

    if (n < 1) n = 1;
    if (n > MAX_PROCESSORS) n = MAX_PROCESSORS;
    const size_t block_bytes = size_t(n) * sizeof(SMP_BLOCK);
    const size_t split_bytes = MAX_SPLIT_POINTS * sizeof(SPLIT_POINT);
    const size_t tree_bytes = size_t(n) * size_t(n) * sizeof(TREE_BLOCK);
    const size_t bytes = block_bytes + split_bytes + tree_bytes + sizeof(SMP_DATA);
    char* region = static_cast<char*>(shared_alloc(bytes));
    // The old region is not reused; nobody refers to it once its children are gone.
    shared_free(shared_region, shared_region_size);
    shared_region = region;
    shared_region_size = bytes;
    process_count = n;
    tree_stride = n;
    smp_block = reinterpret_cast<SMP_BLOCK*>(region);
    split_point = reinterpret_cast<SPLIT_POINT*>(region + block_bytes);
    tree_block = reinterpret_cast<TREE_BLOCK*>(region + block_bytes + split_bytes);
    smp_data = reinterpret_cast<SMP_DATA*>(region + block_bytes + split_bytes + tree_bytes);

    // The mapping arrives zero-filled: every count, flag and lock starts at 0.
    smp_data->result_ready = 0;
    smp_data->split_count = 0;
    smp_data->split_serial = 0;
    for (int i = 0; i < n; i++) smp_block[i].id = i;
    board.id = 0;
    root_task = {0, -1};
    root_wait = 0;
    board.split_ply_stack[0] = -1;
    board.split_ply = &board.split_ply_stack[0];
    board.split_point_stack[0] = nullptr;
    board.split_point = &board.split_point_stack[0];
    master_pid = getpid();
    // The children are forked with the engine's whole core set and each
    // takes its own from it.
    free_own_core();

    for (int i = 1; i < n; i++) {
        const pid_t pid = fork();
        if (pid < 0) {
            // The engine goes on with the processors it has; the records
            // of the missing ones stay idle so that nobody asks them.
            print("fork failed: %s; %i processor(s) in use\n", strerror(errno), i);
            for (int j = i; j < n; j++) smp_block[j].idle = 1;
            process_count = i;
            break;
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            check_master();
            board.id = i;
            take_own_core(i, n);
            idle_loop(i);
        }
        smp_block[i].pid = pid;
        smp_tell(i, TELL_RESET_BOARD, 0);
        smp_tell(i, TELL_ENTER_SEARCH, 0);
    }
    take_own_core(0, process_count);
}

// A pool made anew during a search would take its children away from it.
static int pending_processor_count = 0;

void set_processor_count(int n) {
    if (search_running) pending_processor_count = n;
    else initialize_smp(n);
}

void apply_pending_processor_count() {
    if (pending_processor_count == 0) return;
    const int n = pending_processor_count;
    pending_processor_count = 0;
    initialize_smp(n);
}

// Four processors, or as many as the cores the engine may run on, whichever
// is fewer: more processes than cores would spin against each other.
int default_processor_count() {
    int cores = CPU_COUNT(allowed_cores());
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (cores < 1 || (online > 0 && online < cores)) cores = int(online);
    if (cores < 1) cores = 1;
    return cores < MAX_PROCESSORS ? cores : MAX_PROCESSORS;
}

void smp_pool_changed() {
    if (board.id == 0 && process_count > 1) pool_stale = true;
}

// Children made anew share the master's tables and weights as they are now.
// Nothing is announced: the pool is the one the user asked for.
void refresh_pool() {
    if (!pool_stale) return;
    const int n = process_count;
    kill_children(false);
    initialize_smp(n);
}

void idle_loop(int id) {
    SMP_BLOCK* self = &smp_block[id];
    for (;;) {
        const int32_t word = __atomic_load_n(&self->command, __ATOMIC_ACQUIRE);
        const int32_t command = word & COMMAND_CODE;
        if ((command == TELL_RESET_BOARD || command == TELL_ENTER_SEARCH || command == TELL_NOTHING) &&
            !take_command(self, word))
            continue;
        if (command == TELL_RESET_BOARD) {
            initialize_board(nullptr);
            answer_taken(self, word);
        } else if (command == TELL_NOTHING) {
            answer_taken(self, word);
        } else if (command == TELL_ENTER_SEARCH) {
            initialize_board(nullptr);
            board.search_stack[0].rp = SEARCH_CHILD_RETURN;
            board.search_stack[0].ply = 0;
            self->idle = 1;
            answer_taken(self, word);
            board.search_stack[1].rp = SEARCH_PARK;
            board.search_stack[1].ply = 0;
            search(&board.search_stack[1]);
            print("CPU %i returned!!\n", id);
            exit(0);
        } else {
            nap_while_parked();
        }
    }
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

// The children get the root position and the table age of the search, one
// after the other. Each answers once it has parked, that is once it has left
// every split point of the last search; until the last has answered, the
// stop flag of the last search stays up, so that no child makes or joins a
// split point of that search on the new root, or asks the master, busy here,
// for a split. Then the new search may begin.
void start_child_processors() {
    check_children();
    for (;;) {
        if (pool_lost) {
            const int n = lost_pool_size, id = lost_id;
            const pid_t pid = lost_pid;
            initialize_smp(n);
            print("Processor %i (pid %i) has gone; the %i processors are made anew.\n", id, int(pid), n);
            const int32_t now = get_time();
            for (int i = 1; i < process_count; i++) smp_block[i].idle_start = now;
        }
        smp_copy_root(&smp_data->root_board, &board);
        smp_data->search_serial = smp_data->search_serial + 1;
        smp_data->protocol = protocol;
        for (int i = 1; i < process_count && !pool_lost; i++) smp_tell(i, TELL_TAKE_ROOT, search_age);
        // A child lost while the others start has the pool made anew once more.
        if (!pool_lost) break;
    }
    smp_data->stop = 0;
}

bool smp_pool_lost() { return check_children(); }

// The search is over: its stop flag stays up until the next search has
// handed its root to every child, and split requests still on their way to
// the master are withdrawn.
void stop_child_processors() {
    smp_data->stop = 1;
    for (int i = 1; i < process_count; i++) smp_message(i, MESSAGE_PARK, int32_t(smp_data->search_serial));
    smp_block[0].idle = 1;
}

int32_t smp_tell(int target, int32_t command, int32_t data) {
    SMP_BLOCK* t = &smp_block[target];
    SMP_BLOCK* self = &smp_block[board.id];
    lock(&t->command_lock);
    const int32_t word = command_word(command);
    t->command_data = data;
    t->command_done = 0;
    __atomic_store_n(&t->command, word, __ATOMIC_RELEASE);
    int spins = 0;
    // A split request is withdrawn once the search has stopped or a result
    // has been published, or when its target has become idle: it has no node
    // to share, and an idle master may have left the search. Every other
    // command is answered: the start-up ones in the start-up loop, the root
    // once parked.
    while (__atomic_load_n(&t->command_done, __ATOMIC_ACQUIRE) != word && !pool_lost &&
           !(command == TELL_SPLIT && (smp_data->stop || smp_data->result_ready || t->idle))) {
        // Two processors asking each other to split would wait forever.
        const int32_t own = __atomic_load_n(&self->command, __ATOMIC_ACQUIRE);
        if ((own & COMMAND_CODE) == TELL_SPLIT && take_command(self, own)) acknowledge(self, own, -1);
        spin_wait_yield(spins);
    }
    // Withdrawn, unless the target took the command just now: then its
    // answer is on its way.
    if (__atomic_load_n(&t->command_done, __ATOMIC_ACQUIRE) != word && !take_command(t, word))
        while (__atomic_load_n(&t->command_done, __ATOMIC_ACQUIRE) != word && !pool_lost) spin_wait_yield(spins);
    const int32_t result = __atomic_load_n(&t->command_done, __ATOMIC_ACQUIRE) == word ? t->command_data : -1;
    t->command_done = 0;
    unlock(&t->command_lock);
    return result;
}

static bool is_stop(int32_t type) { return type == MESSAGE_STOP || type == MESSAGE_PARK; }

// A full queue drops a message, except a stop (or park): every search must end
// and restart cleanly, so a stop takes the place of the latest other message.
void smp_message(int target, int32_t type, int32_t data) {
    SMP_BLOCK* t = &smp_block[target];
    lock(&t->message_lock);
    int count = t->message_count;
    if (count >= MESSAGE_QUEUE_SIZE && is_stop(type)) {
        int drop = count - 1;
        while (drop >= 0 && is_stop(t->messages[drop].type)) drop--;
        if (drop < 0) drop = count - 1;
        memmove(&t->messages[drop], &t->messages[drop + 1], size_t(count - 1 - drop) * sizeof(SMP_MESSAGE));
        count--;
    }
    if (count < MESSAGE_QUEUE_SIZE) {
        t->messages[count].type = type;
        t->messages[count].data = data;
        count++;
    }
    t->message_count = count;
    unlock(&t->message_lock);
}

// The block a stop leaves from. A child that has just finished its root
// child's node stands on its bottom block, whose state (SEARCH_CHILD_RETURN)
// every later search needs to publish its result: the stop drops this result
// and leaves from the block above, as publishing would.
static SEARCH_BLOCK* stopped_block(SEARCH_BLOCK* block) {
    return block->rp == SEARCH_CHILD_RETURN || block->rp == SEARCH_ROOT_DONE ? block + 1 : block;
}

// A stop names the search it ends; one that reaches a child already started
// for another search is not its own.
static bool own_stop(int32_t data) { return uint32_t(data) == child_search; }

void handle_messages(SEARCH_BLOCK** block) {
    SMP_BLOCK* self = &smp_block[board.id];
    SMP_MESSAGE queued[MESSAGE_QUEUE_SIZE];
    lock(&self->message_lock);
    const int count = self->message_count;
    memcpy(queued, self->messages, size_t(count) * sizeof(SMP_MESSAGE));
    self->message_count = 0;
    unlock(&self->message_lock);
    for (int i = 0; i < count; i++) {
        switch (queued[i].type) {
        case MESSAGE_SEND_TREE: copy_search_state(*block, queued[i].data); break;
        case MESSAGE_UPDATE: *block = update(*block, queued[i].data); break;
        case MESSAGE_UNSPLIT: *block = unsplit(*block, queued[i].data); break;
        case MESSAGE_STOP:
            // A parked processor has nothing to stop.
            if (own_stop(queued[i].data) && (*block)->rp != SEARCH_PARK) *block = stop(stopped_block(*block));
            break;
        case MESSAGE_PARK:
            if (!own_stop(queued[i].data)) break;
            if ((*block)->rp != SEARCH_PARK) *block = stop(stopped_block(*block));
            (*block)->rp = SEARCH_PARK;
            self->idle = 1;
            break;
        default: break;
        }
    }
}

void copy_search_state(SEARCH_BLOCK* block, int idle_id) {
    if (smp_block[board.id].idle || block->rp == SEARCH_WAIT || block->rp == SEARCH_PARK) return;
    if (idle_id < 0 || idle_id >= process_count || idle_id == board.id) return;
    TREE_BLOCK* tree = published_tree(idle_id, board.id);
    if (__atomic_load_n(&tree->valid, __ATOMIC_ACQUIRE)) return;
#ifdef YARVO_SMP_PROFILE
    const uint64_t t0 = profile_ns();
#endif
    const int count = int(block - board.search_stack) + 1;
    memcpy(tree->blocks, board.search_stack, size_t(count) * sizeof(SEARCH_BLOCK));
    tree->end = tree->blocks + count;
    tree->split_ply = *board.split_ply;
    tree->task_serial = root_task.serial;
    __atomic_store_n(&tree->valid, 1, __ATOMIC_RELEASE);
#ifdef YARVO_SMP_PROFILE
    SMP_PROFILE_ADD(published, 1);
    SMP_PROFILE_ADD(published_blocks, count);
    SMP_PROFILE_ADD(publish_ns, profile_ns() - t0);
#endif
}

// Whether this processor may help in the tree of root job `serial`: a
// child anywhere, the master waiting for the shared root moves anywhere, the
// master searching a root move of its own only below that move, since its
// result may come back at any step.
static bool joinable_task(uint32_t serial) {
    return board.id != 0 || root_wait || (serial != 0 && serial == smp_data->root_job);
}

int32_t find_split_point() {
    const int self = board.id;
    double best = 7.0;
    int owner = -1;
    int32_t best_id = 0, best_ply = 0;
    for (int q = 0; q < process_count; q++) {
        TREE_BLOCK* tree = published_tree(self, q);
        if (!__atomic_load_n(&tree->valid, __ATOMIC_ACQUIRE)) continue;
        if (!joinable_task(tree->task_serial)) {
            __atomic_store_n(&tree->valid, 0, __ATOMIC_RELEASE);
            continue;
        }
        for (const SEARCH_BLOCK* b = tree->blocks; b < tree->end; b++) {
            if (b->rp == QSEARCH_START || b->rp == QSEARCH_1 || b->moves == 0) continue;
            // Its owner would refuse it: the node is shared already, or
            // lies above a node that is.
            if (b->ply <= tree->split_ply) continue;
            // A node searched with a null window is no principal-variation
            // node, whatever it was called: the line from the root child of
            // a null-window root search alternates cut (odd ply) and all.
            int type = b->node_type;
            if (type == NODE_PV && b->beta - b->alpha <= 1) type = b->ply & 1 ? NODE_CUT : NODE_ALL;
            const int k = type == NODE_PV ? b->moves - 2 : type == NODE_ALL ? b->moves - 1 : b->moves - 3;
            const double c = 1.0 - pow(0.1, double(k));
            // The more moves a node still has to hand out, the more it is
            // worth to a helper; a list not generated yet has all of its
            // moves ahead, an exhausted one has nothing to share.
            double f;
            if (b->select_state <= SELECT_GENERATE) f = 1.0;
            else f = 1.0 - pow(0.5, double(b->last_move - b->next_move));
            const double score = c * double(b->depth) * f;
            if (c > 0 && b->depth > 0 && f > 0 && score > best) {
                best = score;
                owner = q;
                best_id = b->id;
                best_ply = b->ply;
            }
        }
        __atomic_store_n(&tree->valid, 0, __ATOMIC_RELEASE);
        SMP_PROFILE_ADD(scans, 1);
    }
    if (owner < 0) {
        SMP_PROFILE_ADD(no_candidate, 1);
        return -1;
    }
    const uint32_t data = uint32_t(best_id) * 128u + uint32_t(best_ply);
#ifdef YARVO_SMP_PROFILE
    const uint64_t t0 = profile_ns();
    const int32_t answer = smp_tell(owner, TELL_SPLIT, int32_t(data));
    SMP_PROFILE_ADD(requests, 1);
    SMP_PROFILE_ADD(refused, answer < 0);
    SMP_PROFILE_ADD(request_ns, profile_ns() - t0);
    return answer;
#else
    return smp_tell(owner, TELL_SPLIT, int32_t(data));
#endif
}

void answer_split_request(SEARCH_BLOCK* block, int32_t word) {
    SMP_BLOCK* self = &smp_block[board.id];
    if (!take_command(self, word)) return;
    const uint32_t request = uint32_t(self->command_data);
    int32_t answer = -1;
    // A stopped search takes no helpers: its split points are being dissolved.
    if (block->rp != SEARCH_WAIT && block->rp != SEARCH_CHILD_RETURN && block->rp != SEARCH_ROOT_DONE &&
        block->rp != SEARCH_PARK && block->rp != SEARCH_STOP && !smp_data->stop)
        answer = split(block, int32_t(request % 128), int32_t((request / 128) & 0x1ffffff));
    else SMP_PROFILE_ADD(refused_by[4], 1);
    acknowledge(self, word, answer);
}

void end_idle() {
    SMP_BLOCK* self = &smp_block[board.id];
    self->idle = 0;
    if (self->idle_start != 0) self->idle_total += get_time() - self->idle_start;
    self->idle_start = 0;
    asked_steps = 0;
}

namespace {

// An open split point that still has moves to hand out and whose chain
// below it still takes processors (read without locks; attach decides).
bool worth_joining(const SPLIT_POINT* sp) {
    if (!sp->active || sp->closed || !joinable_task(sp->task.serial)) return false;
    if (sp->block->select_state == SELECT_PICK && sp->moves[0] == 0) return false;
    const int depth = int(sp->image.split_point - sp->image.split_point_stack);
    for (int i = depth - 1; i >= 1; i--) {
        const SPLIT_POINT* below = sp->image.split_point_stack[i];
        if (!below->active || below->closed) return false;
    }
    return true;
}

// The parts of the shared list's cursor.
inline uint32_t cursor_serial(uint64_t c) { return uint32_t(c >> 32); }
inline int32_t cursor_total(uint64_t c) { return int32_t((c >> 16) & 0xffff); }
inline int32_t cursor_next(uint64_t c) { return int32_t(c & 0xffff); }

// The next shared root move, made on this idle processor's board and its
// search called with a null window on the best score known; none when the
// list has nothing left to hand out.
SEARCH_BLOCK* take_root_move() {
    ROOT_SHARE& share = smp_data->root;
    uint64_t c = __atomic_load_n(&share.cursor, __ATOMIC_ACQUIRE);
    do {
        if (cursor_serial(c) == 0 || cursor_next(c) >= cursor_total(c)) return nullptr;
    } while (!__atomic_compare_exchange_n(&share.cursor, &c, c + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    const int32_t index = cursor_next(c);
    ROOT_RESULT& result = share.results[index];
    const int32_t alpha = __atomic_load_n(&share.alpha, __ATOMIC_ACQUIRE);
    const MOVE move = share.moves[index];
    ASSERT(board.game_entry == root_entry);
    const int made = make_move(move);
    ASSERT(made);
    SEARCH_BLOCK* bottom = &board.search_stack[0];
    bottom->move = move;
    bottom->extension = 0;
    end_idle();
    enter_root_task({cursor_serial(c), index});
    // A list is opened only once a root move has a value: the best score is
    // a real one, never -MATE.
    result.alpha = alpha;
    result.full = 0;
    search_call(bottom, 0, share.depth - PLY, 1, VALUE(-alpha - 1), VALUE(-alpha), board.move_stack, NODE_PV,
                SEARCH_ROOT_DONE);
    return bottom + 1;
}

SEARCH_BLOCK* join(SEARCH_BLOCK* block, int32_t number) {
    SEARCH_BLOCK* b = attach(number);
    SMP_PROFILE_ADD(joins, b != nullptr);
    SMP_PROFILE_ADD(join_refused, b == nullptr);
    // The trees published for this processor describe lines it has left.
    for (int q = 0; q < process_count; q++) __atomic_store_n(&published_tree(board.id, q)->valid, 0, __ATOMIC_RELEASE);
    if (b != nullptr) return b;
    return block;
}

}  // namespace

// One step of an idle processor. It joins an open split point if there is
// one; otherwise it asks the busy processors for their trees and, once they
// have answered, asks the owner of the most promising node to split there.
SEARCH_BLOCK* smp_wait(SEARCH_BLOCK* block) {
    SMP_BLOCK* self = &smp_block[board.id];
    self->idle = 1;
    SMP_PROFILE_ADD(wait_steps, 1);
#ifdef YARVO_SMP_PROFILE
    static uint64_t last_ns = 0;
    const uint64_t now_ns = profile_ns();
    // Steps closer together than 0.1 ms belong to one stretch of idle time.
    if (last_ns != 0 && now_ns - last_ns < 100000 && smp_data->split_count == 0)
        SMP_PROFILE_ADD(lonely_ns, now_ns - last_ns);
    last_ns = now_ns;
#endif
    // A stopped search takes no more helpers.
    if (smp_data->stop) return block;
    // A shared root move is the largest piece of work there is.
    if (board.id != 0 || root_wait) {
        SEARCH_BLOCK* b = take_root_move();
        if (b != nullptr) return b;
    }
    if (smp_data->split_count > 0) {
        for (int i = 0; i < MAX_SPLIT_POINTS; i++)
            if (worth_joining(&split_point[i])) return join(block, i);
    }
    if (asked_steps == 0 || asked_steps > ASK_AGAIN_STEPS) {
        int asked = 0;
        for (int q = 0; q < process_count; q++) {
            if (q == board.id || smp_block[q].idle) continue;
            if (__atomic_load_n(&published_tree(board.id, q)->valid, __ATOMIC_ACQUIRE)) continue;
            smp_message(q, MESSAGE_SEND_TREE, board.id);
            SMP_PROFILE_ADD(asks, 1);
            asked++;
        }
        asked_steps = 1;
        if (asked > 0) return block;
    }
    asked_steps++;
    for (int q = 0; q < process_count; q++) {
        if (!__atomic_load_n(&published_tree(board.id, q)->valid, __ATOMIC_ACQUIRE)) continue;
        const int32_t number = find_split_point();
        if (number >= 0) return join(block, number);
        // Every tree has been looked at and none had a node worth sharing:
        // the next question waits a while, so that the busy processors are
        // not kept copying their stacks.
        asked_steps = 1;
        break;
    }
    return block;
}

SEARCH_BLOCK* smp_park(SEARCH_BLOCK* block) {
    SMP_BLOCK* self = &smp_block[board.id];
    const int32_t word = __atomic_load_n(&self->command, __ATOMIC_ACQUIRE);
    if ((word & COMMAND_CODE) != TELL_TAKE_ROOT || !take_command(self, word)) {
        nap_while_parked();
        return block;
    }
    park_spins = 0;
    asked_steps = 0;
    smp_copy_root(&board, &smp_data->root_board);
    root_entry = board.game_entry;
    search_age = self->command_data;
    child_search = smp_data->search_serial;
    root_task = {0, -1};
    board.search_stack[0].rp = bottom_state();
    protocol = smp_data->protocol;
    block->rp = SEARCH_WAIT;
    answer_taken(self, word);
    return block;
}

// Dissolving the master's split points may move it to another block; the
// block it ends on is the one that stops.
void stop_processors(SEARCH_BLOCK** block) {
    for (int i = 1; i < process_count; i++) smp_message(i, MESSAGE_STOP, int32_t(smp_data->search_serial));
    smp_data->stop = 1;
    while (*board.split_point != nullptr) {
        SPLIT_POINT* sp = *board.split_point;
        // Closed, so that no idle processor joins while the others leave.
        lock(&sp->lock);
        sp->closed = 1;
        unlock(&sp->lock);
        int spins = 0;
        while (__atomic_load_n(&sp->count, __ATOMIC_ACQUIRE) > 1 && !pool_lost) spin_wait_yield(spins);
        if (pool_lost) {
            // Nobody else is left: the split points are only forgotten, the
            // pool they belong to is given up.
            board.split_point = board.split_point_stack;
            board.split_ply = board.split_ply_stack;
            break;
        }
        *block = unsplit(*block, sp->serial);
    }
    (*block)->rp = SEARCH_STOP;
}

// ---- shared root moves ----

namespace {

// Nodes this processor had searched when it entered its root job.
uint64_t task_start_nodes = 0;

uint64_t own_nodes() { return smp_block[board.id].node_count + smp_block[board.id].qnode_count; }

// The open list's serial: the one it was opened with until the next opens.
uint32_t list_serial = 0;

bool task_of_list(ROOT_TASK task) {
    return task.index >= 0 && task.serial == __atomic_load_n(&smp_data->root.cursor, __ATOMIC_ACQUIRE) >> 32;
}

// One finished move of the list, if the list is still the one `serial`
// names: the count word holds the serial beside the number left.
void count_finished(uint32_t serial) {
    volatile uint64_t* word = &smp_data->root.remaining;
    uint64_t w = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    do {
        if (uint32_t(w >> 32) != serial || uint32_t(w) == 0) return;
    } while (!__atomic_compare_exchange_n(word, &w, w - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
}

// The best exact score rises to `v` unless it is higher already.
void raise_root_alpha(int32_t v) {
    int32_t a = __atomic_load_n(&smp_data->root.alpha, __ATOMIC_ACQUIRE);
    while (v > a && !__atomic_compare_exchange_n(&smp_data->root.alpha, &a, v, false, __ATOMIC_ACQ_REL,
                                                 __ATOMIC_ACQUIRE)) {}
}

}  // namespace

int32_t bottom_state() {
    if (root_task.index >= 0) return SEARCH_ROOT_DONE;
    return board.id == 0 ? SEARCH_RETURN : SEARCH_CHILD_RETURN;
}

void enter_root_task(ROOT_TASK task) {
    if (task.serial == root_task.serial && task.index == root_task.index) return;
    leave_root_task();
    root_task = task;
    task_start_nodes = own_nodes();
    board.search_stack[0].rp = bottom_state();
}

void leave_root_task() {
    if (root_task.serial == 0) return;
    if (task_of_list(root_task))
        __atomic_add_fetch(&smp_data->root.results[root_task.index].nodes, own_nodes() - task_start_nodes,
                           __ATOMIC_RELAXED);
    root_task = {0, -1};
    board.search_stack[0].rp = bottom_state();
}

void start_root_job() {
    lock(&smp_data->smp_lock);
    uint32_t serial = smp_data->root_serials + 1;
    if (serial == 0) serial = 1;
    smp_data->root_serials = serial;
    smp_data->root_job = serial;
    smp_data->result_ready = 0;
    unlock(&smp_data->smp_lock);
    enter_root_task({serial, -1});
}

void end_root_job() {
    lock(&smp_data->smp_lock);
    smp_data->root_job = 0;
    smp_data->result_ready = 0;
    unlock(&smp_data->smp_lock);
    leave_root_task();
}

uint32_t root_share(const MOVE* moves, int count, int32_t depth, int32_t alpha) {
    ROOT_SHARE& share = smp_data->root;
    lock(&smp_data->smp_lock);
    uint32_t serial = smp_data->root_serials + 1;
    if (serial == 0) serial = 1;
    smp_data->root_serials = serial;
    unlock(&smp_data->smp_lock);
    for (int i = 0; i < count; i++) {
        share.moves[i] = moves[i];
        share.results[i].nodes = 0;
    }
    share.depth = depth;
    share.alpha = alpha;
    list_serial = serial;
    __atomic_store_n(&share.remaining, uint64_t(serial) << 32 | uint32_t(count),
                     __ATOMIC_RELEASE);
    __atomic_store_n(&share.cursor, uint64_t(serial) << 32 | uint64_t(count) << 16, __ATOMIC_RELEASE);
    return serial;
}

bool root_moves_done() {
    const uint64_t w = __atomic_load_n(&smp_data->root.remaining, __ATOMIC_ACQUIRE);
    return w == uint64_t(list_serial) << 32;
}

// The master enters the machine idle, takes and helps with the shared moves
// as any child does, and leaves when every one is finished, or at a stop.
void root_wait_for_moves() {
    SEARCH_BLOCK* b = &board.search_stack[1];
    b->rp = SEARCH_WAIT;
    b->ply = 0;
    smp_block[0].idle = 1;
    smp_block[0].idle_start = get_time();
    root_wait = 1;
    search(b);
    root_wait = 0;
    // A stop may have left the master in the tree of a move.
    leave_root_task();
    end_idle();
}

// Nothing more is handed out; the results already in stay readable.
void root_close() { __atomic_store_n(&smp_data->root.cursor, 0, __ATOMIC_RELEASE); }

SEARCH_BLOCK* root_move_done(SEARCH_BLOCK* block) {
    ASSERT(board.split_point == board.split_point_stack);
    ASSERT(root_task.index >= 0);
    ROOT_SHARE& share = smp_data->root;
    ROOT_RESULT& result = share.results[root_task.index];
    const int32_t v = -(block + 1)->return_value;
    // A list closed by a stop takes no more values; a stopping search
    // searches nothing again.
    const bool open = task_of_list(root_task);
    if (open && !smp_data->stop && !result.full && v > result.alpha) {
        // It beats the score it was searched against. Against the best
        // known now: beaten again, it is searched with the full window for
        // its value and line; else with a null window on that best.
        const int32_t best = std::max(result.alpha, __atomic_load_n(&share.alpha, __ATOMIC_ACQUIRE));
        result.alpha = best;
        result.full = v > best;
        if (result.full)
            search_call(block, 0, share.depth - PLY, 1, -MATE, VALUE(-best), board.move_stack, NODE_PV,
                        SEARCH_ROOT_DONE);
        else
            search_call(block, 0, share.depth - PLY, 1, VALUE(-best - 1), VALUE(-best), board.move_stack, NODE_PV,
                        SEARCH_ROOT_DONE);
        return block + 1;
    }
    const uint32_t serial = root_task.serial;
    if (open) {
        result.value = v;
        result.exact = result.full && v > result.alpha;
        if (result.exact) {
            copy_pv(result.pv, board.pv[1]);
            raise_root_alpha(v);
        }
    }
    leave_root_task();
    if (open) {
        __atomic_store_n(&result.serial, serial, __ATOMIC_RELEASE);
        count_finished(serial);
    }
    while (board.game_entry > root_entry) unmake_move();
    block++;
    block->rp = SEARCH_WAIT;
    smp_block[board.id].idle_start = get_time();
    return block;
}
