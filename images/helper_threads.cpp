/*
 * Keeps one flag per thread; a guard clears it and later restores the value it found, so guards
 * nest.
 */
#include "images/helper_threads.hpp"

namespace duoglance {

namespace {

thread_local bool allowed = true;

}  // namespace

bool helperThreadsAllowed() noexcept {
    return allowed;
}

NoHelperThreads::NoHelperThreads() noexcept : allowedBefore_(allowed) {
    allowed = false;
}

NoHelperThreads::~NoHelperThreads() {
    allowed = allowedBefore_;
}

}  // namespace duoglance
