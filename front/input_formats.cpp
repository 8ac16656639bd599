/*
 * Answers questions about kInputFormats: which format a path's extension belongs to, whether two
 * paths are of one type, and how the extensions read as text. The lookups and the lists all split
 * a row's extensions with extensionsOf, so they agree on content and order.
 */
#include "front/input_formats.hpp"

#include <cctype>
#include <vector>

#include "front/path_split.hpp"

namespace duoglance {

namespace {

// The parts are views into the row's text, not copies.
std::vector<std::string_view> extensionsOf(const InputFormat& format) {
    std::vector<std::string_view> extensions;
    std::string_view rest = format.extensions;
    while (!rest.empty()) {
        // For ".tif .tiff" blank is 4, leaving ".tiff"; the next find gives npos, so substr takes
        // all of it and rest becomes empty. Without the npos case, npos + 1 would wrap to 0 and
        // the loop would not end. Two blanks in a row would yield an empty extension.
        const std::size_t blank = rest.find(' ');
        extensions.push_back(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    return extensions;
}

std::vector<std::string_view> allExtensions() {
    std::vector<std::string_view> all;
    for (const InputFormat& format : kInputFormats) {
        for (const std::string_view extension : extensionsOf(format)) {
            all.push_back(extension);
        }
    }
    return all;
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // toupper is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

}  // namespace

const InputFormat* findInputFormat(std::string_view path) {
    // Only the path's side is lower-cased, so an extension written in upper case in the table
    // would not be found.
    const std::string extension = lowerAscii(splitPath(path).ext);
    for (const InputFormat& format : kInputFormats) {
        for (const std::string_view candidate : extensionsOf(format)) {
            if (candidate == extension) {
                return &format;
            }
        }
    }
    return nullptr;
}

bool sameInputType(std::string_view first, std::string_view second) {
    if (lowerAscii(splitPath(first).ext) == lowerAscii(splitPath(second).ext)) {
        return true;
    }
    const InputFormat* format = findInputFormat(first);
    // Both lookups point into the one table, so equal addresses mean the same format. The null
    // test keeps two different unknown extensions from counting as one type.
    return format != nullptr && format->extensionsOneType && format == findInputFormat(second);
}

bool isSupportedFile(std::string_view path) {
    return findInputFormat(path) != nullptr;
}

std::string extensionList(std::string_view separator, std::string_view lastSeparator) {
    const std::vector<std::string_view> all = allExtensions();
    std::string list;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) {
            list += i + 1 == all.size() ? lastSeparator : separator;
        }
        list += all[i];
    }
    return list;
}

std::string usualExtensions() {
    std::string list;
    for (const InputFormat& format : kInputFormats) {
        if (!list.empty()) {
            list += ' ';
        }
        // front() relies on each row having at least one extension.
        list += extensionsOf(format).front();
    }
    return list;
}

std::string fileDialogPatterns() {
    std::string lower;
    for (const std::string_view extension : allExtensions()) {
        lower += (lower.empty() ? "*" : " *") + std::string(extension);
    }
    // "*.a *.b" becomes "*.a *.b *.A *.B"; upper-casing leaves the stars and blanks as they are.
    return lower + " " + upperAscii(lower);
}

}  // namespace duoglance
