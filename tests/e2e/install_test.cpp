// The engine as a package: the command-line words a packaged program
// answers, and `cmake --install` into a temporary prefix (and under DESTDIR)
// with every installed file checked as its user would use it: the binary
// run bare, the manual page rendered by man, xboard's plugin entry read the
// way the GUI reads it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <set>

#include "e2e.h"

namespace {

struct Output {
    std::string out, err;
    int status;
};

// Runs `argv` in `dir` with `input` on standard input and the extra
// environment `env` ("NAME=value"); killed after `timeout_seconds`.
Output run_program(const std::vector<std::string>& argv, const std::string& dir = "/tmp",
                   const std::string& input = "", const std::vector<std::string>& env = {},
                   int timeout_seconds = 300) {
    char io_template[] = "/tmp/yarvo_io_XXXXXX";
    std::string io = mkdtemp(io_template);
    const std::string in_path = io + "/stdin", out_path = io + "/stdout",
                      err_path = io + "/stderr";
    write_text_file(in_path, input);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {read_text_file(out_path), read_text_file(err_path),
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

std::string make_temp_dir() {
    char dir_template[] = "/tmp/yarvo_install_XXXXXX";
    return mkdtemp(dir_template);
}

bool is_executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The command words the console's `help` lists.
std::set<std::string> help_commands() {
    Run run = run_engine("help\nexit\n");
    std::set<std::string> names;
    static const std::regex row(R"(^(?:\(yarvo\)1\. )?(\S+) {4,}\S)");
    for (const auto& line : lines_of(run.out)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) names.insert(m[1]);
    }
    return names;
}

// The arguments of a roff macro line, quoted ones kept whole.
std::vector<std::string> macro_arguments(const std::string& line) {
    std::vector<std::string> args;
    size_t i = line.find(' ');
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') i++;
        if (i >= line.size()) break;
        size_t end = line[i] == '"' ? line.find('"', i + 1) : line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        args.push_back(line.substr(line[i] == '"' ? i + 1 : i, end - i - (line[i] == '"')));
        i = end + (line[i] == '"' ? 1 : 0);
    }
    return args;
}

// The command words of the manual's COMMANDS section: the bold words of
// the tag after each .TP there (every argument of .B, the first, third and
// so on of .BI and .BR), so "hard / easy" names both commands and the
// italic argument names name none.
std::set<std::string> manual_commands(const std::string& page) {
    std::set<std::string> names;
    bool in_commands = false, tag_next = false;
    static const std::regex word(R"([A-Za-z][A-Za-z0-9_]*)");
    for (const auto& line : lines_of(page)) {
        if (line.rfind(".SH", 0) == 0) in_commands = line.find("COMMANDS") != std::string::npos;
        if (!in_commands) continue;
        if (line.rfind(".TP", 0) == 0) {
            tag_next = true;
            continue;
        }
        if (!tag_next) continue;
        tag_next = false;
        const bool alternating = line.rfind(".BI ", 0) == 0 || line.rfind(".BR ", 0) == 0;
        if (!alternating && line.rfind(".B ", 0) != 0) continue;
        std::vector<std::string> args = macro_arguments(line);
        for (size_t a = 0; a < args.size(); a += alternating ? 2 : 1)
            for (std::sregex_iterator it(args[a].begin(), args[a].end(), word), end; it != end; ++it)
                names.insert(it->str());
    }
    return names;
}

// Installs the build into `prefix` (staged under `destdir` when not empty)
// and returns cmake's status.
int cmake_install(const std::string& prefix, const std::string& destdir = "") {
    std::vector<std::string> env;
    if (!destdir.empty()) env.push_back("DESTDIR=" + destdir);
    Output o = run_program({YARVO_CMAKE, "--install", YARVO_BUILD_DIR, "--prefix", prefix}, "/tmp",
                           "", env);
    if (o.status != 0) ADD_FAILURE() << o.out << o.err;
    return o.status;
}

const std::string version_line = "YARVO Version 1.4.6031 RX";

// Checks the three installed files under `root` (the prefix, or DESTDIR
// followed by the prefix) for an install into `prefix`.
void check_installed_files(const std::string& root, const std::string& prefix) {
    const std::string binary = root + "/games/yarvo";
    const std::string manual = root + "/share/man/man6/yarvo.6";
    const std::string plugin = root + "/share/games/plugins/xboard/yarvo.eng";
    ASSERT_TRUE(is_executable_file(binary)) << binary;

    // xboard's plugin format: the spec line, the command that starts the
    // engine, the variants it plays, comma-separated.
    std::vector<std::string> entry = lines_of(read_text_file(plugin));
    ASSERT_EQ(entry.size(), 3u) << plugin;
    EXPECT_EQ(entry[0], "plugin spec 0.0");
    EXPECT_EQ(entry[1], prefix + "/games/yarvo") << "the command names the installed binary";
    std::set<std::string> variants;
    std::istringstream list(entry[2]);
    for (std::string v; std::getline(list, v, ',');) variants.insert(v);
    EXPECT_EQ(variants, std::set<std::string>{"chess"});

    // The binary, started the way a GUI starts it: bare, in a fresh working
    // directory, where it writes its log.
    EXPECT_EQ(run_program({binary, "--version"}).out, version_line + "\n");
    const std::string work = make_temp_dir();
    Output session = run_program({binary}, work, "force\ne4\nmoves\nexit\n");
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.out.rfind(version_line + "\n", 0), 0u) << session.out;
    EXPECT_NE(session.out.find(" moves: "), std::string::npos) << session.out;
    EXPECT_NE(read_text_file(work + "/logfile.txt").find(version_line), std::string::npos);

