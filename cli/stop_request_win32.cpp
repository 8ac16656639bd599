#include "cli/stop_request.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace duoglance {

namespace {

std::atomic<int> requested{0};

// Runs on a thread the system starts for the event. TRUE: handled; FALSE: the next handler, in
// the end the system's, which ends the process.
BOOL WINAPI recordStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    int expected = 0;
    return requested.compare_exchange_strong(expected, SIGINT) ? TRUE : FALSE;
}

}  // namespace

StopOnSignals::StopOnSignals() noexcept {
    requested = 0;
    (void)SetConsoleCtrlHandler(recordStop, TRUE);
}

StopOnSignals::~StopOnSignals() {
    (void)SetConsoleCtrlHandler(recordStop, FALSE);
}

bool stopRequested() noexcept {
    return requested.load() != 0;
}

int stopSignal() noexcept {
    return requested.load();
}

void endAsStopSignalWould() noexcept {
    if (requested.load() != 0) {
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    }
}

}  // namespace duoglance
