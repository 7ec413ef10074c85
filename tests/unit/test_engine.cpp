// The unit-test binary's entry and the engine start-up its tests share.
#include "test_engine.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>

#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "smp/smp.h"

void start_engine() {
    static bool started = false;
    if (started) return;
    started = true;
    char dir[] = "/tmp/yarvo_unit_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) abort();
    initialize_program(1);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
