// The hold a run keeps on the folder it writes a report into, so that two runs never mix their
// pictures and reports in one folder: one implementation per system, chosen by the build
// (report_lock_posix.cpp, report_lock_win32.cpp).
//
// On POSIX an flock on the folder itself; on Windows a file .duoglance-report.lock in it that
// nobody else may open while it is held, deleted when its handle closes. Either way the hold ends
// with the process, however it ends: a run killed by SIGKILL leaves nothing that stops the next.
// Where the file system keeps no locks, the run goes on unguarded, as it did before.
#pragma once

#include <cstdint>
#include <string>

namespace duoglance {

class ReportFolderLock {
public:
    // Takes the hold on folder (it must exist) at once or not at all: it never waits.
    explicit ReportFolderLock(const std::string& folder);
    ~ReportFolderLock();
    ReportFolderLock(const ReportFolderLock&) = delete;
    ReportFolderLock& operator=(const ReportFolderLock&) = delete;

    // True when another run (another process, or another hold in this one) has the folder.
    bool heldElsewhere() const noexcept { return heldElsewhere_; }

private:
    std::intptr_t handle_ = -1;  // in the system's own terms; -1 for none
    bool heldElsewhere_ = false;
};

}  // namespace duoglance
