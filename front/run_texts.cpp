/*
 * Builds the load-failure and summary lines by concatenation, cutting each path to its last
 * component with fileName; summaryText always splits by the native path style.
 */
#include "front/run_texts.hpp"

namespace duoglance {

std::string loadFailureText(std::string_view path, std::string_view message, PathStyle style) {
    return "failed to load " + fileName(path, style) + " - " + std::string(message);
}

std::string summaryText(std::string_view similarity, std::string_view first,
                        std::string_view second) {
    return std::string(similarity) + "% Similarity - " + fileName(first) + " " + fileName(second);
}

}  // namespace duoglance
