#include "images/whole_file.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "images/error.hpp"
#include "images/file_access.hpp"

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
        if (count < sizeof buffer) {
            break;
        }
    }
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

}  // namespace duoglance
