// The status line: the one way any message reaches the status bar.
//
// A status line is a blank, the message, " - " and the local time as HH:MM:SS. The front end
// composes it; whatever shows it (the window's status bar, a test) implements StatusBar.
#pragma once

#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

namespace duoglance {

class StatusBar {
public:
    virtual ~StatusBar() = default;
    // Replaces the text of the bar's first (only) part.
    virtual void setStatusText(const std::string& line) = 0;
};

// " " + the texts joined by single blanks + " - " + hh:mm:ss of time.
std::string composeStatusLine(std::initializer_list<std::string_view> texts, const std::tm& time);

// Composes the line with the local time of this moment and puts it into the bar.
void showStatus(StatusBar& bar, std::initializer_list<std::string_view> texts);

}  // namespace duoglance
