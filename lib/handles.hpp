// What the C API's opaque handles hold (include/duoglance/duoglance.h), and the one failure type
// the entry points turn into a status and an error handle.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/compare_options.hpp"
#include "duoglance/duoglance.h"
#include "images/image.hpp"

struct duoglance_error {
    duoglance_status status;
    std::string text;
};

struct duoglance_options {
    // The options given, as the command line's arguments "--name" and value, in the order set;
    // one entry an option, but one a box of --ignore.
    std::vector<std::pair<std::string, std::string>> given;
    duoglance::CompareOptions parsed;  // given, as the command line's parser leaves them
    bool keepDifference = false;
};

struct duoglance_result {
    nlohmann::ordered_json object;  // the JSON object of duoglance-cli --json
    std::string json;               // its text
    std::optional<duoglance::Image> picture;
};

namespace duoglance {

// A refusal of the library's own, with the status it is reported with.
class ApiFailure : public std::runtime_error {
public:
    ApiFailure(duoglance_status status, const std::string& text)
        : std::runtime_error(text), status_(status) {}
    duoglance_status status() const noexcept { return status_; }

private:
    duoglance_status status_;
};

// Throws ApiFailure(usage) when pointer is null, naming the parameter.
inline void requireArgument(const void* pointer, const char* name) {
    if (pointer == nullptr) {
        throw ApiFailure(DUOGLANCE_ERROR_USAGE, std::string(name) + " is NULL");
    }
}

// The options at the command line's defaults, with given parsed by the command line's parser.
// Throws UsageError for a value the parser refuses.
CompareOptions parseGiven(const std::vector<std::pair<std::string, std::string>>& given);

// Sets name to value in options, checked as duoglance_options_set says.
void setOption(duoglance_options& options, const std::string& name, const std::string& value);

// The comparison of two files, or of two images in memory (first and second already checked).
duoglance_result* compareFiles(const duoglance_options& options, const std::string& first,
                               const std::string& second);
duoglance_result* comparePixels(const duoglance_options& options, const duoglance_pixels& first,
                                const duoglance_pixels& second);

// The values of the result's JSON object at key's dotted path ("regions.0.pixels"), as the
// getters of duoglance.h read them; ApiFailure(no value) for none of that type.
double numberAt(const duoglance_result& result, const std::string& key);
std::int64_t integerAt(const duoglance_result& result, const std::string& key);
duoglance_box boxAt(const duoglance_result& result, const std::string& key);

}  // namespace duoglance
