// The Qt backend's application: one QApplication, made by initialise and ended by terminate,
// whose event dispatch is the last line before Qt: whatever a handler let escape goes to the
// neutral error box, owned by the nearest control of ours around the receiver.
#pragma once

#include <string>

#include "toolkit/platform.hpp"

namespace duoglance::toolkit::qt {

void initialise(int& argc, char** argv, platform::ErrorSink escaped);
void terminate() noexcept;
int runMessageLoop();

// Until restoreMessageHandling, a fatal Qt message (no display, no platform plugin) goes to
// report, with the last warning before it, which says what went wrong.
void routeStartupFailures(platform::StartupFailureSink report);
void restoreMessageHandling();

void setDesktopEntry(const std::string& id);

}  // namespace duoglance::toolkit::qt
