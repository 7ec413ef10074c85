// The unit-test binary's entry and the engine start-up its tests share.
#include "test_engine.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "smp/smp.h"

namespace {

// The engine itself ends with status 0 after a failed check, which CTest
// would count as a pass; here the test that triggered it fails instead.
// exit (not abort) so that the pool's exit handler still kills any child.
[[noreturn]] void fail_running_test() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    fprintf(stderr, "\n[  FAILED  ] %s.%s: an engine check failed (diagnosis above)\n",
            info ? info->test_suite_name() : "(no test)", info ? info->name() : "");
    fflush(stderr);
    exit(1);
}

// The worked examples of these tests (term values, exchange results, the
// pinned trees) were worked out with the hand-set weights, which
// weights/hand-set.ini keeps as evalparam lines: the tests run with those,
// so that a fit that moves the defaults changes none of them.
void use_hand_set_weights() {
    FILE* f = fopen(YARVO_TEST_DATA "/../../weights/hand-set.ini", "r");
    if (f == nullptr) abort();
    // Each line runs as the console runs it (comments included).
    char line[INPUT_BUFFER_SIZE];
    while (fgets(line, sizeof line, f) != nullptr)
        if (command(line) != 1) abort();
    fclose(f);
}

}  // namespace

void start_engine() {
    static bool started = false;
    if (started) return;
    started = true;
    char dir[] = "/tmp/yarvo_unit_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) abort();
    initialize_program(1);
    use_hand_set_weights();
}

void quiet_input() {
    static bool done = false;
    if (done) return;
    done = true;
    int fds[2];
    if (pipe(fds) == 0) dup2(fds[0], 0);
}

void expect_user_check_behaviour() {
    failed_check_hook = nullptr;
    dup2(2, 1);
}

int main(int argc, char** argv) {
    failed_check_hook = fail_running_test;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
