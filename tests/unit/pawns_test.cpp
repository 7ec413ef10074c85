// Pawn structure and passed pawns: doubled and weak pawns, the passed set,
// shelter indices, the bishop/pawn values, the passed-pawn multiplier, and
// the pawn cache against weight changes.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval_helpers.h"
#include "test_engine.h"

namespace {

BITBOARD squares(std::initializer_list<int> list) {
    BITBOARD b = 0;
    for (int s : list) b |= mask_bb[s];
    return b;
}

class Pawns : public testing::Test {
protected:
    void SetUp() override { start_engine(); }
};

}  // namespace

struct StructureCase { const char* fen; int white, black; BITBOARD doubled; };

TEST_F(Pawns, DoubledAndWeak) {
    const StructureCase cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 0},
        {"4k3/8/8/4P3/4P3/8/8/4K3 w - - 0 1", -25, 0, squares({36})},
        {"4k3/8/8/4P3/4P3/4P3/8/4K3 w - - 0 1", -50, 0, squares({28, 36})},
        {"4k3/4p3/8/4p3/8/8/8/4K3 w - - 0 1", 0, -25, squares({36})},
        // d3 cannot advance past d4, held twice by c5 and e5, and nothing
        // defends it; c5 and e5 in turn face c4 and e4 held by d3.
        {"4k3/8/8/2p1p3/8/3P4/8/4K3 w - - 0 1", -20, -40, 0},
        // c2 defends d3, so d3 is not weak.
        {"4k3/8/8/2p1p3/8/3P4/2P5/4K3 w - - 0 1", 0, -40, 0},
    };
    for (const auto& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(board.pawn_entry.score[WHITE], c.white) << c.fen;
        EXPECT_EQ(board.pawn_entry.score[BLACK], c.black) << c.fen;
        EXPECT_EQ(board.pawn_entry.doubled, c.doubled) << c.fen;
        EXPECT_EQ(evaluate_pawns(), VALUE(c.white - c.black)) << c.fen;
    }
}

struct PassedSetCase { const char* fen; BITBOARD passed; };

TEST_F(Pawns, PassedSet) {
    const PassedSetCase cases[] = {
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 0},                        // d5 stops e4
        {"4k3/8/8/8/3pP3/8/8/4K3 w - - 0 1", squares({27, 28})},         // level pawns
        {"4k3/8/8/8/4P3/4p3/8/4K3 w - - 0 1", squares({28, 20})},        // e3 is behind e4
        {"4k3/8/4p3/8/4P3/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", squares({28})},
    };
    for (const auto& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(board.pawn_entry.passed, c.passed) << c.fen;
    }
}

struct ShelterCase { const char* fen; int colour, wing; int16_t value; };

