// The hash tables: the transposition and quiescence tables of HASH_ENTRY
// buckets with their probe, store and replacement, and the allocation of all
// four tables the engine keeps (the pawn and evaluation caches included).
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

HASH_ENTRY* hash_table = nullptr;
HASH_ENTRY* qsearch_hash_table = nullptr;
PAWN_ENTRY* pawn_hash_table = nullptr;
EVAL_ENTRY* eval_hash_table = nullptr;
uint64_t hash_size = 32768;
uint32_t qsearch_hash_size = 16384;
uint32_t pawn_hash_size = 16384;
uint32_t eval_hash_size = 43690;
int32_t search_age = 0;
uint64_t hash_probes = 0, hash_hits = 0, hash_cutoffs = 0, hash_entries_full = 0;
uint64_t qsearch_hash_probes = 0, qsearch_hash_hits = 0;
uint64_t pawn_hash_probes = 0, pawn_hash_hits = 0;
uint64_t eval_hash_probes = 0, eval_hash_hits = 0;

// Stand-ins used only when a private table could not be allocated at
// start-up: one slot each, so a probe always has somewhere to look.
alignas(64) static HASH_ENTRY qsearch_hash_fallback[2];
alignas(64) static PAWN_ENTRY pawn_hash_fallback[1];
static EVAL_ENTRY eval_hash_fallback[1];

// The value field holds the value plus this offset, 1..65534.
constexpr int32_t VALUE_OFFSET = MATE;
// What hash_clear leaves in a slot: a value field for a value of 0, all else
// 0. Such a slot counts as empty.
constexpr uint64_t CLEARED_DATA = uint64_t(VALUE_OFFSET) << 20;

// The depth field is 9 bits read back signed: quiescence blocks store depths
// below 0 (down to about -125 at the deepest ply), and such an entry must stay
// shallower than every node that still searches checks and evasions.
constexpr int32_t MIN_ENTRY_DEPTH = -256, MAX_ENTRY_DEPTH = 255;
static inline int32_t entry_depth(uint64_t data) { return (int32_t(data & 511) ^ 256) - 256; }
// A depth beyond the field (only the deepest full-width iterations reach
// 256) is stored as the nearest one it holds: a deeper node then finds it too
// shallow instead of finding a wrapped, tiny depth.
static inline uint64_t depth_field(int32_t depth) {
    if (depth < MIN_ENTRY_DEPTH) depth = MIN_ENTRY_DEPTH;
    if (depth > MAX_ENTRY_DEPTH) depth = MAX_ENTRY_DEPTH;
    return uint64_t(depth) & 511;
}
static inline int32_t entry_age(uint64_t data) { return int32_t((data >> 9) & 255); }
static inline int32_t entry_type(uint64_t data) { return int32_t((data >> 17) & 3); }
static inline int32_t entry_threat(uint64_t data) { return int32_t((data >> 19) & 1); }
static inline int32_t entry_value(uint64_t data) { return int32_t((data >> 20) & 65535) - VALUE_OFFSET; }
static inline MOVE entry_move(uint64_t data) { return bare_move(MOVE(data >> 36)); }

KEY_INDEX hash_index, qsearch_hash_index, pawn_hash_index, eval_hash_index;

static inline HASH_ENTRY* bucket_of(int qsearch) {
    if (qsearch) return qsearch_hash_table + 2 * key_index(qsearch_hash_index, board.hashkey, qsearch_hash_size);
    return hash_table + 2 * key_index(hash_index, board.hashkey, hash_size);
}

int32_t age_difference(int32_t age) {
    if (age > search_age) age -= 256;
    return search_age - age;
}

int32_t hash_probe(SEARCH_BLOCK* block, int qsearch) {
    HASH_ENTRY* bucket = bucket_of(qsearch);
    if (qsearch) qsearch_hash_probes++;
    else hash_probes++;

    // Each data word is read once: another process may be storing into the slot.
    uint64_t data = 0;
    int found = 0;
    for (int i = 0; i < 2 && !found; i++) {
        data = bucket[i].data;
        found = (bucket[i].check ^ data) == board.hashkey;
    }
    if (!found) return 0;

    if (qsearch) qsearch_hash_hits++;
    else hash_hits++;
    block->hash_move = entry_move(data);
    if (entry_depth(data) < block->depth) return 0;

    int32_t v = entry_value(data);
    if (v > MATE_BOUND) v -= block->ply;
    else if (v <= -MATE_BOUND - 1) v += block->ply;

    int cutoff = 0;
    switch (entry_type(data)) {
    case HASH_EXACT:
        block->alpha = VALUE(v);
        cutoff = 1;
        break;
    case HASH_UPPER:
        if (block->beta > v) block->beta = VALUE(v + 1);
        cutoff = block->alpha >= block->beta;
        break;
    case HASH_LOWER:
        if (block->alpha < v) block->alpha = VALUE(v);
        cutoff = block->alpha >= block->beta;
        break;
    default:
        break;
    }
    if (!cutoff) return 0;
    if (!qsearch) hash_cutoffs++;
    return 1;
}

