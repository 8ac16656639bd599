/*
 * Joins message pieces into one timestamped line and hands it to a display. composeStatusLine
 * takes the time as an argument, so equal input gives equal text; the clock is read only for
 * showStatus.
 */
#include "front/status.hpp"

#include <chrono>
#include <cstdio>

#include "front/local_time.hpp"

namespace duoglance {

namespace {

std::tm localNow() {
    return localTimeOf(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

}  // namespace

std::string composeStatusLine(std::initializer_list<std::string_view> texts, const std::tm& time) {
    std::string line = " ";
    bool first = true;
    for (std::string_view text : texts) {
        // An empty text still gets its blank. {"a", "b"} at 9:05:07 gives " a b - 09:05:07".
        if (!first) {
            line += ' ';
        }
        line += text;
        first = false;
    }
    char clock[16];
    // Two digits each for any valid time, so the text always fits.
    (void)std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", time.tm_hour, time.tm_min,
                        time.tm_sec);
    line += " - ";
    line += clock;
    return line;
}

void showStatus(StatusLineDisplay& display, std::initializer_list<std::string_view> texts) {
    display.setStatusText(composeStatusLine(texts, localNow()));
}

}  // namespace duoglance
