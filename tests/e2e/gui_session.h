// A live conversation with the real yarvo binary over pipes, as a GUI holds
// one: write a line, wait (with a generous time-out) for the reply that is
// expected, and only then write the next. Nothing here sleeps for a fixed
// time; every wait ends as soon as the awaited text has arrived.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>

#include "e2e.h"

class GuiSession {
public:
    // Starts the engine in a fresh working directory.
    GuiSession() {
        char dir_template[] = "/tmp/yarvo_e2e_XXXXXX";
        dir_ = mkdtemp(dir_template);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) abort();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(127);
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]); close(in[1]); close(out[0]); close(out[1]);
            execl(YARVO_BINARY, "yarvo", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_engine_ = in[1];
        from_engine_ = out[0];
        signal(SIGPIPE, SIG_IGN);
    }

    ~GuiSession() {
        close_input();
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (from_engine_ >= 0) close(from_engine_);
    }

    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    void send(const std::string& line) {
        transcript_ += ">> " + line + "\n";
        std::string text = line + "\n";
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0 && to_engine_ >= 0) {
            ssize_t n = write(to_engine_, p, left);
            if (n <= 0) break;
            p += n;
            left -= size_t(n);
        }
    }

    // Waits for a whole line that matches `pattern` and returns it; the
    // lines before it are kept in `skipped()`. Returns "" (and the test
    // fails through the caller's check) if none comes in time or the engine
    // ends first.
    std::string expect(const std::string& pattern, int timeout_seconds = 60) {
        std::regex re(pattern);
        skipped_.clear();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
        for (;;) {
            size_t newline;
            while ((newline = pending_.find('\n')) != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                transcript_ += "<< " + line + "\n";
                if (std::regex_search(line, re)) return line;
                skipped_ += line + "\n";
            }
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline || !read_some(deadline - now)) {
                transcript_ += "!! no line matching /" + pattern + "/\n";
                return "";
            }
        }
    }

    // The lines that arrived before the one the last expect returned.
    const std::string& skipped() const { return skipped_; }

    // Everything sent and received so far, for failure messages.
    const std::string& transcript() const { return transcript_; }

    void close_input() {
        if (to_engine_ >= 0) close(to_engine_);
        to_engine_ = -1;
    }

    // Waits for the engine to end; its exit status, or -1 if it did not end
    // in time (it is then killed).
    int wait_exit(int timeout_seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
        int status = 0;
        for (;;) {
            // Keep reading, so that an engine with much left to say is not
            // blocked on a full pipe.
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            read_some(std::chrono::milliseconds(20));
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                while (read_some(std::chrono::milliseconds(0))) {}
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        status_ = 128 + SIGKILL;
        return -1;
    }

private:
    // Reads what the engine has written, waiting at most `wait`; false at
    // the end of its output or when nothing came in time.
    template <class Duration>
    bool read_some(Duration wait) {
        if (from_engine_ < 0) return false;
        pollfd p = {from_engine_, POLLIN, 0};
        int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
        if (poll(&p, 1, ms < 0 ? 0 : ms) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(from_engine_, buffer, sizeof(buffer));
        if (n <= 0) {
            close(from_engine_);
            from_engine_ = -1;
            return false;
        }
        pending_.append(buffer, size_t(n));
        return true;
    }

    std::string dir_;
    pid_t pid_ = -1;
    int to_engine_ = -1, from_engine_ = -1;
    int status_ = -1;
    std::string pending_, skipped_, transcript_;
};