void hash_store(SEARCH_BLOCK* block, MOVE move, VALUE value, int32_t type, int qsearch) {
    int32_t v = value;
    if (v > MATE_BOUND) v += block->ply;
    else if (v <= -MATE_BOUND - 1) v -= block->ply;

    HASH_ENTRY* bucket = bucket_of(qsearch);
    HASH_ENTRY* slot = nullptr;
    for (int i = 0; i < 2; i++) {
        if ((bucket[i].check ^ bucket[i].data) == board.hashkey) {
            if (entry_depth(bucket[i].data) > block->depth) return;
            slot = &bucket[i];
            break;
        }
    }
    if (slot == nullptr) {
        // An older entry gives way more readily: 8 depth units per search.
        int32_t worth0 = entry_depth(bucket[0].data) - 8 * age_difference(entry_age(bucket[0].data));
        int32_t worth1 = entry_depth(bucket[1].data) - 8 * age_difference(entry_age(bucket[1].data));
        slot = worth1 < worth0 ? &bucket[1] : &bucket[0];
    }
    const uint64_t old = slot->data;
    if (entry_type(old) == HASH_EXACT && type != HASH_EXACT && age_difference(entry_age(old)) <= 0) return;
    // Every processor counts its own fills; the report sums them.
    if (!qsearch && ((slot->check == 0 && old == 0) || (slot->check == 0 && old == CLEARED_DATA)))
        smp_block[board.id].hash_fills++;
    if (move == 0) move = entry_move(old);

    const uint64_t data = depth_field(block->depth) | uint64_t(search_age & 255) << 9 |
                          uint64_t(type & 3) << 17 | uint64_t(block->threat & 1) << 19 |
                          uint64_t((v + VALUE_OFFSET) & 65535) << 20 | uint64_t(bare_move(move)) << 36;
    slot->data = data;
    slot->check = board.hashkey ^ data;
}

static void clear_entries(HASH_ENTRY* table, uint64_t count) {
    for (uint64_t i = 0; i < count; i++) {
        table[i].check = 0;
        table[i].data = CLEARED_DATA;
    }
}

void hash_clear() {
    clear_entries(hash_table, 2 * hash_size);
    clear_entries(qsearch_hash_table, 2 * uint64_t(qsearch_hash_size));
    for (int i = 0; i < process_count; i++) smp_block[i].hash_fills = 0;
    hash_entries_full = 0;
    history_counter = 1;
    for (auto& side : history_table)
        for (auto& h : side) h = 0;
    for (auto& k : killer_move) k[0] = k[1] = 0;
    for (auto& side : counter_move)
        for (auto& m : side) m = 0;
}

void hash_print() {
    HASH_ENTRY* bucket = bucket_of(0);
    hash_probes++;
    for (int i = 0; i < 2; i++) {
        const uint64_t data = bucket[i].data;
        if ((bucket[i].check ^ data) != board.hashkey) continue;
        print("Hash hit: move=%M depth=%i age=%i type=%i threat=%i value=%V\n", entry_move(data),
              entry_depth(data), entry_age(data), entry_type(data), entry_threat(data),
              int32_t(VALUE(entry_value(data))));
        return;
    }
    print("Hash miss.\n");
}

MOVE hash_move_for_position() {
    if (hash_table == nullptr) return 0;
    const HASH_ENTRY* bucket = bucket_of(0);
    for (int i = 0; i < 2; i++) {
        const uint64_t data = bucket[i].data;
        if ((bucket[i].check ^ data) == board.hashkey) return entry_move(data);
    }
    return 0;
}

int hash_alloc(uint64_t buckets) {
    if (buckets == 0) buckets = 1;
    if (buckets > SIZE_MAX / (2 * sizeof(HASH_ENTRY))) {
        print("Hash table of %L buckets is too large.\n", buckets);
        return 0;
    }
    size_t bytes = size_t(buckets) * 2 * sizeof(HASH_ENTRY);
    // Without a table at start-up the engine cannot run; a resize typed later
    // that cannot be mapped leaves the table in use as it was. The new mapping
    // is made before the old one goes, so a table always exists.
    HASH_ENTRY* table = static_cast<HASH_ENTRY*>(
        hash_table == nullptr ? shared_alloc(bytes) : shared_try_alloc(bytes));
    if (table == nullptr) {
        print("Cannot allocate the transposition hash table; keeping the old one.\n");
        return 0;
    }
    if (hash_table != nullptr) shared_free(hash_table, size_t(hash_size) * 2 * sizeof(HASH_ENTRY));
    hash_table = table;
    hash_size = buckets;
    return 1;
}

