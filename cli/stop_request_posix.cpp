/*
 * Records the first stop signal in requested, where a run can poll it, and gives later signals
 * back to the actions saved in previous. The handler and the destructor both claim a saved action
 * by exchanging its installed flag, so it is restored only once. The number outlives the object,
 * so endAsStopSignalWould still finds it afterwards.
 */
#include "cli/stop_request.hpp"

#include <signal.h>

#include <atomic>

namespace duoglance {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

std::atomic<int> requested{0};
struct sigaction previous[kCount];
std::atomic<bool> installed[kCount];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free state");

// Async-signal-safe only: atomics and sigaction.
extern "C" void recordStop(int signal) {
    // The exchange succeeds only from 0, so the first signal's number is kept.
    int expected = 0;
    (void)requested.compare_exchange_strong(expected, signal);
    // The next signal of any of them goes where it went before.
    for (int k = 0; k < kCount; ++k) {
        if (installed[k].exchange(false)) {
            (void)::sigaction(kSignals[k], &previous[k], nullptr);
        }
    }
}

}  // namespace

StopOnSignals::StopOnSignals() noexcept {
    // A new object forgets a stop recorded under an earlier one.
    requested = 0;
    for (int k = 0; k < kCount; ++k) {
        struct sigaction current {};
        if (::sigaction(kSignals[k], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        previous[k] = current;
        struct sigaction action {};
        action.sa_handler = recordStop;
        sigemptyset(&action.sa_mask);
        // Blocks the other stop signals in this thread while the handler runs, so none interrupts
        // it halfway through restoring.
        for (const int other : kSignals) {
            sigaddset(&action.sa_mask, other);
        }
        // Set after previous is filled and before the handler goes in: a signal arriving at once
        // then finds a complete action to restore.
        installed[k] = true;
        if (::sigaction(kSignals[k], &action, nullptr) != 0) {
            installed[k] = false;
        }
    }
}

StopOnSignals::~StopOnSignals() {
    for (int k = 0; k < kCount; ++k) {
        if (installed[k].exchange(false)) {
            (void)::sigaction(kSignals[k], &previous[k], nullptr);
        }
    }
}

bool stopRequested() noexcept {
    return requested.load() != 0;
}

int stopSignal() noexcept {
    return requested.load();
}

void endAsStopSignalWould() noexcept {
    const int signal = requested.load();
    if (signal == 0) {
        return;
    }
    // The default action goes in first, or raise would run whatever handler is installed.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    (void)::sigaction(signal, &action, nullptr);
    (void)::raise(signal);
}

}  // namespace duoglance
