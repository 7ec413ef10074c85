// Split points: nodes whose remaining moves several processors share. With a
// pool of one processor no split point is ever created, so each operation
// here leaves the processor where it is.
#include "smp/smp.h"
#include "search/search.h"

int32_t split(SEARCH_BLOCK*, int32_t, int32_t) { return -1; }

SEARCH_BLOCK* attach(int32_t) { return nullptr; }

void move_list_get(SEARCH_BLOCK*) {}

void move_list_put(SEARCH_BLOCK*) {}

void merge(SEARCH_BLOCK*) {}

SEARCH_BLOCK* detach(SEARCH_BLOCK* block) { return block; }

SEARCH_BLOCK* update(SEARCH_BLOCK* block, int32_t) { return block; }

SEARCH_BLOCK* unsplit(SEARCH_BLOCK* block, int32_t) { return block; }

SEARCH_BLOCK* stop(SEARCH_BLOCK* block) { return block; }
