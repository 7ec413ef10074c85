// The engine's own key generator: a lagged rotate-and-xor stream with a fixed
// seed, so that the Zobrist keys (and with them the opening-book files) are
// the same on every run and every machine. Also the slot of a key in a table
// of any size, which the hash tables and the evaluation's caches share.
#include "board/board.h"

uint64_t random_buffer[32] = {
    0x4BA36ABDD2101F45ull, 0x6FE534CD2DFA03C1ull, 0x64D3ACE9AF613B66ull, 0xE084227D10B2E63Bull,
    0xF0891DAAFE3F9DC7ull, 0x769DFE43BCFA4141ull, 0xB6BF3B95B2DF9B65ull, 0x235673BBF5199F3Aull,
    0x899DC6230B46A815ull, 0x3218ABA366F1A731ull, 0xCF5CD8980A7C06D7ull, 0xC76089F5F18EF3F3ull,
    0x40D5055ED352D4AEull, 0xA5C15365158108BFull, 0xD1E58C8C50E29E38ull, 0x47B89B586E54BB01ull,
    0x192A216DD430EB7Full, 0x0F7DD278B7855A81ull, 0x59F35D5AC1AA2981ull, 0xC68B03F3E69E2149ull,
    0x54E622B4FC83C00Dull, 0x92CF04D3C7A040F1ull, 0x57E76935FC1A0C6Eull, 0x8F7F8B7FED89075Dull,
    0x0A38DA42AA3BDCB3ull, 0xAFB12452313261F8ull, 0x3BB14865EB39354Aull, 0x77E0AE034986274Dull,
    0x1CB7789893230D4Cull, 0x3789C9E12DF2B254ull, 0x1BEFBF17DD838805ull, 0x78472F6734FA698Dull,
};
int rp1 = 0, rp2 = 1;
static uint64_t x = 0;

static uint64_t rotl(uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }

// rp1 walks the even slots and rp2 the odd ones, so only the even slots are
// ever rewritten.
uint64_t random_hashkey() {
    uint64_t next = rotl(random_buffer[rp1], 7) ^ rotl(random_buffer[rp2], 3);
    random_buffer[rp1] = next;
    x ^= next;
    rp1 = (rp1 + 2) & 31;
    rp2 = (rp2 + 2) & 31;
    return x;
}

void key_index_build(KEY_INDEX& index, uint64_t size) {
    if (size == 0) size = 1;   // never a table size; kept from dividing by zero
    index.size = size;
    index.mask = size - 1;
    index.magic = 0;
    index.shift = 0;
    if ((size & (size - 1)) == 0) return;
    // l = ceil(log2 size); magic = floor(2^64 (2^l - size) / size) + 1, so
    // that for every key the quotient is (t + ((key - t) >> 1)) >> (l - 1)
    // with t the high word of key * magic.
    int l = 64 - __builtin_clzll(size - 1);
    uint64_t excess = l == 64 ? 0 - size : (uint64_t(1) << l) - size;
    index.magic = uint64_t(((unsigned __int128)excess << 64) / size) + 1;
    index.shift = l - 1;
}
