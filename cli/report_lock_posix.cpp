// POSIX: flock on a descriptor of the folder. An flock belongs to the open file description, so
// a second hold in this same process is refused as another process's would be.
#include "cli/report_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace duoglance {

ReportFolderLock::ReportFolderLock(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere_ = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    handle_ = fd;
}

ReportFolderLock::~ReportFolderLock() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

}  // namespace duoglance
