/*
 * Turns counts of finished and failed pairs into progress text and writes it to a stream. Calls to
 * update pass a time gate before they reach show, while finish goes straight there, so the end
 * state appears however recently a line was written. show records the time of the last output,
 * which update's gate reads next, and the width of the terminal line it must cover next time.
 */
#include "cli/progress_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace duoglance {

namespace {

// Fractions of a second are dropped and negative times become zero; hours appear only from 3600 s
// on. 65.9 gives "1:05" and 3725 gives "1:02:05".
std::string clockText(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, seconds));
    char text[48];
    if (whole >= 3600) {
        (void)std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                            whole % 60);
    } else {
        (void)std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool terminal, std::size_t total)
    : err_(err), terminal_(terminal), total_(total), start_(Clock::now()), shown_(start_) {}

std::string ProgressLine::text(std::size_t done, std::size_t total, std::size_t failed,
                               double elapsed) {
    std::string line = std::to_string(done) + "/" + std::to_string(total) + " pairs, " +
                       std::to_string(failed) + " failed, " + clockText(elapsed) + " elapsed";
    // Without a finished pair there is no rate to divide by, and done beyond total would wrap the
    // unsigned subtraction. With 3 of 10 done after 4 s, 4 / 3 * 7 = 9.33 is rounded up to "0:10".
    if (done > 0 && done < total) {
        const double left = elapsed / static_cast<double>(done) * static_cast<double>(total - done);
        line += ", about " + clockText(std::ceil(left)) + " left";
    }
    return line;
}

void ProgressLine::update(std::size_t done, std::size_t failed) {
    const auto now = Clock::now();
    const auto gap = terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
    if (anyShown_ && now - shown_ < gap) {
        return;
    }
    if (!anyShown_ && !terminal_ && now - start_ < gap) {
        return;  // a short run shows only its last line
    }
    show(done, failed, false);
}

void ProgressLine::finish(std::size_t done, std::size_t failed) {
    show(done, failed, true);
}

void ProgressLine::show(std::size_t done, std::size_t failed, bool last) {
    const auto now = Clock::now();
    const std::string line =
        text(done, total_, failed, std::chrono::duration<double>(now - start_).count());
    if (terminal_) {
        err_ << '\r' << line;
        // A shorter line leaves the old tail on screen: after 50 characters, a line of 42 gets 8
        // blanks. Writing it again puts the cursor back at the end of its text.
        if (line.size() < width_) {
            err_ << std::string(width_ - line.size(), ' ') << '\r' << line;
        }
        width_ = line.size();
        if (last) {
            err_ << '\n';
        }
    } else {
        err_ << line << '\n';
    }
    err_.flush();
    shown_ = now;
    anyShown_ = true;
}

}  // namespace duoglance