TEST_F(Pawns, ShelterIndices) {
    const ShelterCase cases[] = {
        {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, 0, 30},    // index 0
        {"4k3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", WHITE, 0, 23},  // g3: index 1
        {"4k3/8/8/8/8/8/5PP1/6K1 w - - 0 1", WHITE, 0, 3},     // no h-pawn: 6, index 5
        {"4k3/8/8/8/6P1/8/5P1P/6K1 w - - 0 1", WHITE, 0, 12},  // g4: 4, index 3
        {"4k3/8/8/6P1/8/8/5P1P/6K1 w - - 0 1", WHITE, 0, 3},   // g5 counts as gone
        {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", WHITE, 0, -70},      // 216 reads index 40
        {"6k1/5ppp/8/8/8/8/8/4K3 w - - 0 1", BLACK, 0, 30},
        {"6k1/5p1p/6p1/8/8/8/8/4K3 w - - 0 1", BLACK, 0, 23},
        {"4k3/8/8/8/8/8/PPPP4/2K5 w - - 0 1", WHITE, 1, 30},
        {"4k3/8/8/8/8/1P6/P1PP4/2K5 w - - 0 1", WHITE, 1, 23},
    };
    for (const auto& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(board.pawn_entry.shelter[c.colour][c.wing], c.value) << c.fen;
    }
}

TEST_F(Pawns, FilesAndBishopValues) {
    // White: c2 light, d4 dark, e4 light; black: a7 dark.
    set_up("4k3/p7/8/8/3PP3/8/2P5/4K3 w - - 0 1");
    EXPECT_EQ(board.pawn_entry.pawn_files[WHITE], 0x1C);
    EXPECT_EQ(board.pawn_entry.pawn_files[BLACK], 0x01);
    EXPECT_EQ(board.pawn_entry.bishop_pawns[WHITE][0], 1);   // dark count squared
    EXPECT_EQ(board.pawn_entry.bishop_pawns[WHITE][1], 4);   // light count squared
    EXPECT_EQ(board.pawn_entry.bishop_pawns[BLACK][0], 1);
    EXPECT_EQ(board.pawn_entry.bishop_pawns[BLACK][1], 0);
    // b6 is attacked by a7, nothing else by black pawns.
    EXPECT_EQ(~board.pawn_entry.safe[WHITE], squares({41}));
}

struct PassedValueCase { const char* fen; int colour; VALUE value; };

TEST_F(Pawns, PassedPawnTerm) {
    const PassedValueCase cases[] = {
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", WHITE, 400},         // e8 empty and safe: m = 4
        {"k7/4P3/3P4/8/8/8/8/4K3 w - - 0 1", WHITE, 530 + 280}, // e7 connected to d6
        {"k6r/4P3/8/8/8/8/8/4K3 w - - 0 1", WHITE, 100},        // e8 attacked, undefended
        {"k6r/4P3/8/8/8/8/8/4RK2 w - - 0 1", WHITE, 200},       // ... with a rook behind
        {"3R3r/4P3/k7/8/8/8/8/5K2 w - - 0 1", WHITE, 400},      // e8 attacked but defended
        {"k7/8/4n3/4P3/8/8/8/4K3 w - - 0 1", WHITE, 30},        // blocked: m = 1
        {"k7/8/4n3/4P3/8/8/8/4R1K1 w - - 0 1", WHITE, 60},      // blocked, rook behind
        {"k7/8/8/8/4P3/8/8/6K1 w - - 0 1", WHITE, 80},          // the whole path is free: m = 4
        {"4k3/8/8/8/8/8/4p3/K7 b - - 0 1", BLACK, 400},
        {"4k3/8/8/8/8/8/8/K7 w - - 0 1", WHITE, 0},
    };
    for (const auto& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(evaluate_passed_pawns(c.colour), c.value) << c.fen;
    }
}

// Weights kept with the structure are seen only when the pawn cache misses.
TEST_F(Pawns, CacheAndWeightChange) {
    const char* fen = "4k3/8/8/4P3/4P3/8/8/4K3 w - - 0 1";
    set_up(fen);
    ASSERT_NE(board.pawn_entry.pawn_hashkey, 0u);
    const PAWN_ENTRY& slot = pawn_hash_table[board.pawn_entry.pawn_hashkey % pawn_hash_size];
    EXPECT_EQ(slot.pawn_hashkey, board.pawn_entry.pawn_hashkey);
    EXPECT_EQ(slot.score[WHITE], -25);

    const int16_t saved = doubled_pawn_value;
    doubled_pawn_value = -40;
    uint64_t probes = pawn_hash_probes, hits = pawn_hash_hits;
    EXPECT_EQ(evaluate_pawns(), -25);
    EXPECT_EQ(pawn_hash_probes, probes + 1);
    EXPECT_EQ(pawn_hash_hits, hits + 1);
    set_up(fen);
    EXPECT_EQ(evaluate_pawns(), -40);
    doubled_pawn_value = saved;
    set_up(fen);
}

TEST_F(Pawns, NoPawnsNeverHit) {
    set_up("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_EQ(board.pawn_entry.pawn_hashkey, 0u);
    uint64_t hits = pawn_hash_hits;
    EXPECT_EQ(evaluate_pawns(), 0);
    EXPECT_EQ(evaluate_pawns(), 0);
    EXPECT_EQ(pawn_hash_hits, hits);
}

namespace {

// Kings on e1 and e8, white pawns on the given squares.
std::string white_pawns_fen(int a, int b) {
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const int s = rank * 8 + file;
            char c = s == 4 ? 'K' : s == 60 ? 'k' : s == a || s == b ? 'P' : 0;
            if (!c) { empty++; continue; }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    return fen + " w - - 0 1";
}

}  // namespace

// Two structures whose keys share a cache slot: each is answered with its own
// entry, never with the other's.
TEST_F(Pawns, StructuresSharingASlotKeepTheirOwnEntries) {
    // Doubled pawns (one of them doubled) against pawns on two files, until
    // two of them fall into one slot; ranks 2 to 6 keep the black king out
    // of check.
    std::string doubled_fen, apart_fen;
    std::vector<std::pair<uint64_t, std::string>> doubled;
    for (int a = 8; a < 48; a++)
        for (int b = a + 8; b < 48; b += 8) {
            std::string fen = white_pawns_fen(a, b);
            initialize_board(fen.c_str());
            doubled.push_back({board.pawn_entry.pawn_hashkey % pawn_hash_size, fen});
        }
    for (int a = 8; a < 48 && apart_fen.empty(); a++)
        for (int b = a + 1; b < 48 && apart_fen.empty(); b++) {
            if ((a & 7) == (b & 7)) continue;
            std::string fen = white_pawns_fen(a, b);
            initialize_board(fen.c_str());
            for (const auto& [slot, other] : doubled)
                if (slot == board.pawn_entry.pawn_hashkey % pawn_hash_size) {
                    doubled_fen = other;
                    apart_fen = fen;
                    break;
                }
        }
    ASSERT_FALSE(apart_fen.empty()) << "no two structures share a slot";

    set_up(apart_fen.c_str());
    const PAWN_ENTRY apart = board.pawn_entry;
    set_up(doubled_fen.c_str());
    const PAWN_ENTRY twice = board.pawn_entry;
    ASSERT_NE(apart.pawn_hashkey, twice.pawn_hashkey);
    ASSERT_EQ(apart.pawn_hashkey % pawn_hash_size, twice.pawn_hashkey % pawn_hash_size);
    ASSERT_EQ(twice.score[WHITE], doubled_pawn_value);
    ASSERT_NE(apart.score[WHITE], twice.score[WHITE]) << apart_fen;

    // The slot now holds the doubled structure; the other one misses and
    // takes the slot over, and so on back.
    for (int round = 0; round < 2; round++) {
        initialize_board(apart_fen.c_str());
        EXPECT_EQ(evaluate_pawns(), apart.score[WHITE] - apart.score[BLACK]) << apart_fen;
        EXPECT_EQ(board.pawn_entry.passed, apart.passed) << apart_fen;
        EXPECT_EQ(pawn_hash_table[apart.pawn_hashkey % pawn_hash_size].pawn_hashkey, apart.pawn_hashkey);
        initialize_board(doubled_fen.c_str());
        EXPECT_EQ(evaluate_pawns(), twice.score[WHITE] - twice.score[BLACK]) << doubled_fen;
        EXPECT_EQ(board.pawn_entry.passed, twice.passed) << doubled_fen;
        EXPECT_EQ(pawn_hash_table[twice.pawn_hashkey % pawn_hash_size].pawn_hashkey, twice.pawn_hashkey);
    }
    initialize_board(nullptr);
}
