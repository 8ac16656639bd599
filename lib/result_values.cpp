/*
 * Reads single values out of a result's JSON object by dotted path, as a double, a 64-bit integer
 * or a box. The public functions share valueAt for the walk and differ in which JSON types they
 * accept. Whatever is absent or of the wrong type ends in noValue, which throws ApiFailure, so a
 * caller gets either a usable value or an exception.
 */
#include <charconv>
#include <cmath>

#include "lib/handles.hpp"

namespace duoglance {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void noValue(const std::string& key, const char* what) {
    throw ApiFailure(DUOGLANCE_ERROR_NO_VALUE,
                     "the result has no " + std::string(what) + " at \"" + key + "\"");
}

// The value at key's dotted path: each part a member of an object or an index into an array.
// Null for one that is absent.
const Json* valueAt(const Json& object, const std::string& key) {
    const Json* value = &object;
    std::size_t begin = 0;
    while (value != nullptr) {
        // A last part has no dot after it, so find gives npos and min turns that into the key's
        // length, which ends the loop below. For "a.0.x" the parts are "a", "0" and "x".
        const std::size_t dot = std::min(key.find('.', begin), key.size());
        const std::string part = key.substr(begin, dot - begin);
        if (value->is_object()) {
            const auto found = value->find(part);
            value = found != value->end() ? &*found : nullptr;
        } else if (value->is_array()) {
            std::size_t index = 0;
            const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
            // The whole part must be digits: "1x" stops early, while "-1" and an empty part do not
            // parse as unsigned.
            const bool whole = ec == std::errc{} && end == part.data() + part.size();
            value = whole && index < value->size() ? &(*value)[index] : nullptr;
        } else {
            value = nullptr;
        }
        if (dot == key.size()) {
            break;
        }
        begin = dot + 1;
    }
    return value;
}

// Takes key relative to object, while shown is the full path for the error message. A floating
// value is refused even when it is whole, such as 3.0.
std::int64_t wholeAt(const Json& object, const std::string& key, const std::string& shown) {
    const Json* value = valueAt(object, key);
    if (value != nullptr && value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    if (value != nullptr && value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    }
    // is_number_integer is also true for unsigned values, so without the second test one above
    // INT64_MAX would be converted here instead of refused.
    if (value != nullptr && value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<std::int64_t>();
    }
    noValue(shown, "whole number");
}

}  // namespace

double numberAt(const duoglance_result& result, const std::string& key) {
    const Json* value = valueAt(result.object, key);
    if (value != nullptr && value->is_number()) {
        return value->get<double>();
    }
    // A string counts only if from_chars consumes all of it: "1.5" gives 1.5, "1.5px" is refused.
    if (value != nullptr && value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        double number = 0.0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (!text.empty() && ec == std::errc{} && end == text.data() + text.size()) {
            return number;
        }
    }
    noValue(key, "number");
}

std::int64_t integerAt(const duoglance_result& result, const std::string& key) {
    return wholeAt(result.object, key, key);
}

duoglance_box boxAt(const duoglance_result& result, const std::string& key) {
    const Json* value = valueAt(result.object, key);
    if (value == nullptr || !value->is_object()) {
        noValue(key, "box");
    }
    duoglance_box box{};
    box.x = wholeAt(*value, "x", key + ".x");
    box.y = wholeAt(*value, "y", key + ".y");
    box.width = wholeAt(*value, "width", key + ".width");
    box.height = wholeAt(*value, "height", key + ".height");
    return box;
}

}  // namespace duoglance
