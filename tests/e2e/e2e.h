// Runs the real yarvo binary the way a GUI or a user would: in a fresh
// working directory, lines on standard input, the transcript from standard
// output and the exit status back.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The rows of the evaluation's parameter table: the tuner and the fit print
// one evalparam line for each.
constexpr int EVAL_ROWS = 29;

struct Run {
    std::string out;       // the transcript, without the pool's teardown lines
    int status;            // exit status, or 128 + signal number when killed
    std::string dir;       // the working directory the engine ran in
    std::string teardown;  // the "Killing process ..." lines of the ending engine
};

// Moves the lines the processor pool prints as it ends its children
// ("Killing process 1(pid=...)...", in the console and as comments under
// xboard; nothing under UCI) out of a transcript, so that the transcript
// reads the same whatever the number of processors.
inline std::string split_teardown(std::string& out) {
    std::string teardown;
    const std::string mark = "Killing process ";
    for (size_t p = out.find(mark); p != std::string::npos; p = out.find(mark, p)) {
        // Under xboard the line goes out as a comment, "# Killing process ...".
        size_t line = out.rfind('\n', p);
        line = line == std::string::npos ? 0 : line + 1;
        if (out.compare(line, p - line, "# ") == 0) p = line;
        size_t end = out.find('\n', p);
        end = end == std::string::npos ? out.size() : end + 1;
        teardown += out.substr(p, end - p);
        out.erase(p, end - p);
    }
    return teardown;
}

// The text of /proc/PID/stat, or "" once the process is gone. Read with
// plain reads: a process that ends while its entry is read makes the read
// fail (ESRCH), which a file stream would throw as an exception.
inline std::string proc_stat(const std::string& pid) {
    int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[1024];
    ssize_t n = read(fd, buffer, sizeof(buffer) - 1);
    close(fd);
    return n > 0 ? std::string(buffer, size_t(n)) : "";
}

// The processes whose parent is `pid`.
inline std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (dirent* e = readdir(proc)) {
        pid_t p = pid_t(atoi(e->d_name));
        if (p <= 0) continue;
        std::string text = proc_stat(e->d_name);
        size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            children.push_back(p);
    }
    closedir(proc);
    return children;
}

inline std::string& last_run_dir() {
    static std::string dir;
    return dir;
}

inline void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline std::string read_text_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A file the last run left in its working directory (logfile.txt, a book).
inline std::string read_file_in_last_dir(const std::string& name) {
    return read_text_file(last_run_dir() + "/" + name);
}

// A failed engine check (an assertion or the board self-check) ends the
// engine with status 0 after its diagnosis, as a user expects; a test that
// triggered one must fail all the same.
inline void expect_no_failed_check(const std::string& out) {
    static const std::regex report("(^|\n)(Assert failed\\. |cpu [0-9]+: [0-9]+ )");
    std::smatch m;
    if (std::regex_search(out, m, report))
        ADD_FAILURE() << "the engine reported a failed check:\n" << out.substr(size_t(m.position(0)), 2000);
}

// Starts the engine with `input` on standard input; `ini` becomes YARVO.ini
// when non-empty, `files` are written into the working directory first, and
// `args` are its command-line words. A run that outlives `timeout_seconds`
// is killed (status 128 + SIGKILL).
inline Run run_engine(const std::string& input, const std::string& ini = "",
                      const std::vector<std::pair<std::string, std::string>>& files = {},
                      int timeout_seconds = 300, const std::vector<std::string>& args = {}) {
    char dir_template[] = "/tmp/yarvo_e2e_XXXXXX";
    char io_template[] = "/tmp/yarvo_io_XXXXXX";
    std::string dir = mkdtemp(dir_template);
    std::string io = mkdtemp(io_template);
    last_run_dir() = dir;
    if (!ini.empty()) write_text_file(dir + "/YARVO.ini", ini);
    for (const auto& [name, text] : files) write_text_file(dir + "/" + name, text);
    const std::string in_path = io + "/stdin", out_path = io + "/stdout";
    write_text_file(in_path, input);

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        std::vector<char*> argv{const_cast<char*>("yarvo")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(YARVO_BINARY, argv.data());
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
    Run run;
    run.out = read_text_file(out_path);
    run.teardown = split_teardown(run.out);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.dir = dir;
    expect_no_failed_check(run.out);
    return run;
}

// Number of times `needle` occurs in `hay`.
inline int count_of(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
    return n;
}

// The number of processors the engine starts with when run from this test:
// four, or the number of cores this process may run on if that is fewer.
inline int default_processors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 4;
    const int cores = CPU_COUNT(&allowed);
    return cores < 4 ? cores : 4;
}
