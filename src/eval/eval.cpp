// The static evaluation: a middle-game and an endgame sum per colour, blended
// by the game phase, kept in a cache by position key. Material, piece-square,
// development and the per-piece terms live here; pawns and kings in their units.
#include <algorithm>

#include "eval/eval.h"

EVAL_ATTACKS eval_attacks;

static inline void note_attacks(BITBOARD attacks, int type, int colour) { eval_attacks.by[colour][type] |= attacks; }

// The pawns' and kings' attacks, before the pieces add theirs. The pawn
// record must be current.
static void start_attacks() {
    for (int c = WHITE; c <= BLACK; c++) {
        for (int p = KNIGHT; p <= QUEEN; p++) eval_attacks.by[c][p] = 0;
        // The squares c's pawns attack are those not safe for its opponent.
        eval_attacks.by[c][PAWN] = ~board.pawn_entry.safe[c ^ 1];
        eval_attacks.by[c][KING] = king_moves_bb[board.king_square[c]];
    }
}

int threatened_pieces(int colour) {
    const int c = colour, d = colour ^ 1;
    const BITBOARD* by = eval_attacks.by[d];
    const BITBOARD own = board.color_bb[c];
    const BITBOARD minors = (board.piece_bb[KNIGHT] | board.piece_bb[BISHOP]) & own;
    const BITBOARD rooks = board.piece_bb[ROOK] & own, queens = board.piece_bb[QUEEN] & own;
    const BITBOARD by_minor = by[KNIGHT] | by[BISHOP];
    const BITBOARD threatened = (minors & by[PAWN]) | (rooks & (by[PAWN] | by_minor))
                              | (queens & (by[PAWN] | by_minor | by[ROOK]))
                              | ((minors | rooks | queens) & eval_attacks.all[d] & ~eval_attacks.all[c]);
    return pop_count(threatened);
}

// Threatened pieces cost more when their side is not to move: it cannot
// save them all with one move, or any of them at all.
VALUE evaluate_threats(int colour) {
    const int n = threatened_pieces(colour);
    if (n == 0) return 0;
    return threat_value[colour == board.side_tm ? 0 : 1][std::min(n, 3) - 1];
}

int drawish_endgame_share(int strong) {
    const BITBOARD own = board.color_bb[strong], other = board.color_bb[strong ^ 1];
    const int pawns = pop_count(board.piece_bb[PAWN] & own);
    const BITBOARD bishops = board.piece_bb[BISHOP];
    // One bishop each, on squares of opposite colours.
    if (pawns > 1) {
        if (pop_count(bishops & own) != 1 || pop_count(bishops & other) != 1
            || !(bishops & LIGHT_SQUARES_BB) || !(bishops & ~LIGHT_SQUARES_BB))
            return 0;
        const BITBOARD others = board.piece_bb[KNIGHT] | board.piece_bb[ROOK] | board.piece_bb[QUEEN];
        return opposite_bishops_value[others != 0];
    }
    const BITBOARD minors = board.piece_bb[KNIGHT] | board.piece_bb[BISHOP];
    const int lead = 3 * (pop_count(minors & own) - pop_count(minors & other))
                   + 5 * (pop_count(board.piece_bb[ROOK] & own) - pop_count(board.piece_bb[ROOK] & other))
                   + 9 * (pop_count(board.piece_bb[QUEEN] & own) - pop_count(board.piece_bb[QUEEN] & other));
    return drawish_endgame_value[pawns][lead <= 0 ? 0 : lead <= 3 ? 1 : lead <= 5 ? 2 : 3];
}

int16_t evaluate_mobility(BITBOARD attacks, int type, int colour) {
    int free_count = pop_count(attacks & ~board.color_bb[colour]);
    int safe_count = pop_count(attacks & board.pawn_entry.safe[colour]);
    // A piece attacks at most 27 squares; the clamps only guard the tables.
    free_count = std::min(free_count, 31);
    safe_count = std::min(safe_count, 31);
    return int16_t(mobility_value[type][free_count] + safe_mobility_value[type][safe_count]);
}

// Rooks and queens: an open or half-open file, and the seventh rank.
static inline int16_t file_and_rank_value(int square, int colour) {
    int f = square & 7;
    int index = ((board.pawn_entry.pawn_files[colour] >> f) & 1)
              + 2 * ((board.pawn_entry.pawn_files[colour ^ 1] >> f) & 1);
    int seventh = relative_rank(square, colour) == 6;
    return int16_t(rook_open_file_value[index] + rook_on_seventh_value[seventh]);
}

