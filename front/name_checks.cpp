#include "front/name_checks.hpp"

#include "front/input_formats.hpp"
#include "front/path_split.hpp"

namespace duoglance {

std::optional<std::string> refuseByName(const std::vector<std::string>& paths) {
    if (paths.size() != 2) {
        return std::string(kNeedTwoFiles);
    }
    if (!sameInputType(paths[0], paths[1])) {
        return std::string(kTypesDiffer);
    }
    // Files of one type pass or fail together, so this always names the first file.
    for (const std::string& path : paths) {
        if (auto refusal = refuseFirstByName(path)) {
            return refusal;
        }
    }
    return std::nullopt;
}

std::optional<std::string> refuseFirstByName(const std::string& path) {
    if (!isSupportedFile(path)) {
        return std::string(kInvalidFile) + fileName(path);
    }
    return std::nullopt;
}

}  // namespace duoglance
