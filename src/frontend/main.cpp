// The program's entry: everything happens in the main loop.
#include "frontend/frontend.h"

int main() { return yarvo_main(); }
