#include "images/file_access.hpp"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "images/error.hpp"
#include "images/file_system.hpp"
#include "images/folder_sweeps.hpp"
#include "images/native_path.hpp"
#include "images/scratch_file.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

// The scratch files found at the first write into each folder, while a SweepEachFolderOnce lives.
struct Sweeps {
    std::mutex mutex;
    bool once = false;
    std::map<fs::path, std::vector<fs::path>> found;
};

Sweeps& sweeps() {
    static Sweeps shared;
    return shared;
}

}  // namespace

SweepEachFolderOnce::SweepEachFolderOnce() {
    const std::lock_guard lock(sweeps().mutex);
    sweeps().once = true;
}

SweepEachFolderOnce::~SweepEachFolderOnce() {
    const std::lock_guard lock(sweeps().mutex);
    sweeps().once = false;
    sweeps().found.clear();
}

namespace detail {

namespace {

void removeAbandonedScratchFilesBefore(const fs::path& target) {
    Sweeps& shared = sweeps();
    {
        const std::lock_guard lock(shared.mutex);
        if (shared.once) {
            try {
                const fs::path folder =
                    target.parent_path().empty() ? fs::path(".") : target.parent_path();
                auto it = shared.found.find(folder);
                if (it == shared.found.end()) {
                    it = shared.found.emplace(folder, scratchFilesIn(folder)).first;
                }
                removeAbandonedScratchFilesAmong(target, it->second);
                return;
            } catch (...) {
                // Out of memory for the list: this write looks through the folder itself.
            }
        }
    }
    removeAbandonedScratchFiles(target);
}

bool isAnyOf(const fs::path& target, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        if (isSameFile(target, nativePath(input))) {
            return true;
        }
    }
    return false;
}

}  // namespace

void failWrite(const std::string& path, SystemReason reason) {
    throw WriteError("Failed to write the image to " + path, reasonText(reason));
}

bool landsOnAnyOf(const std::string& path, const std::vector<std::string>& inputs) {
    return isAnyOf(nativePath(path), inputs);
}

void refuseReplacing(const std::string& path, const std::vector<std::string>& inputs) {
    if (landsOnAnyOf(path, inputs)) {
        throw IOError(kReplacesInputMessage + path);
    }
}

void writeReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    const std::vector<std::string>& inputs) {
    writeReplacingWith(path, inputs, [&bytes](std::FILE* file, SystemReason& reason) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
            return true;
        }
        reason = lastCLibraryReason();
        return false;
    });
}

void writeReplacingWith(const std::string& path, const std::vector<std::string>& inputs,
                        const FileFill& fill) {
    if (path.empty() || nativePath(path).filename().empty()) {
        failWrite(path);
    }
    // Links are followed here, once, and the scratch file is renamed over what they led to, so
    // a link made or changed later cannot lead the write onto an input.
    const fs::path target = writtenFileOf(path);
    if (isAnyOf(target, inputs)) {
        throw IOError(kReplacesInputMessage + path);
    }
    SystemReason reason;
    const InTheWay inTheWay = whatIsAt(target, reason);
    if (inTheWay == InTheWay::refused) {
        failWrite(path, reason);
    }
    const bool replacing = inTheWay == InTheWay::replaceable;

    removeAbandonedScratchFilesBefore(target);
    const std::unique_ptr<ScratchFile> scratch = ScratchFile::createFor(target, &reason);
    if (!scratch) {
        failWrite(path, reason);
    }
    std::FILE* file = scratch->stream();
    if (replacing && !takeOverAttributes(target, file)) {
        failWrite(path, lastSystemReason());
    }
    // The first failure's reason is the one shown: a later step fails for the same one.
    bool written = fill(file, reason);
    if (std::fflush(file) != 0 && written) {
        written = false;
        reason = lastCLibraryReason();
    }
    // A full disk or a file-size limit may only show when the last buffer goes out on close.
    if (!scratch->closeStream() && written) {
        written = false;
        reason = scratch->failure();
    }
    // A link between an input and the target may have been made while the file was written.
    if (written && isAnyOf(target, inputs)) {
        throw IOError(kReplacesInputMessage + path);
    }
    if (!written) {
        failWrite(path, reason);
    }
    if (!scratch->replace(target)) {
        failWrite(path, scratch->failure());
    }
}

}  // namespace detail

}  // namespace duoglance