// Private tables are zero-filled anonymous mappings: page-aligned, so no
// entry straddles two cache lines more than its size requires, and zeroed by
// the system page by page as the search first touches them, so start-up
// writes nothing. When the mapping fails the old table stays in use (at
// start-up, the one-slot stand-in), so none is ever missing.
struct PRIVATE_TABLE {
    void* table;
    size_t bytes;   // 0 while the table is the stand-in
};
static PRIVATE_TABLE qsearch_private, pawn_private, eval_private;

static void* private_alloc(PRIVATE_TABLE& current, void* fallback, uint64_t count, size_t size, const char* name) {
    void* table = MAP_FAILED;
    size_t bytes = 0;
    if (count <= SIZE_MAX / size) {
        bytes = size_t(count) * size;
        table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (table == MAP_FAILED) {
        print("Cannot allocate the %s hash table; keeping the old one.\n", name);
        return current.table != nullptr ? current.table : fallback;
    }
    if (current.bytes != 0) munmap(current.table, current.bytes);
    current.table = table;
    current.bytes = bytes;
    return table;
}

int qsearch_hash_alloc(uint32_t buckets) {
    if (buckets == 0) buckets = 1;
    auto* table = static_cast<HASH_ENTRY*>(private_alloc(qsearch_private, qsearch_hash_fallback,
                                                         2 * uint64_t(buckets), sizeof(HASH_ENTRY), "quiescence"));
    if (table == qsearch_hash_table) return 0;
    qsearch_hash_table = table;
    qsearch_hash_size = table == qsearch_hash_fallback ? 1 : buckets;
    return table != qsearch_hash_fallback;
}

int pawn_hash_alloc(uint32_t entries) {
    if (entries == 0) entries = 1;
    auto* table = static_cast<PAWN_ENTRY*>(
        private_alloc(pawn_private, pawn_hash_fallback, entries, sizeof(PAWN_ENTRY), "pawn"));
    if (table == pawn_hash_table) return 0;
    pawn_hash_table = table;
    pawn_hash_size = table == pawn_hash_fallback ? 1 : entries;
    return table != pawn_hash_fallback;
}

int eval_hash_alloc(uint32_t entries) {
    if (entries == 0) entries = 1;
    auto* table = static_cast<EVAL_ENTRY*>(
        private_alloc(eval_private, eval_hash_fallback, entries, sizeof(EVAL_ENTRY), "evaluation"));
    if (table == eval_hash_table) return 0;
    eval_hash_table = table;
    eval_hash_size = table == eval_hash_fallback ? 1 : entries;
    return table != eval_hash_fallback;
}

const char table_name_str[TABLE_COUNT][8] = {"trans", "qsearch", "eval", "pawn"};

namespace {
struct TABLE_SIZING {
    uint64_t entry_size;   // bytes an entry (a bucket of two in the hash tables) takes
    int (*alloc)(uint64_t entries);
};
const TABLE_SIZING table_sizing[TABLE_COUNT] = {
    {2 * sizeof(HASH_ENTRY), hash_alloc},
    {2 * sizeof(HASH_ENTRY), [](uint64_t n) { return qsearch_hash_alloc(uint32_t(n)); }},
    {sizeof(EVAL_ENTRY), [](uint64_t n) { return eval_hash_alloc(uint32_t(n)); }},
    {sizeof(PAWN_ENTRY), [](uint64_t n) { return pawn_hash_alloc(uint32_t(n)); }},
};
}  // namespace

// A size asked for while a search runs waits for its end: the children keep
// the tables they were forked with until the pool is made anew, so the
// master changing alone would leave them on another table.
static uint64_t pending_entries[TABLE_COUNT];

int hash_resize(int table, uint64_t bytes) {
    if (bytes > HASH_BYTES_LIMIT) return RESIZE_TOO_LARGE;
    const TABLE_SIZING& sizing = table_sizing[table];
    const uint64_t entries = bytes / sizing.entry_size;
    if (entries < 1) return RESIZE_TOO_SMALL;
    if (entries > UINT32_MAX) return RESIZE_TOO_LARGE;
    if (search_running) {
        pending_entries[table] = entries;
        return RESIZE_DONE;
    }
    if (!sizing.alloc(entries)) return RESIZE_FAILED;
    smp_pool_changed();
    return RESIZE_DONE;
}

void apply_pending_resizes() {
    for (int t = 0; t < TABLE_COUNT; t++) {
        if (pending_entries[t] == 0) continue;
        if (table_sizing[t].alloc(pending_entries[t])) smp_pool_changed();
        pending_entries[t] = 0;
    }
}
