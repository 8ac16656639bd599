/*
 * Passes the application's life cycle on to the platform's operations, keeping no state here. Two
 * error routes are handed over as callbacks: the error box at initialisation, and, for fatal
 * start-up failures, a message on standard error that ends the process.
 */
#include "toolkit/application.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "errors/error.hpp"
#include "toolkit/error_box.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

namespace {

[[noreturn]] void reportStartupFailure(const std::string& what) noexcept {
    // Standard error is all there is to tell; if it fails there is no one to tell that.
    (void)std::fprintf(stderr, "Error: unhandled exception: %s [%s]\n", what.c_str(),
                       std::string(kindName(ErrorKind::wWindow)).c_str());
    (void)std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers and need not flush open streams, hence the
    // fflush before it.
    std::_Exit(1);
}

}  // namespace

Application::Application(int& argc, char** argv) {
    platform::operations().initialise(argc, argv, &showErrorBox);
}

Application::~Application() {
    platform::operations().terminate();
}

int Application::runMessageLoop() {
    return platform::operations().runMessageLoop();
}

void routeStartupFailures() {
    platform::operations().routeStartupFailures(&reportStartupFailure);
}

void setDesktopEntry(const std::string& id) {
    platform::operations().setDesktopEntry(id);
}

void restoreMessageHandling() {
    platform::operations().restoreMessageHandling();
}

}  // namespace duoglance::toolkit
