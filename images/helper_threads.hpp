// Whether the work on one image may be spread over helper threads: the second decode of a pair
// beside the first, the JPEG encoder's bands, SSIM's bands. It may, by default. A thread that is
// one of several comparing pairs side by side says no for itself: the cores are busy with the
// other pairs, and helpers would only add threads to start, switch and wait for. The results are
// the same bytes either way.
#pragma once

namespace duoglance {

// The cores this process may run on (a CPU set from taskset or a container counts), at least 1.
int usableCores() noexcept;

// False while a NoHelperThreads lives on the calling thread.
bool helperThreadsAllowed() noexcept;

// For its lifetime, the work of the thread that made it stays on that thread.
class NoHelperThreads {
public:
    NoHelperThreads() noexcept;
    ~NoHelperThreads();
    NoHelperThreads(const NoHelperThreads&) = delete;
    NoHelperThreads& operator=(const NoHelperThreads&) = delete;

private:
    bool allowedBefore_;
};

}  // namespace duoglance
