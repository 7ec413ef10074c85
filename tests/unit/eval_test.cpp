// The evaluation driver: start position, phase, colour symmetry over random
// games, the evaluation cache, weight changes against the caches, material
// functions and the per-piece terms.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "board/board.h"
#include "board_helpers.h"
#include "eval/eval.h"
#include "test_engine.h"

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Sets up a position; a refused FEN would silently test the start position.
void load(const char* fen) {
    testing::internal::CaptureStdout();
    initialize_board(fen);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << fen;
}

// Evaluates without help from either cache: the slots the position maps to
// are spoiled first.
VALUE fresh_evaluate(EVAL_INFO* info) {
    eval_hash_table[board.hashkey % eval_hash_size].hashkey = ~board.hashkey;
    pawn_hash_table[board.pawn_entry.pawn_hashkey % pawn_hash_size].pawn_hashkey = 0;
    return evaluate(info);
}

// Ranks flipped, colours swapped, the other side to move, castling rights
// exchanged between the colours, the en-passant square mirrored.
void mirror_board() {
    uint8_t piece[64];
    int8_t color[64];
    for (int s = 0; s < 64; s++) {
        piece[s] = board.piece[s ^ 56];
        color[s] = board.color[s ^ 56] == EMPTY ? int8_t(EMPTY) : int8_t(board.color[s ^ 56] ^ 1);
    }
    for (int s = 0; s < 64; s++) {
        board.piece[s] = piece[s];
        board.color[s] = color[s];
    }
    std::swap(board.side_tm, board.side_ntm);
    int cr = board.castle_rights;
    board.castle_rights = ((cr & CASTLE_WK) << 1) | ((cr & CASTLE_BK) >> 1)
                        | ((cr & CASTLE_WQ) << 1) | ((cr & CASTLE_BQ) >> 1);
    if (board.ep_square != NO_SQUARE) board.ep_square ^= 56;
    initialize_bitboards();
    initialize_hashkey();
}

class Eval : public testing::Test {
protected:
    void SetUp() override { start_engine(); }
};

}  // namespace