    // Started by an xboard GUI it answers protover with its feature list,
    // one feature a line, from ping to done.
    Output gui = run_program({binary}, make_temp_dir(), "xboard\nprotover 2\nquit\n");
    EXPECT_EQ(gui.status, 0);
    std::vector<std::string> features;
    for (const auto& line : lines_of(gui.out))
        if (line.find("feature ") != std::string::npos) features.push_back(line);
    ASSERT_EQ(features.size(), 19u) << gui.out;
    EXPECT_EQ(features.front(), "feature ping=1") << gui.out;
    EXPECT_EQ(features[11], "feature myname=\"YARVO1.4.6031 RX\"");
    EXPECT_EQ(features.back(), "feature done=1");

    // The manual page renders without a warning and carries the version.
    Output page = run_program({"man", "--warnings", "-l", manual}, "/tmp", "",
                              {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("COMMANDS"), std::string::npos);
    EXPECT_NE(read_text_file(manual).find(".TH YARVO 6 "), std::string::npos);
    EXPECT_NE(read_text_file(manual).find("\"YARVO 1.4.6031 RX\""), std::string::npos);
}

}  // namespace

TEST(CommandLine, VersionAndHelpAnswerAndExitOtherWordsAreRefused) {
    Output version = run_program({YARVO_BINARY, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, version_line + "\n");

    Output help = run_program({YARVO_BINARY, "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"Usage: yarvo", "standard input", "YARVO.ini", "logfile.txt", "man 6 yarvo"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    struct Refusal {
        std::vector<std::string> args;
        std::string named;
    };
    const Refusal refusals[] = {
        {{"-v"}, "-v"},
        {{"--versions"}, "--versions"},
        {{"xboard"}, "xboard"},
        {{""}, "''"},
        {{"--version", "--help"}, "--help"},
        {{"--help", "extra"}, "extra"},
        {{"bench", "1"}, "1"},
        {{"--help", "bench"}, "bench"},
    };
    for (const auto& r : refusals) {
        std::vector<std::string> argv{YARVO_BINARY};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        const std::string dir = make_temp_dir();
        Output o = run_program(argv, dir, "exit\n");
        EXPECT_EQ(o.status, 2) << r.named;
        EXPECT_EQ(o.out, "") << r.named << ": the engine must not start";
        EXPECT_NE(o.err.find("unexpected argument"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(r.named), std::string::npos) << o.err;
        struct stat st;
        EXPECT_NE(stat((dir + "/logfile.txt").c_str(), &st), 0) << r.named << ": no log is written";
    }
}

// Engine-testing frameworks build an engine with `make EXE=NAME` from the
// top of its checkout and then run `NAME bench`.
TEST(Install, MakeBuildsTheReleaseBinaryWhereExeSays) {
#ifdef YARVO_SANITIZED
    GTEST_SKIP() << "make builds the release binary; the release tests check it";
#endif
    const std::string source = std::string(YARVO_TEST_DATA) + "/../..";
    const std::string dir = make_temp_dir();
    Output made = run_program({"make", "-C", source, "EXE=" + dir + "/engine", "BUILD_DIR=" + dir + "/build",
                               std::string("CMAKE=") + YARVO_CMAKE},
                              "/tmp", "", {}, 600);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_EQ(run_program({dir + "/engine", "--version"}).out, version_line + "\n");
}

TEST(Install, PrefixHoldsBinaryManualAndPluginEntry) {
    const std::string prefix = make_temp_dir() + "/usr";
    ASSERT_EQ(cmake_install(prefix), 0);
    check_installed_files(prefix, prefix);
}

TEST(Install, DestdirStagesTheFilesOfThePrefix) {
    const std::string destdir = make_temp_dir();
    const std::string prefix = "/opt/yarvo-staged";
    ASSERT_EQ(cmake_install(prefix, destdir), 0);
    check_installed_files(destdir + prefix, prefix);
    struct stat st;
    EXPECT_NE(stat(prefix.c_str(), &st), 0) << "nothing is written outside DESTDIR";
}

// A GUI's first word arrives after the console's prompt, which stands
// unfinished on its line; the engine's first reply must still be a line of
// its own, or the GUI loses it (xboard would take ping as unsupported, a UCI
// GUI would find no name). From the start-up file there is no prompt.
TEST(GuiStart, FirstReplyStandsOnALineOfItsOwn) {
    struct Case {
        const char* ini;
        const char* input;
        const char* first_reply;
    };
    const Case cases[] = {
        {"", "xboard\nprotover 2\nquit\n", "feature ping=1"},
        {"", "uci\nquit\n", "id name YARVO1.4.6031 RX"},
        {"xboard\n", "protover 2\nquit\n", "feature ping=1"},
        {"uci\n", "quit\n", "id name YARVO1.4.6031 RX"},
    };
    for (const Case& c : cases) {
        const ::Run run = run_engine(c.input, c.ini);
        EXPECT_EQ(run.status, 0);
        const std::vector<std::string> lines = lines_of(run.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.first_reply), lines.end())
            << c.ini << c.input << run.out;
        const std::string banner = "YARVO Version 1.4.6031 RX\n\n";
        EXPECT_EQ(run.out.rfind(banner, 0), 0u) << run.out;
        // Only the prompt's line is ended: no blank line when there was none.
        if (c.ini[0] != 0) {
            EXPECT_EQ(run.out.substr(banner.size(), 1), std::string(c.first_reply, 1)) << run.out;
        }
    }
}

TEST(Manual, ListsEveryCommandThatHelpLists) {
    const std::set<std::string> listed = manual_commands(read_text_file(YARVO_MANUAL));
    const std::set<std::string> help = help_commands();
    ASSERT_GT(help.size(), 10u);
    for (const auto& name : help)
        EXPECT_TRUE(listed.count(name))
            << "`help` lists " << name << " but doc/yarvo.6 does not: give it a line (.TP, then"
            << " .B or .BI with the command) in its group of the COMMANDS section";
}
