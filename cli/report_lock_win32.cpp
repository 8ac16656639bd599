// Windows: a folder cannot be locked for writers of files in it, so the hold is a file in the
// folder that is opened sharing nothing; the system deletes it when the handle closes, also when
// the process is ended from outside.
#include "cli/report_lock.hpp"

#include <windows.h>

#include "images/native_path.hpp"

namespace duoglance {

ReportFolderLock::ReportFolderLock(const std::string& folder) {
    const std::wstring name = (nativePath(folder) / L".duoglance-report.lock").wstring();
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        heldElsewhere_ = GetLastError() == ERROR_SHARING_VIOLATION;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

ReportFolderLock::~ReportFolderLock() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));  // NOLINT(performance-no-int-to-ptr)
    }
}

}  // namespace duoglance
