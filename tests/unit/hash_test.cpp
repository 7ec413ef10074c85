// The transposition and quiescence tables: mate-score adjustment, bounds,
// replacement, clearing, ages, the inspection text and table allocation.
#include <gtest/gtest.h>
#include <string>

#include "board/board.h"
#include "board_helpers.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "test_engine.h"

namespace {

// Fixture that drives hash_store and hash_probe through hand-made search blocks and checks what
// lands in a bucket by decoding the packed entry itself. The last argument of both calls picks the
// table: 0 for transposition, 1 for quiescence. Tests fake other positions by writing
// board.hashkey while the pieces stay put.
class Hash : public ::testing::Test {
protected:
    // The tables are globals that outlive a test, so they are emptied here. key_a is read only
    // after initialize_board has set the position it belongs to.
    void SetUp() override {
        start_engine();
        hash_clear();
        initialize_board(nullptr);
        key_a = board.hashkey;
    }
    // Tests change search_age and board.hashkey directly; both are put back so that the next test
    // does not inherit an aged search or a faked key.
    void TearDown() override {
        search_age = 0;
        initialize_board(nullptr);
    }
    // The default window is wide open. Fields not set here are zero, so a probe that finds nothing
    // leaves hash_move at 0.
    SEARCH_BLOCK block_at(int32_t depth, int32_t ply, VALUE alpha = -32767, VALUE beta = 32767) {
        SEARCH_BLOCK b{};
        b.depth = depth;
        b.ply = ply;
        b.alpha = alpha;
        b.beta = beta;
        return b;
    }
    // The slot holding the current position, or null.
    const HASH_ENTRY* slot_of_position() {
        // hash_size counts buckets of two entries, hence the factor 2. An entry stores its key
        // XORed with its data, so XORing the two fields gives the key back, and a mismatch means
        // the slot belongs to another position.
        const HASH_ENTRY* bucket = hash_table + 2 * (board.hashkey % hash_size);
        for (int i = 0; i < 2; i++)
            if ((bucket[i].check ^ bucket[i].data) == board.hashkey) return &bucket[i];
        return nullptr;
    }
    // Scores are kept with 32767 added so that the 16-bit field is not negative: a score of 50 is
    // held as 32817.
    static int32_t raw_value(const HASH_ENTRY* e) { return int32_t((e->data >> 20) & 65535) - 32767; }
    static int32_t raw_type(const HASH_ENTRY* e) { return int32_t((e->data >> 17) & 3); }
    // Gives the nine bits without restoring a sign, so it suits only entries of depth 0 or more.
    // The tests for negative depths go through hash_probe or hash_print instead.
    static int32_t raw_depth(const HASH_ENTRY* e) { return int32_t(e->data & 511); }
    static MOVE raw_move(const HASH_ENTRY* e) { return MOVE((e->data >> 36) & 0x7fff); }
    uint64_t key_a = 0;
};

TEST_F(Hash, MateScoresAreStoredRelativeToTheNode) {
    SEARCH_BLOCK store = block_at(8, 3);
    // The ply is added when storing and taken off when probing: MATE - 5 at ply 3 becomes MATE - 2
    // in the table, and a probe at ply 7 gets MATE - 9. The distance to mate thus stays right when
    // the position is reached at another ply.
    hash_store(&store, 0, MATE - 5, HASH_EXACT, 0);
    const HASH_ENTRY* e = slot_of_position();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(raw_value(e), MATE - 2);
    SEARCH_BLOCK probe = block_at(8, 7);
    EXPECT_EQ(hash_probe(&probe, 0), 1);
    EXPECT_EQ(probe.alpha, MATE - 9);

    // Being mated: -MATE + 5 at ply 3 is stored as -MATE + 2.
    hash_clear();
    hash_store(&store, 0, VALUE(-MATE + 5), HASH_EXACT, 0);
    EXPECT_EQ(raw_value(slot_of_position()), -MATE + 2);
}

TEST_F(Hash, UpperBoundNarrowsBeta) {
    SEARCH_BLOCK store = block_at(8, 1);
    // An upper bound of 50 says the score is at most 50, so beta can drop to 51. The window
    // -100..51 is still open and the probe returns 0; with alpha already at 51 nothing is left to
    // search and it returns 1.
    hash_store(&store, 0, 50, HASH_UPPER, 0);
    SEARCH_BLOCK probe = block_at(8, 1, -100, 200);
    EXPECT_EQ(hash_probe(&probe, 0), 0);
    EXPECT_EQ(probe.beta, 51);
    EXPECT_EQ(probe.alpha, -100);
    SEARCH_BLOCK high = block_at(8, 1, 51, 200);
    EXPECT_EQ(hash_probe(&high, 0), 1);
    // An entry too shallow for the node gives its move and nothing else.
    SEARCH_BLOCK deep = block_at(12, 1, 51, 200);
    EXPECT_EQ(hash_probe(&deep, 0), 0);
    EXPECT_EQ(deep.beta, 200);
}

TEST_F(Hash, LowerBoundRaisesAlphaAndGivesTheMove) {
    SEARCH_BLOCK store = block_at(8, 1);
    // The bits above the low 15 are extra data on the move. The table keeps only 15 bits, so the
    // probe must return the bare e2e4.
    hash_store(&store, coord("e2e4") | (6001u << 15), 30, HASH_LOWER, 0);
    SEARCH_BLOCK probe = block_at(4, 1, -10, 100);
    EXPECT_EQ(hash_probe(&probe, 0), 0);
    EXPECT_EQ(probe.alpha, 30);
    EXPECT_EQ(probe.hash_move, coord("e2e4"));
    // The bound of 30 reaches beta 20, so this window is cut, while -10..100 above is only
    // narrowed to 30..100.
    SEARCH_BLOCK cut = block_at(4, 1, -10, 20);
    EXPECT_EQ(hash_probe(&cut, 0), 1);
}

TEST_F(Hash, StoreWithoutMoveKeepsTheSlotsMove) {
    // Three positions in one bucket: a shallow one, a deep one, then a store
    // without a move that replaces the shallow one.
    SEARCH_BLOCK shallow = block_at(2, 1), deep = block_at(20, 1), other = block_at(6, 1);
    hash_store(&shallow, coord("g1f3"), 10, HASH_LOWER, 0);
    // Adding hash_size leaves the remainder, and so the bucket, unchanged while making a different
    // key. This holds as long as the sum does not wrap past 2^64, or when the size is a power of
    // two.
    board.hashkey = key_a + hash_size;
    hash_store(&deep, coord("d2d4"), 10, HASH_LOWER, 0);
    board.hashkey = key_a + 2 * hash_size;
    // Move 0 means no move. The new entry takes over g1f3 from the slot it replaces, although that
    // move was stored for another position.
    hash_store(&other, 0, 10, HASH_UPPER, 0);
    const HASH_ENTRY* e = slot_of_position();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(raw_move(e), coord("g1f3"));
    board.hashkey = key_a;
    EXPECT_EQ(slot_of_position(), nullptr) << "the shallow entry was replaced";
    board.hashkey = key_a + hash_size;
    EXPECT_NE(slot_of_position(), nullptr) << "the deep entry stays";
}

TEST_F(Hash, ExactEntryOfThisSearchIsProtected) {
    SEARCH_BLOCK exact = block_at(4, 1), lower = block_at(6, 1);
    hash_store(&exact, coord("e2e4"), 25, HASH_EXACT, 0);
    // Same position and same search: the exact score of depth 4 outlasts a mere bound of depth 6.
    // Once search_age moves on, the identical store goes through.
    hash_store(&lower, coord("d2d4"), 60, HASH_LOWER, 0);
    EXPECT_EQ(raw_type(slot_of_position()), HASH_EXACT);
    EXPECT_EQ(raw_depth(slot_of_position()), 4);
    search_age = 1;
    hash_store(&lower, coord("d2d4"), 60, HASH_LOWER, 0);
    EXPECT_EQ(raw_type(slot_of_position()), HASH_LOWER);
    EXPECT_EQ(raw_move(slot_of_position()), coord("d2d4"));
}

// Quiescence blocks store depths below 0. Such an entry must read back as
// the depth it was stored at: it cannot cut a node of greater depth (one that
// still searches checks and evasions), nor keep a deeper store of the same
// position out.
TEST_F(Hash, QuiescenceEntryOfNegativeDepthDoesNotCutADeeperNode) {
    SEARCH_BLOCK shallow = block_at(-1, 6, -50, 50);
    hash_store(&shallow, coord("e2e4"), 10, HASH_EXACT, 1);
    // The entry cuts when its depth is at least the node's: -1 serves nodes of depth -3 and -1,
    // but not 0 and up. Read without its sign, -1 in nine bits would be 511 and would cut them
    // all.
    struct { int32_t depth; int32_t cutoff; } probes[] = {{-3, 1}, {-1, 1}, {0, 0}, {1, 0}, {2, 0}};
    for (const auto& p : probes) {
        SEARCH_BLOCK probe = block_at(p.depth, 6, -50, 50);
        EXPECT_EQ(hash_probe(&probe, 1), p.cutoff) << "depth " << p.depth;
        // The move is handed over whether or not the entry is deep enough, because it still helps
        // to order moves.
        EXPECT_EQ(probe.hash_move, coord("e2e4")) << "depth " << p.depth;
        if (!p.cutoff) {
            EXPECT_EQ(probe.alpha, -50) << "depth " << p.depth;
            EXPECT_EQ(probe.beta, 50) << "depth " << p.depth;
        }
    }
    SEARCH_BLOCK deeper = block_at(2, 6, -50, 50);
    hash_store(&deeper, coord("d2d4"), 30, HASH_EXACT, 1);
    SEARCH_BLOCK probe = block_at(2, 6, -50, 50);
    EXPECT_EQ(hash_probe(&probe, 1), 1) << "the deeper store replaced the entry";
    EXPECT_EQ(probe.alpha, 30);
    EXPECT_EQ(probe.hash_move, coord("d2d4"));
}

// The field holds -256..255; a depth beyond is kept at the nearest end, so
// the entry stays too shallow for deeper nodes instead of wrapping.
TEST_F(Hash, DepthsBeyondTheFieldAreClampedNotWrapped) {
    // Keeping just the low nine bits would turn -300 into 212, a shallow entry that looks deep,
    // and 300 into -212.
    struct { int32_t stored; int32_t read; } cases[] = {{-125, -125}, {-256, -256}, {-300, -256},
                                                       {255, 255}, {300, 255}, {512, 255}};
    for (const auto& c : cases) {
        hash_clear();
        SEARCH_BLOCK store = block_at(c.stored, 1, -50, 50);
        hash_store(&store, coord("e2e4"), 10, HASH_EXACT, 0);
        testing::internal::CaptureStdout();
        hash_print();
        const std::string out = testing::internal::GetCapturedStdout();
        // The text on both sides of the number pins it exactly, so 255 cannot match as part of
        // -255.
        EXPECT_NE(out.find(" depth=" + std::to_string(c.read) + " age="), std::string::npos)
            << "stored " << c.stored << ": " << out;
    }
    // The entry left by the last pass was stored at 512 and kept at 255.
    SEARCH_BLOCK probe = block_at(300, 1, -50, 50);
    EXPECT_EQ(hash_probe(&probe, 0), 0) << "an entry kept at 255 is too shallow for depth 300";
}

TEST_F(Hash, DeeperEntryIsNeverOverwrittenByAShallowerStore) {
    SEARCH_BLOCK deep = block_at(10, 1), shallow = block_at(5, 1);
    hash_store(&deep, coord("e2e4"), 25, HASH_LOWER, 0);
    // Depth decides here even against a better kind of score: the exact result of depth 5 does not
    // displace the bound of depth 10 for the same position in the same search.
    hash_store(&shallow, coord("d2d4"), 90, HASH_EXACT, 0);
    EXPECT_EQ(raw_depth(slot_of_position()), 10);
    EXPECT_EQ(raw_value(slot_of_position()), 25);
}

TEST_F(Hash, OlderEntriesGiveWayFirst) {
    SEARCH_BLOCK old_deep = block_at(12, 1), fresh = block_at(6, 1), incoming = block_at(3, 1);
    hash_store(&old_deep, 0, 0, HASH_LOWER, 0);  // worth 12 - 8 * 2 = -4 two searches later
    search_age = 2;
    board.hashkey = key_a + hash_size;
    hash_store(&fresh, 0, 0, HASH_LOWER, 0);
    board.hashkey = key_a + 2 * hash_size;
    // The bucket is full, so the less valuable entry goes: the old one at -4 loses to the fresh
    // one at 6, despite being twice as deep.
    hash_store(&incoming, 0, 0, HASH_LOWER, 0);
    board.hashkey = key_a;
    EXPECT_EQ(slot_of_position(), nullptr);
    board.hashkey = key_a + hash_size;
    EXPECT_NE(slot_of_position(), nullptr);
}

// A search's difference in age weighs eight depth units against an entry:
// a deeper entry from the last search gives way before a shallower one of
// this search, in either slot of the bucket.
TEST_F(Hash, AgeWeighsEightDepthUnitsPerSearch) {
    for (int old_slot = 0; old_slot < 2; old_slot++) {
        hash_clear();
        // The first pass leaves search_age at 1. The deep entry has to be stored at age 0 in both
        // passes to be one search old later.
        search_age = 0;
        const uint64_t filler = key_a + 3 * hash_size, older = key_a, fresh = key_a + hash_size,
                       incoming = key_a + 2 * hash_size;
        SEARCH_BLOCK shallow = block_at(1, 1), deep = block_at(14, 1), newer = block_at(10, 1),
                     last = block_at(3, 1);
        if (old_slot == 1) {
            board.hashkey = filler;   // takes slot 0, so the deep entry goes to slot 1
            hash_store(&shallow, 0, 0, HASH_LOWER, 0);
        }
        board.hashkey = older;
        hash_store(&deep, 0, 0, HASH_LOWER, 0);       // worth 14 - 8 = 6 a search later
        search_age = 1;
        board.hashkey = fresh;
        // In the second pass the filler is worth 1 - 8 = -7 against 6 for the deep entry, so this
        // store takes slot 0 from the filler and the deep entry stays in slot 1.
        hash_store(&newer, 0, 0, HASH_LOWER, 0);      // worth 10
        board.hashkey = incoming;
        // By depth alone the entry of 10 would go before the one of 14; with age counted it is 10
        // against 6, and the older one goes.
        hash_store(&last, 0, 0, HASH_LOWER, 0);
        EXPECT_NE(slot_of_position(), nullptr) << "old entry in slot " << old_slot;
        board.hashkey = older;
        EXPECT_EQ(slot_of_position(), nullptr) << "the older, deeper entry gives way; slot " << old_slot;
        board.hashkey = fresh;
        EXPECT_NE(slot_of_position(), nullptr) << "old entry in slot " << old_slot;
    }
}

TEST_F(Hash, AgeDifferenceWrapsAround) {
    search_age = 2;
    // Ages count modulo 256: from 255 to 2 is three steps, 2 - 255 + 256 = 3. A plain subtraction
    // would give -253.
    EXPECT_EQ(age_difference(255), 3);
    EXPECT_EQ(age_difference(2), 0);
    EXPECT_EQ(age_difference(0), 2);
}

TEST_F(Hash, ClearEmptiesTablesAndCountsFillingAgain) {
    SEARCH_BLOCK b = block_at(4, 1);
    hash_store(&b, coord("e2e4"), 5, HASH_EXACT, 0);
    hash_store(&b, coord("e2e4"), 5, HASH_EXACT, 1);
    killer_move[3][0] = coord("g1f3");
    history_table[WHITE][12] = 99;
    history_counter = 500;
    hash_clear();
    // sum_stats is called before each reading of hash_entries_full in this test.
    sum_stats();
    EXPECT_EQ(hash_entries_full, 0u);
    SEARCH_BLOCK probe = block_at(1, 1);
    EXPECT_EQ(hash_probe(&probe, 0), 0);
    EXPECT_EQ(hash_probe(&probe, 1), 0);
    EXPECT_EQ(probe.hash_move, 0u);
    EXPECT_EQ(killer_move[3][0], 0u);
    EXPECT_EQ(history_table[WHITE][12], 0u);
    EXPECT_EQ(history_counter, 1u);
    hash_store(&b, 0, 5, HASH_EXACT, 0);
    sum_stats();
    EXPECT_EQ(hash_entries_full, 1u);
    hash_store(&b, 0, 5, HASH_EXACT, 0);
    sum_stats();
    EXPECT_EQ(hash_entries_full, 1u) << "a slot in use is not counted again";
}

TEST_F(Hash, QuiescenceTableIsSeparate) {
    SEARCH_BLOCK b = block_at(2, 1, -50, 50);
    hash_store(&b, 0, 10, HASH_EXACT, 1);
    // Taken before both probes: the first one misses and the second one cuts in the quiescence
    // table, so the counter must not move at all.
    const uint64_t cutoffs = hash_cutoffs;
    EXPECT_EQ(hash_probe(&b, 0), 0);
    EXPECT_EQ(hash_probe(&b, 1), 1);
    EXPECT_EQ(b.alpha, 10);
    EXPECT_EQ(hash_cutoffs, cutoffs) << "quiescence cutoffs are not counted";
}

TEST_F(Hash, PrintShowsMissOrTheEntry) {
    testing::internal::CaptureStdout();
    hash_print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hash miss.\n");
    SEARCH_BLOCK b = block_at(8, 3);
    b.threat = 1;
    hash_store(&b, coord("e2e4"), 35, HASH_LOWER, 0);
    const int32_t saved_notation = notation;
    // Notation 0 prints moves as coordinates, which the expected text relies on. The setting is
    // global, so it is put back before the check.
    notation = 0;
    testing::internal::CaptureStdout();
    hash_print();
    notation = saved_notation;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Hash hit: move=e2e4 depth=8 age=0 type=1 threat=1 value=+0.35\n");
    EXPECT_EQ(hash_move_for_position(), coord("e2e4"));
}

TEST_F(Hash, PrivateTablesCanBeResized) {
    qsearch_hash_alloc(0);
    EXPECT_EQ(qsearch_hash_size, 1u) << "a size of 0 would make every probe divide by zero";
    // With a single bucket each key falls into it, and store and probe must still work.
    SEARCH_BLOCK b = block_at(2, 1, -50, 50);
    hash_store(&b, 0, 10, HASH_EXACT, 1);
    EXPECT_EQ(hash_probe(&b, 1), 1);
    qsearch_hash_alloc(16384);
    pawn_hash_alloc(100);
    eval_hash_alloc(100);
    EXPECT_EQ(pawn_hash_size, 100u);
    EXPECT_EQ(eval_hash_size, 100u);
    // Index 99 is the last element of the new tables, so a zero there shows that clearing reaches
    // the end.
    EXPECT_EQ(pawn_hash_table[99].pawn_hashkey, 0u);
    EXPECT_EQ(eval_hash_table[99].hashkey, 0u);
    pawn_hash_alloc(16384);
    eval_hash_alloc(43690);
    hash_alloc(1000);
    EXPECT_EQ(hash_size, 1000u);
    hash_store(&b, coord("e2e4"), 10, HASH_EXACT, 0);
    EXPECT_EQ(hash_move_for_position(), coord("e2e4"));
    hash_alloc(32768);
    EXPECT_EQ(hash_move_for_position(), 0u) << "a resized table starts empty";
}

// The tables' slot for a key must be the key modulo the size, for every key:
// powers of two, the evaluation cache's default, sizes the hash command can
// give, and the extremes.
TEST(KeyIndex, EqualsTheRemainderForEveryKind) {
    const uint64_t sizes[] = {1, 2, 3, 5, 7, 100, 1000, 16384, 32768, 43690, 65535, 1000003,
                              (1ull << 31) - 1, (1ull << 32) + 15, (1ull << 40) + 1, (1ull << 63) + 3};
    const uint64_t edges[] = {0, 1, 43689, 43690, 43691, ~0ull, ~0ull - 1, 1ull << 63, (1ull << 63) - 1};
    // The fixed seed gives the same keys on each run, so a failure can be repeated.
    TestRandom random{7};
    for (uint64_t size : sizes) {
        KEY_INDEX index{};
        auto check = [&](uint64_t key) {
            // ASSERT_EQ returns from the lambda only, so after a failure the loops go on with the
            // remaining keys.
            ASSERT_EQ(key_index(index, key, size), key % size) << "size " << size << " key " << key;
        };
        for (uint64_t key : edges) {
            check(key);
            check(key / size * size);       // a multiple, and its neighbours
            // For a key below the size this is 0 - 1, which wraps to the largest 64-bit value and
            // is still a valid key to check.
            check(key / size * size - 1);
        }
        for (int i = 0; i < 20000; i++) {
            // Three draws fill separate bit ranges, 33 to 63, 2 to 32 and 0 to 1, so that keys
            // spread over all 64 bits.
            uint64_t key = uint64_t(random.next(1u << 31)) << 33 ^ uint64_t(random.next(1u << 31)) << 2 ^ random.next(4);
            check(key);
        }
    }
}

// A record made for one size follows the size global when it changes.
TEST(KeyIndex, FollowsAChangedSize) {
    KEY_INDEX index{};
    // The same record serves three sizes in turn, giving 12620, 1696 and 0. If it kept working
    // with the first size, the later calls would still return 12620.
    EXPECT_EQ(key_index(index, 100000, 43690), 100000u % 43690);
    EXPECT_EQ(key_index(index, 100000, 32768), 100000u % 32768);
    EXPECT_EQ(key_index(index, 100000, 1000), 0u);
}

}  // namespace
