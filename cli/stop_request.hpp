// Asking a long run to stop at the next pair: one implementation per system, chosen by the build
// (stop_request_posix.cpp, stop_request_win32.cpp).
//
// While a StopOnSignals lives, the first SIGINT, SIGTERM or SIGHUP (on Windows Ctrl+C or
// Ctrl+Break) does not end the process: it is recorded, and the run polls stopRequested()
// between pairs, lets the pairs in flight finish and writes what it has. A second one is
// handled as before the object existed (on POSIX the scratch-file remover, which ends the
// process), so a run that does not stop can still be ended at once. Signals that were ignored
// stay ignored.
#pragma once

namespace duoglance {

class StopOnSignals {
public:
    StopOnSignals() noexcept;
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

bool stopRequested() noexcept;

// The signal that asked for the stop (on Windows SIGINT for either key), 0 when none did.
int stopSignal() noexcept;

// For main, after a run that a signal stopped: ends the process as that signal would have (on
// POSIX by the signal itself, so a shell reports 128 + its number; on Windows with the status of
// a process ended by Ctrl+C). Returns when no signal asked.
void endAsStopSignalWould() noexcept;

}  // namespace duoglance
