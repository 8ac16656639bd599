// Scratch files: the new file a write fills beside its target before it takes the target's name.
//
// A scratch file is named .duoglance-TAG-PID-STAMP-N.part, TAG standing for the target's name,
// and its writer holds a lock on it (flock) from the moment it exists until it has replaced the
// target or been removed. A scratch file of the same target that nobody holds is thus left over
// from a writer that is gone (killed by SIGKILL, or the machine stopped): the next write of that
// target removes it. While a scratch file exists its path is also kept in static storage, from
// where the handlers that removeScratchFilesOnSignals installs remove it when SIGINT, SIGTERM or
// SIGHUP ends the process.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "images/system_reason.hpp"

namespace duoglance {

// For SIGINT, SIGTERM and SIGHUP, where they would end the process (the default disposition):
// the handler removes the scratch files of writes under way, then the process ends by the same
// signal as it would have, so its parent sees the usual status (128 + signal in a shell). A
// signal that is ignored (SIGHUP under nohup) stays ignored. Call once, early in main.
void removeScratchFilesOnSignals() noexcept;

namespace detail {

class ScratchFile {
public:
    // A new, empty scratch file beside target, locked by this process, or null when none can be
    // made (the folder is missing or not writable, the name too long), the reason then in
    // *reason where reason is not null.
    static std::unique_ptr<ScratchFile> createFor(const std::filesystem::path& target,
                                                  SystemReason* reason = nullptr);

    // Removes the file unless it has replaced its target.
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::FILE* stream() const noexcept { return stream_; }
    const std::filesystem::path& path() const noexcept { return path_; }

    // Closes the stream, keeping the lock; false when the last bytes could not be written.
    bool closeStream() noexcept;

    // Renames the closed file over target; false (the file stays, to be removed) on failure.
    bool replace(const std::filesystem::path& target) noexcept;

    // Why closeStream or replace failed.
    SystemReason failure() const noexcept { return failure_; }

private:
    ScratchFile(std::filesystem::path path, int lock, std::FILE* stream, int slot) noexcept
        : path_(std::move(path)), lock_(lock), stream_(stream), slot_(slot) {}

    std::filesystem::path path_;
    int lock_;  // the descriptor that holds the lock, until the end
    std::FILE* stream_;
    int slot_;  // where the path is kept for the signal handlers; -1 when not kept
    bool replaced_ = false;
    SystemReason failure_;
};

// Removes the scratch files of target's that no live writer holds. Never fails: what cannot be
// removed stays.
void removeAbandonedScratchFiles(const std::filesystem::path& target) noexcept;

// The files in folder named as scratch files, whoever's, for removeAbandonedScratchFilesAmong.
std::vector<std::filesystem::path> scratchFilesIn(const std::filesystem::path& folder) noexcept;

// The same as removeAbandonedScratchFiles, but among found (the folder as scratchFilesIn listed
// it once) in place of the folder as it is now; target's files are taken out of found.
void removeAbandonedScratchFilesAmong(const std::filesystem::path& target,
                                      std::vector<std::filesystem::path>& found) noexcept;

}  // namespace detail

}  // namespace duoglance
