// A folder whose files are held at the moment they are opened, for tests that must catch a
// process right there: the first open of a new file (one not in the folder when the gate was
// made) whose name ends in a given suffix waits until the test releases it, every other open
// goes on at once. A slow file system, made with
// fanotify's permission events; those need CAP_SYS_ADMIN (root in CI), so available() may be
// false and the test is then skipped with whyNot().
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace duoglance::test {

class OpenGate {
public:
    OpenGate(const std::filesystem::path& folder, std::string suffix);
    ~OpenGate();  // lets a held open go on
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;

    bool available() const noexcept { return fd_ >= 0; }
    const std::string& whyNot() const noexcept { return whyNot_; }

    // Waits until a matching open is held, or until stillRunning() says the process that should
    // get there has ended. The file's path, and the process that opens it, once held.
    struct Held {
        bool held = false;
        std::string path;
        pid_t pid = -1;
    };
    Held waitUntilHeld(const std::function<bool()>& stillRunning);

    // Lets the held open go on; later opens are not held.
    void release();

private:
    void listen();

    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string suffix_;
    std::set<std::string> existing_;
    std::string whyNot_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Held held_;
    int heldEvent_ = -1;  // the held open's event descriptor, until it is answered
    bool used_ = false;
    std::thread listener_;
};

}  // namespace duoglance::test
