// The program's entry: everything happens in the main loop. The only
// command-line words are the two a packaged program answers without
// starting (--version, --help) and `bench`, the check that engine-testing
// frameworks run on every build; GUIs start the engine bare.
#include <cstdio>
#include <cstring>

#include "frontend/frontend.h"

namespace {

constexpr const char* usage_text =
    "Usage: yarvo [--version | --help | bench]\n"
    "\n"
    "YARVO is a chess engine. Started without arguments it reads commands and\n"
    "moves on standard input, one per line: first the lines of YARVO.ini in the\n"
    "working directory when that file exists, then what is typed or what a GUI\n"
    "sends. Everything it prints, and every line it reads from standard input,\n"
    "is appended to logfile.txt in the working directory. Type \"help\" for the\n"
    "console commands; xboard and UCI GUIs switch it to their protocol with\n"
    "\"xboard\" or \"uci\".\n"
    "\n"
    "  --version   print the version line and exit\n"
    "  --help      print this text and exit\n"
    "  bench       run the benchmark on one processor and exit; its last line\n"
    "              reads \"N nodes M nps\"\n"
    "\n"
    "The manual page is yarvo(6): man 6 yarvo.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return yarvo_main();
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("YARVO Version %s\n", version_str);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(usage_text, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "bench") == 0) return yarvo_bench();
    // The word named is the first that is none of these, else the second.
    const int known = strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "--help") == 0 ||
                      strcmp(argv[1], "bench") == 0;
    const char* refused = argc == 2 || !known ? argv[1] : argv[2];
    fprintf(stderr,
            "yarvo: unexpected argument '%s'\n"
            "YARVO takes no argument but one of --version, --help and bench; it reads\n"
            "its commands on standard input. Try 'yarvo --help'.\n",
            refused);
    return 2;
}