TEST_F(Eval, StartPositionEitherSide) {
    const char* fens[] = {START_FEN, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"};
    for (const char* fen : fens) {
        load(fen);
        EVAL_INFO info{};
        EXPECT_EQ(fresh_evaluate(&info), 10) << fen;
        EXPECT_EQ(info.phase, 0) << fen;
        EXPECT_EQ(info.score, 10) << fen;
        EXPECT_EQ(info.material[WHITE], info.material[BLACK]) << fen;
        EXPECT_EQ(info.king_safety[WHITE], info.king_safety[BLACK]) << fen;
        // A second call comes from the cache and says the same.
        EVAL_INFO again{};
        EXPECT_EQ(evaluate(&again), 10) << fen;
        EXPECT_EQ(again.phase, 0) << fen;
    }
}

struct PhaseCase { const char* fen; int phase; };

TEST_F(Eval, Phase) {
    const PhaseCase cases[] = {
        {START_FEN, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 123},                        // bare kings
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 16},   // no castling
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w K - 0 1", 8},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 128 - 4 - 16 - 1},
        {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", 128 - 10 - 18 - 2},        // queens capped at 18
    };
    for (const auto& c : cases) {
        load(c.fen);
        EVAL_INFO info{};
        fresh_evaluate(&info);
        EXPECT_EQ(info.phase, c.phase) << c.fen;
    }
}

// Positions whose two halves mirror each other but for White's castling
// rights: every term cancels except the side to move (10 in both sums) and
// White's king safety, which goes into the middle-game sum in full and into
// the endgame sum halved. The blend by phase then fixes the score; one
// position per band of the phase.
struct BlendCase {
    const char* fen;
    int phase;
    int16_t safety_white, safety_black;
    VALUE score;
};
const BlendCase blend_cases[] = {
    // Opening: 100 with no attackers, 30 / 2 + 30 / 2 of shelter, and -50
    // for White's lost rights. (10 - 50) * 120 + (10 - 25) * 8 = -4920.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1", 8, 80, 130, -38},
    // Middle game: (10 - 50) * 59 + (10 - 25) * 69 = -3395.
    {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w kq - 0 1", 69, 80, 130, -26},
    // The same with knights, each worth 3 in the phase sum: 20 for ten
    // pieces, 8, 16 pawns, 12, 20 and 10 / 2 on the back ranks make 81.
    // The knights bear on no king. (10 - 50) * 81 + (10 - 25) * 47 = -3945.
    {"rn2k1nr/pppppppp/8/8/8/8/PPPPPPPP/RN2K1NR w kq - 0 1", 47, 80, 130, -30},
    // Endgame: no shelter (-70 / 2 twice); Black keeps one right (-20).
    // (10 - 30) * 28 + (10 - 15) * 100 = -1060.
    {"4k2r/8/8/8/8/8/8/4K2R w k - 0 1", 100, -20, 10, -8},
};

TEST_F(Eval, KingSafetySharesBlendedByPhase) {
    for (const auto& c : blend_cases) {
        load(c.fen);
        EVAL_INFO info{};
        EXPECT_EQ(fresh_evaluate(&info), c.score) << c.fen;
        EXPECT_EQ(info.phase, c.phase) << c.fen;
        EXPECT_EQ(info.king_safety[WHITE], c.safety_white) << c.fen;
        EXPECT_EQ(info.king_safety[BLACK], c.safety_black) << c.fen;
    }
}

// 256 more penalty for White's lost rights takes 256 from the middle-game
// sum and 128 from the endgame sum: the score falls by exactly 256 - phase.
TEST_F(Eval, KingSafetyWeightMovesTheScoreByPhase) {
    const int16_t saved = lost_castling_value[1];
    for (const auto& c : blend_cases) {
        load(c.fen);
        EVAL_INFO info{};
        const VALUE before = fresh_evaluate(&info);
        lost_castling_value[1] = int16_t(saved - 256);
        EXPECT_EQ(fresh_evaluate(&info), before - (256 - c.phase)) << c.fen;
        EXPECT_EQ(info.king_safety[WHITE], c.safety_white - 256) << c.fen;
        lost_castling_value[1] = saved;
    }
}

// A position and its mirror with the other side to move must score alike;
// any asymmetry in a term or a table shows up here.
TEST_F(Eval, ColourSymmetryOverRandomGames) {
    std::mt19937 rng(20240611);
    int positions = 0;
    for (int game = 0; game < 12; game++) {
        initialize_board(nullptr);
        for (int ply = 0; ply < 110; ply++) {
            EVAL_INFO a{}, b{};
            uint64_t key = board.hashkey;
            VALUE va = fresh_evaluate(&a);
            mirror_board();
            VALUE vb = fresh_evaluate(&b);
            mirror_board();
            ASSERT_EQ(board.hashkey, key);
            EXPECT_EQ(va, vb) << "game " << game << " ply " << ply;
            EXPECT_EQ(a.phase, b.phase);
            EXPECT_EQ(a.material[WHITE], b.material[BLACK]);
            EXPECT_EQ(a.king_safety[WHITE], b.king_safety[BLACK]);
            positions++;

            MOVE* end = generate_legal_moves(board.move_stack);
            int n = int(end - board.move_stack);
            if (n == 0) break;
            MOVE m = board.move_stack[rng() % unsigned(n)];
            ASSERT_EQ(make_move(m), 1);
        }
    }
    EXPECT_GT(positions, 300);
}

TEST_F(Eval, CacheHitReturnsStoredRecord) {
    load("r3k2r/ppp2ppp/2n5/3qp3/3P4/2N5/PPP2PPP/R2QK2R w KQkq - 0 1");
    EVAL_INFO info{};
    fresh_evaluate(&info);
    EVAL_ENTRY& entry = eval_hash_table[board.hashkey % eval_hash_size];
    ASSERT_EQ(entry.hashkey, board.hashkey);
    EXPECT_EQ(entry.info.score, info.score);
    entry.info.score = 1234;
    entry.info.phase = 77;
    entry.info.material[WHITE] = -5;
    uint64_t probes = eval_hash_probes, hits = eval_hash_hits;
    EVAL_INFO got{};
    EXPECT_EQ(evaluate(&got), 1234);
    EXPECT_EQ(got.score, 1234);
    EXPECT_EQ(got.phase, 77);
    EXPECT_EQ(got.material[WHITE], -5);
    EXPECT_EQ(eval_hash_probes, probes + 1);
    EXPECT_EQ(eval_hash_hits, hits + 1);
}

// The bishop pair goes into both sums, so the blended score moves by the
// whole bonus; the cache keeps answering with the old weight.
TEST_F(Eval, ChangedWeightSeenOnlyOnCacheMiss) {
    const char* fens[] = {
        "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1",     // bishops on dark and light squares
        "4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1",    // both on dark squares
    };
    const int16_t saved = bishop_pair_value;
    for (const char* fen : fens) {
        load(fen);
        EVAL_INFO info{};
        VALUE before = fresh_evaluate(&info);
        bishop_pair_value = 0;
        EXPECT_EQ(evaluate(&info), before) << fen;
        EXPECT_EQ(fresh_evaluate(&info), before - saved) << fen;
        bishop_pair_value = saved;
    }
}

TEST_F(Eval, MaterialBalance) {
    struct Case { const char* fen; VALUE balance; };
    const Case cases[] = {
        {START_FEN, 0},
        {"r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", -400},
        {"r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 400},
        {"4k3/8/8/8/8/8/8/QQQQK3 w - - 0 1", 4800},
    };
    for (const auto& c : cases) {
        load(c.fen);
        EXPECT_EQ(material_balance(), c.balance) << c.fen;
    }
}

TEST_F(Eval, CanMate) {
    struct Case { const char* fen; int white; };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1},
        {"4k2q/8/8/8/8/8/8/4K3 w - - 0 1", 0},  // the other side's material is no help
    };
    for (const auto& c : cases) {
        load(c.fen);
        EXPECT_EQ(can_mate(WHITE), c.white) << c.fen;
    }
}

TEST_F(Eval, TrappedBishop) {
    struct Case { const char* fen; int square, colour; bool trapped; };
    const Case cases[] = {
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", 48, WHITE, true},
        {"4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", 55, WHITE, true},
        {"4k3/B7/2p5/8/8/8/8/4K3 w - - 0 1", 48, WHITE, false},
        {"4k3/8/8/8/8/1P6/b7/4K3 b - - 0 1", 8, BLACK, true},
        {"4k3/8/8/8/8/6P1/7b/4K3 b - - 0 1", 15, BLACK, true},
        {"4k3/8/8/8/8/1p6/b7/4K3 b - - 0 1", 8, BLACK, false},   // own pawn
    };
    const int16_t saved = bishop_trapped_value;
    for (const auto& c : cases) {
        load(c.fen);
        evaluate_pawns();
        int16_t with = evaluate_bishop(c.square, c.colour);
        bishop_trapped_value = 0;
        int16_t without = evaluate_bishop(c.square, c.colour);
        bishop_trapped_value = saved;
        EXPECT_EQ(with - without, c.trapped ? saved : 0) << c.fen;
    }
}

TEST_F(Eval, RookLooksThroughOwnHeavyPieces) {
    // Doubled rooks on the open e-file: the rear rook's attacks run on past
    // the front rook to the eighth rank.
    load("k7/8/8/8/8/8/4R3/4RK2 w - - 0 1");
    evaluate_pawns();
    BITBOARD through = rook_attacks(4, board.occupied_bb & ~(mask_bb[12] | mask_bb[4]));
    ASSERT_TRUE(through & mask_bb[60]);
    int16_t expected = int16_t(rook_open_file_value[0] + rook_on_seventh_value[0]
                             + evaluate_mobility(through, ROOK, WHITE));
    EXPECT_EQ(evaluate_rook(4, WHITE), expected);
}

// Minimal pairs for the file a rook stands on: the same rook on e1, the
// e-pawns moved aside to the d-file, mobility taken out. An open file
// beats a half-open one (only enemy pawns), which beats a file blocked by an
// own pawn; a file with pawns of both sides is worst.
TEST_F(Eval, RookPrefersOpenFiles) {
    const char* files[] = {
        "7k/3p4/8/8/8/8/3P4/4RK2 w - - 0 1",   // open
        "7k/4p3/8/8/8/8/3P4/4RK2 w - - 0 1",   // half-open: black pawn e7
        "7k/3p4/8/8/8/8/4P3/4RK2 w - - 0 1",   // own pawn e2
        "7k/4p3/8/8/8/8/4P3/4RK2 w - - 0 1",   // closed
    };
    int16_t previous = 32767;
    for (const char* fen : files) {
        load(fen);
        evaluate_pawns();
        // The file term alone, mobility and rank taken out.
        BITBOARD attacks = rook_attacks(4, board.occupied_bb);
        int16_t file = int16_t(evaluate_rook(4, WHITE) - evaluate_mobility(attacks, ROOK, WHITE)
                               - rook_on_seventh_value[0]);
        EXPECT_LT(file, previous) << fen;
        previous = file;
    }
    EXPECT_GT(rook_open_file_value[0], 0) << "an open file is a bonus";
}

// How a weight reaches the score: a middle-game term counts with 128 - phase,
// a term of both sums with 128, each time it applies (White's applications
// less Black's, White to move). Two large changes of the weight, 128 apart
// per step, keep both scores on one side of zero, so the blend divides
// exactly.
TEST_F(Eval, WeightsReachTheScoreThroughTheirShare) {
    enum Share { MIDDLE_GAME, ENDGAME, BOTH };
    struct Case {
        const char* what;
        const char* fen;
        int16_t* weight;
        int times;      // applications for White less those for Black
        Share share;    // the sums it is added to
    };
    const Case cases[] = {
        // White's queen left d1 with two minor pieces at home; Black is
        // developed and keeps its queen at home.
        {"early queen", "rn1qkb1r/ppp1pppp/3p1n2/8/8/4P2Q/PPPP1PPP/RNB1KBNR w KQkq - 0 1",
         &early_queen_value, 1, MIDDLE_GAME},
        // With one minor piece left at home the queen may go out freely.
        {"no early queen", "rn1qkb1r/ppp1pppp/3p1n2/8/2B5/2N1PN1Q/PPPP1PPP/R1B1K2R w KQkq - 0 1",
         &early_queen_value, 0, MIDDLE_GAME},
        // White has b1, c1, f1 and g1 at home (4), Black c8 and g8 (2).
        {"four at home", "r1bqk1nr/pppp1ppp/2n5/2b1p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1",
         &development_value[4], 1, MIDDLE_GAME},
        {"two at home", "r1bqk1nr/pppp1ppp/2n5/2b1p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1",
         &development_value[2], -1, MIDDLE_GAME},
        {"side to move", "r1bqk1nr/pppp1ppp/2n5/2b1p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1",
         &side_tm_value, 1, BOTH},
        // Two knights against one: the endgame values count each piece.
        {"endgame knight", "4k3/8/2n5/8/8/2N2N2/8/4K3 w - - 0 1", &piece_endgame_value[KNIGHT], 1, ENDGAME},
        // The knight on d7 forks Black's rook and queen with Black to move:
        // two of the side to move's pieces threatened.
        {"two threatened, to move", "1r3q1k/3N4/8/8/8/8/8/4K3 b - - 0 1", &threat_value[0][1], -1, BOTH},
        {"two threatened, not to move", "1r3q1k/3N4/8/8/8/8/8/4K3 w - - 0 1", &threat_value[1][1], -1, BOTH},
    };
    for (const auto& c : cases) {
        load(c.fen);
        const int16_t saved = *c.weight;
        const int step = c.times != 0 ? c.times : 1;   // the way that raises White's score
        EVAL_INFO info{};
        const int white = board.side_tm == WHITE ? 1 : -1;   // scores from White's side
        *c.weight = int16_t(saved + step * 20 * 128);
        const int low = white * fresh_evaluate(&info);
        *c.weight = int16_t(saved + step * 30 * 128);
        const int high = white * fresh_evaluate(&info);
        *c.weight = saved;
        const int share = c.share == BOTH ? 128 : c.share == ENDGAME ? info.phase : 128 - info.phase;
        EXPECT_EQ(high - low, 10 * share * c.times * step) << c.what << ": " << c.fen;
        if (c.times != 0) {
            EXPECT_GT(low, 0) << c.what << ": " << c.fen;
        }
    }
}

// Each piece term counts its attacked squares twice, those without an own
// piece and those no enemy pawn attacks, and adds what belongs to the piece:
// the bishop the square colour of its own pawns, the queen the file and rank
// of a rook with half of its mobility, truncated toward zero.
TEST_F(Eval, PieceTermsCountTheirSquares) {
    struct Case {
        const char* fen;
        const char* square;
        int type, colour, free, safe;
        int16_t extra;   // the piece's own part beside the mobility
    };
    const Case cases[] = {
        // b1: a3, c3, d2; the pawn on d4 takes c3 away from the safe ones.
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1", KNIGHT, WHITE, 3, 3, 0},
        {"4k3/8/8/8/3p4/8/8/1N2K3 w - - 0 1", "b1", KNIGHT, WHITE, 3, 2, 0},
        // Both white pawns stand on dark squares: a dark bishop reads the
        // light count (0), a light bishop the dark count squared (4).
        {"4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1", "c1", BISHOP, WHITE, 0, 2, 0},
        {"4k3/8/8/8/8/8/1P1P4/4KB2 w - - 0 1", "f1", BISHOP, WHITE, 7, 7, 4},
    };
    for (const Case& c : cases) {
        load(c.fen);
        evaluate_pawns();
        const int s = square_of(c.square);
        const int16_t mobility = int16_t(mobility_value[c.type][c.free] + safe_mobility_value[c.type][c.safe]);
        const int16_t got = c.type == KNIGHT ? evaluate_knight(s, c.colour) : evaluate_bishop(s, c.colour);
        EXPECT_EQ(got, mobility + c.extra) << c.fen;
    }

    struct QueenCase {
        const char* fen;
        const char* square;
        int colour, free, safe, file_index, seventh;
    };
    const QueenCase queens[] = {
        // d1: a1-c1, e1 (own king), d2-d8; c2-a4, e2-h5: 18 squares, 17 free.
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1", WHITE, 17, 18, 0, 0},
        // Shut in by its own a2, b1, b2: (-20 - 25) / 2 is -22; own pawn on
        // the file.
        {"4k3/8/8/8/8/8/PP6/QN2K3 w - - 0 1", "a1", WHITE, 0, 3, 1, 0},
        // A black queen on its seventh rank, a white pawn on its file.
        {"4k3/8/8/8/8/3P4/3q4/7K b - - 0 1", "d2", BLACK, 18, 18, 2, 1},
    };
    for (const QueenCase& c : queens) {
        load(c.fen);
        evaluate_pawns();
        const int mobility = mobility_value[QUEEN][c.free] + safe_mobility_value[QUEEN][c.safe];
        const int16_t expected = int16_t(rook_open_file_value[c.file_index] + rook_on_seventh_value[c.seventh]
                                         + mobility / 2);
        EXPECT_EQ(evaluate_queen(square_of(c.square), c.colour), expected) << c.fen;
    }
    initialize_board(nullptr);
}

// Only a broken set-up could put a pawn on its last rank; the evaluation
// must still stay on the board.
TEST_F(Eval, PawnOnLastRankStaysOnBoard) {
    load("k7/8/8/8/8/8/8/4K3 w - - 0 1");
    board.piece[60] = PAWN;   // white pawn on e8
    board.color[60] = WHITE;
    board.piece[3] = PAWN;    // black pawn on d1
    board.color[3] = BLACK;
    initialize_bitboards();
    initialize_hashkey();
    EVAL_INFO info{};
    fresh_evaluate(&info);
    EXPECT_EQ(evaluate_passed_pawns(WHITE), passed_pawn_value[0]);
    EXPECT_EQ(evaluate_passed_pawns(BLACK), passed_pawn_value[0]);
    initialize_board(nullptr);
}

// No FEN without a king is taken, but a board whose king has been lifted
// off (its square then reads as h8) must still be evaluated in bounds: the
// king terms read their tables for a king on h8, nothing outside.
TEST_F(Eval, MissingKingStaysInBounds) {
    struct Case {
        const char* fen;
        const char* lifted;   // the king taken off after the set-up
        int missing;
        int phase;
        int16_t safety_white, safety_black;
        VALUE endgame;
    };
    const Case cases[] = {
        // White's "king" on h8: no attackers (100), no pawns on f-h (-70).
        // Black on e8 without rights: 100 - 50 - 70 / 2 - 70 / 2 = -20.
        // Endgame: the rook on a1 fences off a1, a2, b1-h1, leaving 55
        // squares to the black king; -55 - 20 (h8) against -14 (e8).
        {"4k3/8/8/8/7K/8/PPP5/R7 w - - 0 1", "h4", WHITE, 128 - (4 + 3 + 5 + 1), 30, -20, -55 - 20 + 14},
        // Black's "king" on h8 sees the rook on h1 down the file (count 3:
        // 88) and no shelter (-70). The rook's lines cover h1-h8 and e1-g1,
        // the black king's own square among them: 53 squares are left.
        {"k7/pp6/8/8/8/8/8/4K2R b - - 0 1", "a8", BLACK, 128 - (4 + 2 + 5 + 1), -20, 18, -20 - (-53 - 14)},
    };
    for (const auto& c : cases) {
        load(c.fen);
        board.piece[square_of(c.lifted)] = EMPTY;
        board.color[square_of(c.lifted)] = EMPTY;
        initialize_bitboards();
        initialize_hashkey();
        EXPECT_EQ(board.king_square[c.missing], 63) << c.fen;
        EVAL_INFO info{};
        fresh_evaluate(&info);
        EXPECT_EQ(info.phase, c.phase) << c.fen;
        EXPECT_EQ(info.king_safety[WHITE], c.safety_white) << c.fen;
        EXPECT_EQ(info.king_safety[BLACK], c.safety_black) << c.fen;
        EXPECT_EQ(evaluate_king_safety(WHITE), c.safety_white) << c.fen;
        EXPECT_EQ(evaluate_king_safety(BLACK), c.safety_black) << c.fen;
        EXPECT_EQ(evaluate_endgame(), c.endgame) << c.fen;
    }
    initialize_board(nullptr);
}

// A piece is threatened when a lesser enemy piece attacks it (a pawn any
// piece, a minor a rook or queen, a rook a queen), or when an enemy piece
// attacks it and no own piece defends it. Pawns and kings are never counted.
// The term reads the count for the side to move in its first row, for the
// other side in its second.
TEST_F(Eval, ThreatenedPiecesByHand) {
    struct Case {
        const char* what;
        const char* fen;
        int white, black;   // threatened pieces
    };
    const Case cases[] = {
        {"knight attacked by a pawn", "4k3/8/8/3p4/4N3/8/8/4K3 w - - 0 1", 1, 0},
        {"rook attacked by a knight", "4k3/8/8/8/8/1n6/8/R3K3 w - - 0 1", 1, 0},
        {"bishop attacked by a rook, undefended", "4k3/8/8/8/1r2B3/8/8/4K3 w - - 0 1", 1, 0},
        {"bishop attacked by a rook, defended by a pawn", "4k3/8/8/8/1r2B3/5P2/8/4K3 w - - 0 1", 0, 0},
        // The queen is attacked by a lesser piece; the rook it attacks is undefended.
        {"queen and rook attacking each other", "7k/8/8/8/1r2Q3/8/8/4K3 w - - 0 1", 1, 1},
        {"knight forking rook and queen", "1r3q1k/3N4/8/8/8/8/8/4K3 b - - 0 1", 0, 2},
        {"pawns attacked by pieces count for nothing", "4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", 0, 0},
        {"start position", START_FEN, 0, 0},
    };
    const int16_t saved[2][3] = {{threat_value[0][0], threat_value[0][1], threat_value[0][2]},
                                 {threat_value[1][0], threat_value[1][1], threat_value[1][2]}};
    const int16_t by_hand[2][3] = {{-10, -40, -90}, {-1, -4, -9}};
    for (const auto& c : cases) {
        load(c.fen);
        EVAL_INFO info{};
        fresh_evaluate(&info);   // fills both sides' attacks
        EXPECT_EQ(threatened_pieces(WHITE), c.white) << c.what;
        EXPECT_EQ(threatened_pieces(BLACK), c.black) << c.what;
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 3; j++) threat_value[i][j] = by_hand[i][j];
        const int counts[2] = {c.white, c.black};
        for (int side = WHITE; side <= BLACK; side++) {
            const int row = side == board.side_tm ? 0 : 1;
            const int expected = counts[side] ? by_hand[row][counts[side] - 1] : 0;
            EXPECT_EQ(evaluate_threats(side), expected) << c.what << ", side " << side;
        }
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 3; j++) threat_value[i][j] = saved[i][j];
    }
}

