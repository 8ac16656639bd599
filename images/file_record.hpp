// What says that a file is still the one a run saw: its size, its modification time and a hash of
// its bytes. A folder comparison records it for each current file in report.json; accepting the
// report checks the file against it before the file becomes the baseline.
//
// The hash is XXH64 (seed 0), written here from its published algorithm: 64 bits, several
// gigabytes a second, so that recording it costs little beside decoding the image. It finds a
// change; it is no defence against a file made to collide on purpose. Paths are UTF-8
// (native_path.hpp). Nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace duoglance {

struct FileRecord {
    std::uint64_t bytes = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds since 1970-01-01 UTC, as the system keeps it
    std::uint64_t xxh64 = 0;

    bool operator==(const FileRecord&) const = default;
};

// XXH64 of bytes with the given seed.
std::uint64_t xxh64(std::string_view bytes, std::uint64_t seed = 0);

// The modification time of the file at path (a link followed) as fine as the system keeps it
// (a nanosecond on Linux, 100 on Windows); empty when there is none to read. One file per system:
// file_time_posix.cpp, file_time_win32.cpp.
std::optional<std::int64_t> modifiedNs(const std::string& path);

// The record of bytes read from the file at path, its time read after them; empty when the time
// cannot be read.
std::optional<FileRecord> recordOf(std::string_view bytes, const std::string& path);

// The record of the regular file at path (a link followed); empty when it cannot be opened or
// read, or is no regular file.
std::optional<FileRecord> recordFile(const std::string& path);

// What the system keeps about a file without reading it: which file the name leads to, its size,
// and the times of its last write and of its last change of any kind (on POSIX st_ctim, which no
// program can set back). Two stamps of one name are equal only while nobody wrote, replaced,
// renamed over or removed the file in between, to the times' grain; the window takes one before
// it decodes a drop and one before its run, to know that the images it holds are still the files.
struct FileStamp {
    std::uint64_t device = 0;  // the volume (st_dev, or the volume's serial number)
    std::uint64_t file = 0;    // the file on it (st_ino, or the file index)
    std::uint64_t bytes = 0;
    std::int64_t modifiedNs = 0;  // since 1970-01-01 UTC, as fine as the system keeps it
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at path (a link followed); empty when there is none to read. One file per
// system: file_time_posix.cpp, file_time_win32.cpp.
std::optional<FileStamp> stampOf(const std::string& path);

}  // namespace duoglance