int16_t evaluate_knight(int square, int colour) {
    note_attacks(knight_moves_bb[square], KNIGHT, colour);
    return evaluate_mobility(knight_moves_bb[square], KNIGHT, colour);
}

int16_t evaluate_bishop(int square, int colour) {
    BITBOARD attacks = bishop_attacks(square, board.occupied_bb);
    note_attacks(attacks, BISHOP, colour);
    int dark = ((LIGHT_SQUARES_BB >> square) & 1) == 0;
    int16_t v = int16_t(evaluate_mobility(attacks, BISHOP, colour) + board.pawn_entry.bishop_pawns[colour][dark]);
    // A bishop that took the pawn on a7/h7 (a2/h2) is shut in by the pawn
    // that stepped up beside it.
    BITBOARD enemy_pawns = board.piece_bb[PAWN] & board.color_bb[colour ^ 1];
    if (colour == WHITE) {
        if ((square == 48 && (enemy_pawns & mask_bb[41])) || (square == 55 && (enemy_pawns & mask_bb[46])))
            v = int16_t(v + bishop_trapped_value);
    } else {
        if ((square == 8 && (enemy_pawns & mask_bb[17])) || (square == 15 && (enemy_pawns & mask_bb[22])))
            v = int16_t(v + bishop_trapped_value);
    }
    return v;
}

