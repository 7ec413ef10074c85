// Mates the search must find at a fixed depth, with their scores: the same
// table for one processor and for four.
#pragma once

#include "board/board.h"

struct MateCase {
    const char* fen;
    int plies;
    VALUE score;
};

inline const MateCase mate_cases[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, 32766},
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 5, 32764},
    {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 5, 32764},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 7, 32762},
    {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 7, 32762},
    // After Qg8+ Rxg8 a lone knight mates the king its own men smother.
    {"3r3k/6pp/7N/8/8/1Q6/8/7K w - - 0 1", 5, 32764},
};
