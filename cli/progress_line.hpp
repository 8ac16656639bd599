// The progress of a long run on standard error: "12/340 pairs, 1 failed, 0:04 elapsed, about
// 1:49 left". On a terminal one line, rewritten in place (a carriage return and blanks over
// what is left of the last one; no terminal escapes), at most ten times a second; anywhere else
// plain lines, at most one a second, so that a CI log grows slowly. The last state is always
// shown when the run ends. Not thread-safe: callers hold their own lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>

namespace duoglance {

class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool terminal, std::size_t total);

    void update(std::size_t done, std::size_t failed);
    // The final line, ended with a newline.
    void finish(std::size_t done, std::size_t failed);

    // The text for the given state at elapsed seconds.
    static std::string text(std::size_t done, std::size_t total, std::size_t failed,
                            double elapsed);

private:
    using Clock = std::chrono::steady_clock;
    void show(std::size_t done, std::size_t failed, bool last);

    std::ostream& err_;
    bool terminal_;
    std::size_t total_;
    Clock::time_point start_;
    Clock::time_point shown_;
    bool anyShown_ = false;
    std::size_t width_ = 0;  // of the line on the terminal now
};

}  // namespace duoglance
