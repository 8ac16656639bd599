// The application object: must exist before any control and outlive them all; runs the message
// loop. One at a time.
//
// Events reach our handlers through it. Each handler of ours already sends its errors to the
// error box; the application's dispatch is the last line, so that nothing thrown ever unwinds
// into the platform.
#pragma once

#include <string>

namespace duoglance::toolkit {

class Application {
public:
    // argc and argv are the program's own and must outlive the application; the platform may
    // take its own options out of them. Throws wWindowError when the window system cannot be
    // reached (on Qt a fatal failure ends the program instead, see routeStartupFailures).
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the message loop until the last frame is closed; its exit code.
    int runMessageLoop();
};

// Makes a fatal failure of the window system during start-up (no display, no platform plugin)
// end the program the way every start-up error does: "Error: unhandled exception: " + the
// message + " [wWindowError]" on standard error, and exit code 1, instead of an abort.
void routeStartupFailures();
// Names the program's desktop entry (its file name without ".desktop"), by which the desktop
// matches the windows to the entry's name and icon (the Wayland app id, for one). Needs the
// application object.
void setDesktopEntry(const std::string& id);

// The platform's own message handling again, once start-up is over.
void restoreMessageHandling();

}  // namespace duoglance::toolkit
