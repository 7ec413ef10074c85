// Helpers shared by the board machinery's tests: comparing the position part
// of the board record, reading moves in coordinate form, and a seeded random
// walk through legal moves.
#pragma once

#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "board/board.h"

// Every field of the position that make_move and unmake_move may touch.
struct Snapshot {
    BITBOARD piece_bb[6], color_bb[2], occupied_bb;
    uint8_t piece[64];
    int8_t color[64];
    int king_square[2], piece_count[2];
    int side_tm, side_ntm, ep_square, castle_rights, fifty_count, move_number;
    uint64_t hashkey, pawn_hashkey;
    // Index of the current entry in the history, so a move made but not taken back shows up here
    // even when the rest of the position is equal.
    long entries;
};

// The parameter hides the global of the same name, so the default argument and the history base
// have to say ::board.
inline Snapshot snapshot(const BOARD& board = ::board) {
    Snapshot s;
    memcpy(s.piece_bb, board.piece_bb, sizeof s.piece_bb);
    memcpy(s.color_bb, board.color_bb, sizeof s.color_bb);
    s.occupied_bb = board.occupied_bb;
    memcpy(s.piece, board.piece, sizeof s.piece);
    memcpy(s.color, board.color, sizeof s.color);
    for (int c = 0; c < 2; c++) {
        s.king_square[c] = board.king_square[c];
        s.piece_count[c] = board.piece_count[c];
    }
    s.side_tm = board.side_tm;
    s.side_ntm = board.side_ntm;
    s.ep_square = board.ep_square;
    s.castle_rights = board.castle_rights;
    s.fifty_count = board.fifty_count;
    s.move_number = board.move_number;
    s.hashkey = board.hashkey;
    s.pawn_hashkey = board.pawn_entry.pawn_hashkey;
    s.entries = long(board.game_entry - ::board.game_stack);   // copies still point into the one history
    return s;
}

// Uses EXPECT rather than ASSERT throughout, so one call reports every field that differs; where
// labels each message with the step being checked.
inline void expect_same_position(const Snapshot& a, const Snapshot& b, const std::string& where) {
    for (int p = 0; p < 6; p++) EXPECT_EQ(a.piece_bb[p], b.piece_bb[p]) << where << " piece_bb " << p;
    for (int c = 0; c < 2; c++) {
        EXPECT_EQ(a.color_bb[c], b.color_bb[c]) << where << " color_bb " << c;
        EXPECT_EQ(a.king_square[c], b.king_square[c]) << where << " king_square " << c;
        EXPECT_EQ(a.piece_count[c], b.piece_count[c]) << where << " piece_count " << c;
    }
    EXPECT_EQ(a.occupied_bb, b.occupied_bb) << where;
    EXPECT_EQ(0, memcmp(a.piece, b.piece, sizeof a.piece)) << where << " piece[]";
    EXPECT_EQ(0, memcmp(a.color, b.color, sizeof a.color)) << where << " color[]";
    EXPECT_EQ(a.side_tm, b.side_tm) << where;
    EXPECT_EQ(a.side_ntm, b.side_ntm) << where;
    EXPECT_EQ(a.ep_square, b.ep_square) << where;
    EXPECT_EQ(a.castle_rights, b.castle_rights) << where;
    EXPECT_EQ(a.fifty_count, b.fifty_count) << where;
    EXPECT_EQ(a.hashkey, b.hashkey) << where;
    EXPECT_EQ(a.pawn_hashkey, b.pawn_hashkey) << where;
    EXPECT_EQ(a.move_number, b.move_number) << where;
    EXPECT_EQ(a.entries, b.entries) << where;
}

inline void expect_same_position(const BOARD& a, const BOARD& b, const std::string& where) {
    expect_same_position(snapshot(a), snapshot(b), where);
}

// Ranks count in eights from a1 = 0: "e4" gives 3 * 8 + 4 = 28 and "h8" gives 63. The text is not
// checked, so it must start with a file letter a to h and a rank digit 1 to 8.
inline int square_of(const char* s) { return (s[1] - '1') * 8 + (s[0] - 'a'); }

// The set holding just the named square.
inline BITBOARD sq(const char* s) { return BITBOARD(1) << square_of(s); }

// "e2e4", "e7e8q": coordinate text to a move word.
inline MOVE coord(const char* s) {
    int promote = 0;
    if (s[4]) promote = int(strchr("pnbrq", s[4]) - "pnbrq");
    return make_move_word(square_of(s), square_of(s + 2), promote);
}

// The reverse of coord: squares 12 and 28 give "e2e4". A promotion code of 0 adds no letter, and 4
// adds 'q'.
inline std::string coord_string(MOVE m) {
    std::string t;
    int from = move_from(m), to = move_to(m);
    t += char('a' + (from & 7)); t += char('1' + (from >> 3));
    t += char('a' + (to & 7)); t += char('1' + (to >> 3));
    if (move_promote(m)) t += "pnbrq"[move_promote(m)];
    return t;
}

// Takes a half-open range: end is one past the last move, and an empty range gives an empty
// string.
inline std::string list_string(const MOVE* first, const MOVE* end) {
    std::string t;
    for (const MOVE* m = first; m < end; m++) {
        if (m != first) t += ' ';
        t += coord_string(*m);
    }
    return t;
}

// A small fixed-seed generator so the random walks repeat exactly.
struct TestRandom {
    uint64_t state;
    // A linear congruential step that relies on 64-bit wraparound. The low bits of such a state
    // repeat with short periods, so only the top 31 are used. The result lies in 0 to n - 1, and n
    // must not be 0.
    uint32_t next(uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33) % n;
    }
};
