/*
 * Reads, writes and places whole files, keeping no state between calls. A read gathers chunks into
 * one string and reports failure as an empty optional, while writing and placing throw. Placing
 * tries a hard link first and falls back on a read followed by a replacing write.
 */
#include "images/whole_file.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "images/error.hpp"
#include "images/file_access.hpp"
#include "images/native_path.hpp"

namespace duoglance {

std::optional<std::string> readWholeFile(const std::string& path, LinkAtPath link) {
    const detail::File file = detail::openRegularFile(path, link == LinkAtPath::follow);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, count);
        // A short count means the end or an error; a file of exactly 65536 bytes takes a second
        // read, of 0 bytes.
        if (count < sizeof buffer) {
            break;
        }
    }
    // Without this check, a file that failed midway would pass as complete.
    if (std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    return bytes;
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
    try {
        detail::writeReplacing(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {});
    } catch (const WriteError& e) {
        // The writer's text speaks of an image.
        throw WriteError("Failed to write " + path, e.reason());
    } catch (const IOError&) {
        throw WriteError("Failed to write " + path, {});
    }
}

Placement placeFileAt(const std::string& source, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from = fs::canonical(nativePath(source), error);
    if (error || !fs::is_regular_file(fs::status(from, error))) {
        throw IOError("Failed to read " + source);
    }
    const fs::path to = nativePath(target);
    // Looks at the name itself, so a link to a folder counts as a link and is replaced.
    const fs::file_status there = fs::symlink_status(to, error);
    if (fs::is_directory(there)) {
        throw WriteError("Failed to write " + target, "a folder is in the way");
    }
    // Must come before the removal: if both paths are the same name, removing it could delete the
    // only copy.
    if (fs::is_regular_file(there) && fs::equivalent(from, to, error)) {
        return Placement::linked;
    }
    if (fs::exists(there) || fs::is_symlink(there)) {
        // Only a name goes: an earlier hard link of an input leaves the input whole.
        if (!fs::remove(to, error) && error) {
            throw WriteError("Failed to write " + target, error.message());
        }
    }
    // from is already resolved, so the new name leads to the file and not to a link.
    fs::create_hard_link(from, to, error);
    if (!error) {
        return Placement::linked;
    }
    const std::optional<std::string> bytes = readWholeFile(pathText(from));
    if (!bytes) {
        throw IOError("Failed to read " + source);
    }
    writeWholeFile(target, *bytes);
    return Placement::copied;
}

}  // namespace duoglance