// Without a pawn, or with one, the side ahead in the endgame keeps only part
// of its endgame score: the entry read is chosen by its pawns and by how far
// its pieces outweigh the other side's (minor 3, rook 5, queen 9). With more
// pawns only bishops of opposite colours, one each, take a share.
TEST_F(Eval, DrawishEndgameShareByHand) {
    struct Case {
        const char* what;
        const char* fen;
        int share;   // of the table below, for White as the side ahead
    };
    const Case cases[] = {
        {"bishop", "8/8/4k3/8/8/3B4/4K3/8 w - - 0 1", 2},
        {"bishop against a pawn", "8/8/4k3/4p3/8/3B4/4K3/8 w - - 0 1", 2},
        {"rook against a bishop", "8/8/4kb2/8/8/8/4K3/R7 w - - 0 1", 2},
        {"rook", "8/8/4k3/8/8/8/4K3/R7 w - - 0 1", 3},
        {"queen", "8/8/4k3/8/8/8/4K3/Q7 w - - 0 1", 4},
        {"rook and pawn against rook", "r7/8/4k3/8/8/4P3/4K3/R7 w - - 0 1", 5},
        {"pawn", "8/8/4k3/8/8/4P3/4K3/8 w - - 0 1", 5},
        {"knight and pawn", "8/8/4k3/8/8/4P3/4K3/6N1 w - - 0 1", 6},
        {"two pawns", "8/8/4k3/8/8/4PP2/4K3/8 w - - 0 1", 0},
        // White's bishop on d3 (light), Black's on f6 (dark).
        {"opposite bishops", "8/5p2/4kb2/8/8/3BPP2/4K3/8 w - - 0 1", 9},
        {"opposite bishops and rooks", "r7/5p2/4kb2/8/8/3BPP2/4K3/R7 w - - 0 1", 10},
        {"bishops on one colour", "8/5p2/4k3/5b2/8/3BPP2/4K3/8 w - - 0 1", 0},
        {"opposite bishops, one of them with a second", "8/5p2/4kb2/8/8/3BPP2/4KB2/8 w - - 0 1", 0},
    };
    int16_t saved[2][4], saved_opposite[2];
    memcpy(saved, drawish_endgame_value, sizeof saved);
    memcpy(saved_opposite, opposite_bishops_value, sizeof saved_opposite);
    const int16_t by_hand[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const int16_t opposite_by_hand[2] = {9, 10};
    for (const auto& c : cases) {
        load(c.fen);
        memcpy(drawish_endgame_value, by_hand, sizeof saved);
        memcpy(opposite_bishops_value, opposite_by_hand, sizeof saved_opposite);
        EXPECT_EQ(drawish_endgame_share(WHITE), c.share) << c.what;
        memcpy(drawish_endgame_value, saved, sizeof saved);
        memcpy(opposite_bishops_value, saved_opposite, sizeof saved_opposite);
    }
    // The share scales the endgame half of the score: half of it away
    // lands halfway between none and all of it away (within a centipawn
    // of the truncations). A bishop up and nothing else: White's endgame
    // sum is the larger.
    load("8/8/4k3/8/8/3B4/4K3/8 w - - 0 1");
    EVAL_INFO info{};
    int score[3];
    for (int i = 0; i < 3; i++) {
        drawish_endgame_value[0][1] = int16_t(64 * i);
        score[i] = fresh_evaluate(&info);
    }
    memcpy(drawish_endgame_value, saved, sizeof saved);
    EXPECT_GT(score[0], score[2] + 100);
    EXPECT_NEAR(score[1], (score[0] + score[2]) / 2.0, 1.0);
    // With Black to move the same share is read for White, the side ahead.
    load("8/8/4k3/8/8/3B4/4K3/8 b - - 0 1");
    drawish_endgame_value[0][1] = 128;
    const int black_view = fresh_evaluate(&info);
    memcpy(drawish_endgame_value, saved, sizeof saved);
    EXPECT_GT(black_view, -100);
}
