/*
 * Holds back one open() of a new file by leaving its fanotify permission event unanswered. The
 * constructor records the files already there, marks the folder and starts a listener thread; that
 * thread lets opens through except the first match, which it stores under the mutex for
 * waitUntilHeld to report and release to answer. The destructor releases first, then stops the
 * listener through a pipe and joins it before closing the descriptors it polls.
 */
#include "tests/open_gate.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace duoglance::test {

namespace {

void answer(int gate, int event, std::uint32_t response) {
    // The kernel finds the waiting open by the event's descriptor number, so the reply goes out
    // before that descriptor is closed.
    const fanotify_response reply{event, response};
    (void)!::write(gate, &reply, sizeof reply);
    ::close(event);
}

std::string pathOf(int event) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(event);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink adds no terminator, so the length bounds the text; a failure gives an empty path.
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

OpenGate::OpenGate(const std::filesystem::path& folder, std::string suffix)
    : suffix_(std::move(suffix)) {
    // Canonical, because pathOf returns resolved paths and the two are compared as strings.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::canonical(folder))) {
        existing_.insert(entry.path().string());
    }
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fd_ < 0) {
        whyNot_ = std::string("fanotify permission events are not available here: ") +
                  std::strerror(errno);
        return;
    }
    if (::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                        folder.c_str()) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        whyNot_ = std::string("cannot watch the folder's opens: ") + std::strerror(errno);
        ::close(fd_);
        // Back at -1, available() is false and the destructor has nothing to stop.
        fd_ = -1;
        return;
    }
    listener_ = std::thread([this] { listen(); });
}

OpenGate::~OpenGate() {
    if (fd_ < 0) {
        return;
    }
    release();
    (void)!::write(stopPipe_[1], "x", 1);
    listener_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(fd_);
}

void OpenGate::listen() {
    alignas(fanotify_event_metadata) char buffer[8192];
    for (;;) {
        pollfd ready[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((ready[1].revents & POLLIN) != 0) {
            return;
        }
        ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0) {
            continue;
        }
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
            // A queue overflow event has no descriptor and nobody waiting for an answer.
            if (event->fd < 0) {
                continue;
            }
            const std::string path = pathOf(event->fd);
            std::unique_lock<std::mutex> guard(mutex_);
            if (!used_ && existing_.count(path) == 0 && path.size() >= suffix_.size() &&
                path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) == 0) {
                used_ = true;
                // The descriptor stays open and unanswered, which is what keeps the opener blocked
                // until release().
                heldEvent_ = event->fd;
                held_ = {true, path, event->pid};
                changed_.notify_all();
                continue;
            }
            guard.unlock();
            answer(fd_, event->fd, FAN_ALLOW);
        }
    }
}

OpenGate::Held OpenGate::waitUntilHeld(const std::function<bool()>& stillRunning) {
    std::unique_lock<std::mutex> guard(mutex_);
    // The check of the process is the only reason to wake up: no time limit is part of the test.
    while (!held_.held && stillRunning()) {
        changed_.wait_for(guard, std::chrono::milliseconds(50));
    }
    // held is false here if the process ended first; release() does not clear the record.
    return held_;
}

void OpenGate::release() {
    const std::lock_guard<std::mutex> guard(mutex_);
    // Set even when nothing is held, so that no later open can be stored with nobody left to
    // release it.
    used_ = true;
    if (heldEvent_ >= 0) {
        answer(fd_, heldEvent_, FAN_ALLOW);
        heldEvent_ = -1;
    }
}

}  // namespace duoglance::test
