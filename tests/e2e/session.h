// A live conversation with the real yarvo binary over pipes, as a GUI holds
// one: write a line, wait (with a generous time-out) for the reply that is
// expected, and only then write the next; close the input or await the end
// of the process at the end. Nothing here sleeps for a fixed time; every wait
// ends as soon as the awaited text has arrived or the engine's output ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e.h"

class Session {
public:
    // Starts the engine in a fresh working directory; `files` are written
    // there first (YARVO.ini among them, if given). With `terminal` its
    // standard input is a terminal (a pseudo-terminal without echo, lines
    // delivered as they are ended, as a user types them) instead of a pipe;
    // a `raw` terminal passes every byte through as it comes (no line
    // editing, no control characters acted on, no limit to a line).
    explicit Session(const std::vector<std::pair<std::string, std::string>>& files = {},
                     bool terminal = false, bool raw = false) {
        char dir_template[] = "/tmp/yarvo_session_XXXXXX";
        dir = mkdtemp(dir_template);
        for (const auto& [name, text] : files) {
            std::ofstream f(dir + "/" + name, std::ios::binary);
            f << text;
        }
        int in[2], out_pipe[2];
        if (pipe(out_pipe) != 0) abort();
        if (terminal) {
            in[1] = posix_openpt(O_RDWR | O_NOCTTY);
            if (in[1] < 0 || grantpt(in[1]) != 0 || unlockpt(in[1]) != 0) abort();
            in[0] = open(ptsname(in[1]), O_RDWR | O_NOCTTY);
            termios mode;
            if (in[0] < 0 || tcgetattr(in[0], &mode) != 0) abort();
            if (raw) cfmakeraw(&mode);
            mode.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(in[0], TCSANOW, &mode);
        } else if (pipe(in) != 0) {
            abort();
        }
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            dup2(in[0], 0);
            dup2(out_pipe[1], 1);
            close(in[0]);
            close(in[1]);
            close(out_pipe[0]);
            close(out_pipe[1]);
            execl(YARVO_BINARY, "yarvo", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out_pipe[1]);
        to_engine = in[1];
        from_engine = out_pipe[0];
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

    // Writes one line or several; the text gets its last newline if it lacks
    // one. False if the engine no longer reads.
    bool send(const std::string& text) {
        std::string bytes = text;
        if (bytes.empty() || bytes.back() != '\n') bytes += '\n';
        for (size_t start = 0; start < bytes.size();) {
            size_t end = bytes.find('\n', start);
            log_output();
            log += ">> " + bytes.substr(start, end - start) + "\n";
            start = end + 1;
        }
        if (to_engine < 0) return false;
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = write(to_engine, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    // Waits until `text` appears in the output after what earlier waits
    // consumed; true if it did within the time-out. The output up to the end
    // of the match is then consumed.
    bool wait_for(const std::string& text, int seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            size_t at = out.find(text, consumed);
            if (at != std::string::npos) {
                consumed = at + text.size();
                return true;
            }
            if (!read_until(deadline)) return false;
        }
    }

    // Waits for the next whole line that `pattern` matches in full; true if
    // one came in time. The output up to the end of that line is consumed.
    bool wait_for_line(const std::regex& pattern, int seconds = 60) {
        return !next_line(pattern, true, seconds).empty();
    }

    // Waits for the next whole line in which `pattern` is found and returns
    // it; the lines before it are kept in `skipped()`. Returns "" (and the
    // test fails through the caller's check) if none comes in time or the
    // engine's output ends first.
    std::string expect(const std::string& pattern, int seconds = 60) {
        std::string line = next_line(std::regex(pattern), false, seconds);
        if (line.empty()) log += "!! no line matching /" + pattern + "/\n";
        return line;
    }

    // The lines that came before the one the last expect returned.
    const std::string& skipped() const { return skipped_lines; }

    // Everything sent (">> ") and received ("<< ") so far in the order it
    // happened, for failure messages.
    const std::string& transcript() {
        log_output();
        return log;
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
            // Keep reading, so that an engine with much left to say is not
            // blocked on a full pipe.
            if (!read_some(10) && from_engine < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (waitpid(pid, &status, WNOHANG) == pid) {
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
    // The next whole line after the consumed output that `pattern` matches
    // (in full, or anywhere in it), consuming the output up to its end; ""
    // if none comes in time.
    std::string next_line(const std::regex& pattern, bool whole, int seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        skipped_lines.clear();
        for (size_t start = consumed;;) {
            size_t end;
            while ((end = out.find('\n', start)) != std::string::npos) {
                auto first = out.begin() + long(start), last = out.begin() + long(end);
                if (whole ? std::regex_match(first, last, pattern) : std::regex_search(first, last, pattern)) {
                    consumed = end + 1;
                    return out.substr(start, end - start);
                }
                skipped_lines.append(first, last + 1);
                start = end + 1;
            }
            if (!read_until(deadline)) {
                skipped_lines.clear();
                return "";
            }
        }
    }

    // Reads until more output came; false once the deadline has passed or
    // the output has ended.
    bool read_until(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || from_engine < 0) return false;
            if (read_some(int(left.count() < 50 ? left.count() : 50))) return true;
        }
    }

    // Reads what is there within `ms`; false on nothing or at the end of
    // the output (the pipe is then closed).
    bool read_some(int ms) {
        if (from_engine < 0) return false;
        pollfd p = {from_engine, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buffer[65536];
        ssize_t n = read(from_engine, buffer, sizeof(buffer));
        if (n <= 0) {
            close(from_engine);
            from_engine = -1;
            return false;
        }
        out.append(buffer, size_t(n));
        return true;
    }

    // Adds the whole lines received since the last call to the transcript.
    void log_output() {
        for (size_t end; (end = out.find('\n', logged)) != std::string::npos; logged = end + 1)
            log += "<< " + out.substr(logged, end - logged) + "\n";
    }

    int to_engine = -1, from_engine = -1;
    int status = 0;
    bool exited = false;
    size_t consumed = 0, logged = 0;
    std::string skipped_lines, log;
};
