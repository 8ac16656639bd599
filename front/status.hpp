// The status line: the one way any message reaches the status bar.
//
// A status line is a blank, the message, " - " and the local time as HH:MM:SS. The front end
// composes it; whatever shows it (the window, through its status bar; a test) implements
// StatusLineDisplay.
#pragma once

#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

namespace duoglance {

class StatusLineDisplay {
public:
    virtual ~StatusLineDisplay() = default;
    // Replaces the line shown (the first part of the window's status bar).
    virtual void setStatusText(const std::string& line) = 0;
};

// " " + the texts joined by single blanks + " - " + hh:mm:ss of time.
std::string composeStatusLine(std::initializer_list<std::string_view> texts, const std::tm& time);

// Composes the line with the local time of this moment and shows it on display.
void showStatus(StatusLineDisplay& display, std::initializer_list<std::string_view> texts);

}  // namespace duoglance
