// Scratch files on Windows: a file open for writing cannot be deleted, which is the writer's
// hold; there are no signals to clean up after.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "images/scratch_file.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

std::wstring prefixFor(const fs::path& target) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : target.filename().u8string()) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    wchar_t prefix[40];
    (void)_snwprintf(prefix, 40, L".duoglance-%016llx-", static_cast<unsigned long long>(hash));
    return prefix;
}

fs::path scratchNameFor(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    wchar_t rest[64];
    (void)_snwprintf(rest, 64, L"%lx-%llx-%x.part", GetCurrentProcessId(),
                     static_cast<unsigned long long>(GetTickCount64()), counter++);
    return target.parent_path() / (prefixFor(target) + rest);
}

}  // namespace

void removeScratchFilesOnSignals() noexcept {}

namespace detail {

std::unique_ptr<ScratchFile> ScratchFile::createFor(const fs::path& target) {
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const fs::path name = scratchNameFor(target);
        std::FILE* stream = ::_wfopen(name.c_str(), L"wbx");
        if (stream != nullptr) {
            return std::unique_ptr<ScratchFile>(new ScratchFile(name, -1, stream, -1));
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}

ScratchFile::~ScratchFile() {
    if (stream_ != nullptr) {
        (void)std::fclose(stream_);
    }
    if (!replaced_) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
}

bool ScratchFile::closeStream() noexcept {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    return stream != nullptr && std::fclose(stream) == 0;
}

bool ScratchFile::replace(const fs::path& target) noexcept {
    if (stream_ != nullptr) {
        return false;
    }
    std::error_code ec;
    fs::rename(path_, target, ec);
    replaced_ = !ec;
    return replaced_;
}

void removeAbandonedScratchFiles(const fs::path& target) noexcept {
    try {
        const std::wstring prefix = prefixFor(target);
        std::error_code ec;
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::wstring leaf = it->path().filename().wstring();
            if (leaf.starts_with(prefix) && leaf.ends_with(L".part")) {
                std::error_code ignored;
                fs::remove(it->path(), ignored);  // fails while its writer has it open
            }
        }
    } catch (...) {
        // The leftovers stay for the next write.
    }
}

}  // namespace detail

}  // namespace duoglance
