// The EPD reader: any file runs through the evaluation symmetry test and,
// for its first few records, a test-suite run of one millisecond a
// position; the board stays sound throughout.
#include "fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    fuzz_reset();
    // A suite run searches every record: a few records keep inputs quick.
    size_t cut = 0;
    for (int lines = 0; cut < size && lines < 4; cut++)
        if (data[cut] == '\n') lines++;
    const char* path = fuzz_file("fuzz.epd", data, cut);
    test_eval(path);
    verify();
    set_time_control(0, 0, 1);
    test_epd(path);
    verify();
    set_time_control(0, 300000, 0);
    max_depth = 0;
    return 0;
}
