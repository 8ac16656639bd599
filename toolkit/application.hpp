// The application object: must exist before any window; runs the message loop.
//
// Events reach our handlers through it. Each handler of ours already sends its errors to the
// error box; notify() is the last line, so that nothing thrown ever unwinds into Qt.
#pragma once

#include <QApplication>

#include <string>

namespace duoglance::toolkit {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs the message loop until the last window is closed.
    int runMessageLoop();
};

// Makes a fatal failure of the window system during start-up (no display, no platform plugin)
// end the program the way every start-up error does: "Error: unhandled exception: " + the
// message + " [wWindowError]" on standard error, and exit code 1, instead of an abort.
void routeStartupFailures();
// Names the program's desktop entry (its file name without ".desktop"), by which the desktop
// matches the windows to the entry's name and icon (the Wayland app id, for one).
void setDesktopEntry(const std::string& id);

// Qt's own message handling again, once start-up is over.
void restoreMessageHandling();

}  // namespace duoglance::toolkit
