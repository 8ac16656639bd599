// The lock that keeps a decode that reports a failure alone in the decoder. Private to images/.
//
// stb keeps its failure reason per thread, but builds some failure texts in static buffers (the
// text of an unknown PNG chunk carries the chunk's name): a text read while another thread
// decodes may have been overwritten by that thread. Every decode holds the lock shared, so that
// two files still decode at once; a decode whose text is to be reported holds it exclusively.
// Exclusive holders go first: once one waits, no new shared holder enters, so that a stream of
// decodes cannot keep a failure waiting.
#pragma once

#include <condition_variable>
#include <mutex>

namespace duoglance::detail {

// Meets the SharedMutex requirements, for std::shared_lock and std::unique_lock.
class DecoderLock {
public:
    void lock() {
        std::unique_lock<std::mutex> guard(mutex_);
        ++waitingExclusive_;
        changed_.wait(guard, [this] { return !exclusive_ && shared_ == 0; });
        --waitingExclusive_;
        exclusive_ = true;
    }
    void unlock() {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            exclusive_ = false;
        }
        changed_.notify_all();
    }
    void lock_shared() {
        std::unique_lock<std::mutex> guard(mutex_);
        changed_.wait(guard, [this] { return !exclusive_ && waitingExclusive_ == 0; });
        ++shared_;
    }
    void unlock_shared() {
        bool last = false;
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            last = --shared_ == 0;
        }
        if (last) {
            changed_.notify_all();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int shared_ = 0;
    int waitingExclusive_ = 0;
    bool exclusive_ = false;
};

}  // namespace duoglance::detail
