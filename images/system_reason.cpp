#include "images/system_reason.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace duoglance::detail {

namespace {

struct CommonReason {
    int code;
    std::string_view words;
};

// glibc's words, so that both systems print them alike (Windows' C library words some of them
// otherwise: "Filename too long").
constexpr CommonReason kCommonReasons[] = {
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {ENOSPC, "No space left on device"},
    {EFBIG, "File too large"},
    {EISDIR, "Is a directory"},
    {ENOTDIR, "Not a directory"},
    {EROFS, "Read-only file system"},
    {ENAMETOOLONG, "File name too long"},
    {EEXIST, "File exists"},
    {EIO, "Input/output error"},
    {EMFILE, "Too many open files"},
    {EINVAL, "Invalid argument"},
#ifdef EDQUOT
    {EDQUOT, "Disk quota exceeded"},
#endif
#ifdef ELOOP
    {ELOOP, "Too many levels of symbolic links"},
#endif
};

}  // namespace

SystemReason cLibraryReason(int code) noexcept {
    return {SystemReason::From::cLibrary, static_cast<unsigned long>(code)};
}

SystemReason lastCLibraryReason() noexcept {
    return cLibraryReason(errno);
}

std::string cLibraryWords(int code) {
    for (const CommonReason& common : kCommonReasons) {
        if (common.code == code) {
            return std::string(common.words);
        }
    }
    // Rare codes only; glibc's and Windows' C library keep the text per thread.
    return std::strerror(code);  // NOLINT(concurrency-mt-unsafe)
}

std::string reasonText(SystemReason reason) {
    switch (reason.from) {
        case SystemReason::From::nothing:
            return {};
        case SystemReason::From::cLibrary:
            return cLibraryWords(static_cast<int>(reason.code));
        case SystemReason::From::system:
            return systemWords(reason.code);
    }
    return {};
}

}  // namespace duoglance::detail