int16_t evaluate_rook(int square, int colour) {
    // The rook looks through its own rooks and queens: a battery counts.
    BITBOARD own_heavy = (board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & board.color_bb[colour];
    BITBOARD attacks = rook_attacks(square, board.occupied_bb & ~own_heavy);
    note_attacks(attacks, ROOK, colour);
    return int16_t(file_and_rank_value(square, colour) + evaluate_mobility(attacks, ROOK, colour));
}

int16_t evaluate_queen(int square, int colour) {
    BITBOARD own = board.color_bb[colour];
    BITBOARD own_orth = (board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & own;
    BITBOARD own_diag = (board.piece_bb[BISHOP] | board.piece_bb[QUEEN]) & own;
    BITBOARD attacks = rook_attacks(square, board.occupied_bb & ~own_orth)
                     | bishop_attacks(square, board.occupied_bb & ~own_diag);
    note_attacks(attacks, QUEEN, colour);
    return int16_t(file_and_rank_value(square, colour) + evaluate_mobility(attacks, QUEEN, colour) / 2);
}

VALUE material_balance() {
    int16_t sum[2] = {0, 0};
    for (int c = WHITE; c <= BLACK; c++)
        for (int p = PAWN; p <= QUEEN; p++)
            sum[c] = int16_t(sum[c] + piece_value[p] * pop_count(board.piece_bb[p] & board.color_bb[c]));
    return VALUE(sum[board.side_tm] - sum[board.side_ntm]);
}

int can_mate(int colour) {
    BITBOARD own = board.color_bb[colour];
    if ((board.piece_bb[PAWN] | board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & own) return 1;
    int knights = pop_count(board.piece_bb[KNIGHT] & own);
    int bishops = pop_count(board.piece_bb[BISHOP] & own);
    return knights >= 2 || bishops >= 2 || (knights >= 1 && bishops >= 1);
}

static int32_t game_phase() {
    int knights_bishops = pop_count(board.piece_bb[KNIGHT] | board.piece_bb[BISHOP]);
    int rooks = pop_count(board.piece_bb[ROOK]);
    int queens = pop_count(board.piece_bb[QUEEN]);
    int pieces = board.piece_count[WHITE] + board.piece_count[BLACK];
    int sum = 2 * std::min(pieces, 16);
    if (board.castle_rights & (CASTLE_WK | CASTLE_WQ)) sum += 8;
    if (board.castle_rights & (CASTLE_BK | CASTLE_BQ)) sum += 8;
    sum += pop_count(board.piece_bb[PAWN]);
    sum += std::min(3 * knights_bishops, 18);
    sum += std::min(5 * rooks, 20);
    sum += std::min(9 * queens, 18);
    sum += pop_count(board.occupied_bb & (RANK_1_BB | RANK_8_BB)) / 2;
    return MAX_PHASE - sum;
}

// Everything one colour scores for itself: material and piece squares,
// development, the pieces, king safety and passed pawns. The pawn record
// must be current. The sums are 16-bit and wrap, as the weights were tuned
// with; kept local, they stay in registers.
static inline void evaluate_side(int c, EVAL_INFO* info, int16_t& mg_out, int16_t& eg_out) {
    const BITBOARD own = board.color_bb[c];
    int16_t mg = 0, eg = 0;

    for (BITBOARD b = own & ~board.piece_bb[KING]; b; b &= b - 1) {
        int s = first_square(b);
        int p = board.piece[s];
        mg = int16_t(mg + piece_value[p] + piece_square_value[c][p][s]);
        eg = int16_t(eg + piece_endgame_value[p]);
    }
    info->material[c] = mg;

    // Minor pieces left at home cost more once the queen has gone out early.
    BITBOARD minors = (board.piece_bb[KNIGHT] | board.piece_bb[BISHOP]) & own;
    int16_t d = development_value[pop_count(minors & development_mask[c])];
    if (d < development_value[1] && board.piece[c == WHITE ? 3 : 59] != QUEEN)
        d = int16_t(d + early_queen_value);
    mg = int16_t(mg + d);

    int16_t v = 0;
    for (BITBOARD b = board.piece_bb[KNIGHT] & own; b; b &= b - 1)
        v = int16_t(v + evaluate_knight(first_square(b), c));
    mg = int16_t(mg + v);
    eg = int16_t(eg + v);

    BITBOARD bishops = board.piece_bb[BISHOP] & own;
    v = (bishops & (bishops - 1)) ? bishop_pair_value : int16_t(0);
    for (BITBOARD b = bishops; b; b &= b - 1)
        v = int16_t(v + evaluate_bishop(first_square(b), c));
    mg = int16_t(mg + v);
    eg = int16_t(eg + v);

    v = 0;
    for (BITBOARD b = board.piece_bb[ROOK] & own; b; b &= b - 1)
        v = int16_t(v + evaluate_rook(first_square(b), c));
    mg = int16_t(mg + v);
    eg = int16_t(eg + v);

    v = 0;
    for (BITBOARD b = board.piece_bb[QUEEN] & own; b; b &= b - 1)
        v = int16_t(v + evaluate_queen(first_square(b), c));
    mg = int16_t(mg + v);
    eg = int16_t(eg + v);

    int16_t k = evaluate_king_safety(c);
    info->king_safety[c] = k;
    mg = int16_t(mg + k);
    eg = int16_t(eg + k / 2);

    int16_t q = evaluate_passed_pawns(c);
    mg = int16_t(mg + q / 4);
    eg = int16_t(eg + q);

    mg_out = mg;
    eg_out = eg;
}

VALUE evaluate(EVAL_INFO* info) {
    eval_hash_probes++;
    EVAL_ENTRY* entry = &eval_hash_table[key_index(eval_hash_index, board.hashkey, eval_hash_size)];
    if (entry->hashkey == board.hashkey) {
        eval_hash_hits++;
        *info = entry->info;
        return info->score;
    }

    int32_t phase = game_phase();
    ASSERT(phase >= 0 && phase <= MAX_PHASE);
    info->phase = phase;

    const int stm = board.side_tm, opp = board.side_ntm;
    // The sums wrap at 16 bits, so the order in which terms are added does
    // not matter; the pawn record comes first because the pieces read it.
    int16_t pawns = evaluate_pawns();
    int16_t mg[2], eg[2];
    start_attacks();
    evaluate_side(WHITE, info, mg[WHITE], eg[WHITE]);
    evaluate_side(BLACK, info, mg[BLACK], eg[BLACK]);
    // The term that needs both sides' attacks.
    for (int c = WHITE; c <= BLACK; c++) {
        const BITBOARD* by = eval_attacks.by[c];
        eval_attacks.all[c] = by[PAWN] | by[KNIGHT] | by[BISHOP] | by[ROOK] | by[QUEEN] | by[KING];
    }
    for (int c = WHITE; c <= BLACK; c++) {
        const int16_t t = evaluate_threats(c);
        mg[c] = int16_t(mg[c] + t);
        eg[c] = int16_t(eg[c] + t);
    }

    mg[stm] = int16_t(mg[stm] + pawns + side_tm_value);
    eg[stm] = int16_t(eg[stm] + pawns + side_tm_value + evaluate_endgame());

    int32_t endgame = int32_t(eg[stm]) - eg[opp];
    if (endgame != 0) endgame = endgame * (128 - drawish_endgame_share(endgame > 0 ? stm : opp)) / 128;
    int32_t s = (int32_t(mg[stm]) - mg[opp]) * (MAX_PHASE - phase) + endgame * phase;
    VALUE result = VALUE(s / MAX_PHASE);

    info->score = result;
    entry->hashkey = board.hashkey;
    entry->info = *info;
    return result;
}
