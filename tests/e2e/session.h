// A live session with the real binary, as a GUI holds one: lines written to
// its standard input one at a time, replies awaited with a generous time-out,
// the input closed or the process awaited at the end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e.h"

class Session {
public:
    // Starts the engine in a fresh working directory; `files` are written
    // there first (YARVO.ini among them, if given).
    explicit Session(const std::vector<std::pair<std::string, std::string>>& files = {}) {
        char dir_template[] = "/tmp/yarvo_session_XXXXXX";
        dir = mkdtemp(dir_template);
        for (const auto& [name, text] : files) {
            std::ofstream f(dir + "/" + name, std::ios::binary);
            f << text;
        }
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execl(YARVO_BINARY, "yarvo", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_engine = in[1];
        from_engine = out[0];
        // A dead engine must not kill the test with SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
    }

    ~Session() {
        close_input();
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            exited = true;
        }
        while (read_some(0)) {
        }
        if (from_engine >= 0) close(from_engine);
        // The engine ends with status 0 after a failed check; the test fails.
        expect_no_failed_check(out);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Writes raw bytes (a line with its newline, or anything else).
    bool send(const std::string& bytes) {
        if (to_engine < 0) return false;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(to_engine, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    // Waits until `text` appears in the output after position `from` (by
    // default, after what earlier waits consumed); true if it did within the
    // time-out. The output up to the end of the match is then consumed.
    bool wait_for(const std::string& text, int seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            size_t at = out.find(text, consumed);
            if (at != std::string::npos) {
                consumed = at + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            read_some(50);
        }
    }

    // The same for the first line (from the start of a line) that the
    // pattern matches in full.
    bool wait_for_line(const std::regex& pattern, int seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            size_t start = consumed;
            while (start < out.size()) {
                size_t end = out.find('\n', start);
                if (end == std::string::npos) break;
                if (std::regex_match(out.begin() + long(start), out.begin() + long(end), pattern)) {
                    consumed = end + 1;
                    return true;
                }
                start = end + 1;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            read_some(50);
        }
    }

    void close_input() {
        if (to_engine >= 0) close(to_engine);
        to_engine = -1;
    }

    // Waits for the engine to end; its exit status, or 128 + signal, or -1
    // if it is still running after the time-out (then it is killed).
    int wait_exit(int seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!exited) {
            read_some(10);
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                exited = true;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                exited = true;
                return -1;
            }
        }
        while (read_some(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string out;  // everything the engine printed so far
    std::string dir;  // its working directory
    pid_t pid = -1;

private:
    // Reads what is there within `ms`; false at end of output or on nothing.
    bool read_some(int ms) {
        if (from_engine < 0) return false;
        pollfd p = {from_engine, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buffer[65536];
        ssize_t n = read(from_engine, buffer, sizeof(buffer));
        if (n <= 0) {
            if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return false;
        }
        out.append(buffer, size_t(n));
        return true;
    }

    int to_engine = -1, from_engine = -1;
    int status = 0;
    bool exited = false;
    size_t consumed = 0;
};
