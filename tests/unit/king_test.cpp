// King safety and the endgame king terms: attack count and its clamp,
// shelter by wing, the shut-in rook, lost castling, the lone bishop's corner
// table and the region the enemy king keeps inside the rooks' lines.
#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "eval_helpers.h"
#include "test_engine.h"

namespace {

class King : public testing::Test {
protected:
    void SetUp() override { start_engine(); }
};

}  // namespace

struct KingSafetyCase { const char* fen; int colour; VALUE value; const char* why; };

TEST_F(King, Safety) {
    // No pawns: both wings read shelter index 40 (-70); count 0 reads 100.
    const KingSafetyCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE, 100 + 15 + 15, "both rights"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", BLACK, 100 + 15 + 15, "both rights"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq - 0 1", WHITE, 100 - 20 + 15 + 15, "one right"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1", WHITE, 100 - 50 + 15 + 15, "no right"},
        {"4k3/8/8/8/8/8/8/6KR w - - 0 1", WHITE, 100 - 70 - 30, "rook shut in on h1"},
        {"4k3/8/8/8/8/8/6K1/7R w - - 0 1", WHITE, 100 - 70, "king off the home rank"},
        {"4k3/8/8/8/8/8/8/3R2K1 w - - 0 1", WHITE, 100 - 70, "rook on the open side"},
        {"4k3/8/8/8/8/8/8/R2K4 w - - 0 1", WHITE, 100 - 70, "d-file king: never shut in"},
        // On the e-file each wing's shelter counts half: a2-c2 without a
        // d-pawn read index 5 (3) on the queen side, nothing on the king side.
        {"4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", WHITE, 100 - 50 - 70 / 2 + 3 / 2, "the wings halved apiece"},
        {"6kr/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, 100 - 70 - 30, "black rook shut in on h8"},
        // A pawn on e3 attacks d2 and f2 of the zone: 2 x 2; a rook on the
        // d-file sees d1 and d2 (3); the queen on h4 sees f2 and e1 along
        // the diagonal (5).
        {"4k3/8/8/8/7q/4p3/8/3rK3 w - - 0 1", WHITE, int16_t(king_safety_att_value[4 + 3 + 5] - 35 - 35 - 50), "attackers"},
    };
    for (const auto& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(evaluate_king_safety(c.colour), c.value) << c.why << ": " << c.fen;
    }
}

TEST_F(King, AttackCountClamped) {
    const char* fen = "4k3/8/8/8/8/4p3/8/4K3 w - - 0 1";   // e3 attacks d2 and f2
    const int16_t saved = king_safety_att_weight[PAWN];
    const int16_t rest = int16_t(-35 - 35 + lost_castling_value[1]);
    set_up(fen);
    EXPECT_EQ(evaluate_king_safety(WHITE), king_safety_att_value[4] + rest);
    king_safety_att_weight[PAWN] = 30;    // count 60
    EXPECT_EQ(evaluate_king_safety(WHITE), king_safety_att_value[40] + rest);
    EXPECT_EQ(king_safety_att_value[40], -250);
    king_safety_att_weight[PAWN] = -30;   // count -60
    EXPECT_EQ(evaluate_king_safety(WHITE), king_safety_att_value[0] + rest);
    king_safety_att_weight[PAWN] = saved;
}

struct EndgameCase { const char* fen; VALUE value; const char* why; };

TEST_F(King, EndgameTerms) {
    const EndgameCase cases[] = {
        // lone light bishop f1, enemy king in the light corner h1: +40;
        // kings on corners -20 each
        {"K7/8/8/8/8/8/8/5B1k w - - 0 1", 40, "light bishop, king h1"},
        // the dark corner a1 is the wrong one for it: -40
        {"K7/8/8/8/8/8/8/k4B2 w - - 0 1", -40, "light bishop, king a1"},
        // lone dark bishop c1, enemy king a1 reads index 56: +40
        {"7K/8/8/8/8/8/8/k1B5 w - - 0 1", 40, "dark bishop, king a1"},
        {"7K/8/8/8/8/8/8/k1B5 b - - 0 1", -40, "the same, black to move"},
        // rook g1 fences the king on h8 into h2..h8: -7; white king a3 -16
        {"7k/8/8/8/8/K7/8/6R1 w - - 0 1", -7 - 16 + 20, "rook region"},
        // king h8 in check from a8: its own square goes, 7 x 7 squares stay
        {"R6k/8/8/8/8/2K5/8/8 b - - 0 1", -(-49 + 0 + 20), "king on the rook's line"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, "bare kings"},
    };
    for (const auto& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(evaluate_endgame(), c.value) << c.why << ": " << c.fen;
    }
}

// Minimal pairs: the same pieces, only the enemy king's place differs. The
// side with the rook gains as the king's room shrinks; the side with bishop
// and knight gains as the king nears a corner of the bishop's colour.
TEST_F(King, EndgameTermsDriveTheKingWhereItIsMated) {
    struct Pair { const char* better; const char* worse; const char* why; };
    const Pair pairs[] = {
        {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/R7/4K3 w - - 0 1", "rook fences the king on its last rank"},
        {"7k/8/8/8/8/8/6R1/4K3 w - - 0 1", "7k/8/8/8/8/8/1R6/4K3 w - - 0 1", "rook cuts the king off on the h-file"},
        {"k7/8/1K6/8/8/8/8/5BN1 w - - 0 1", "7k/8/6K1/8/8/8/8/5BN1 w - - 0 1", "light bishop f1: light corner a8"},
        {"7k/8/6K1/8/8/8/8/4B1N1 w - - 0 1", "k7/8/1K6/8/8/8/8/4B1N1 w - - 0 1", "dark bishop e1: dark corner h8"},
    };
    for (const auto& p : pairs) {
        set_up(p.better);
        VALUE better = evaluate_endgame();
        set_up(p.worse);
        EXPECT_GT(better, evaluate_endgame()) << p.why;
    }
}
