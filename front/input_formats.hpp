// The input formats the programs decode, and every text made from their list.
//
// kInputFormats is the one list (its rows are in input_formats.inc); the name checks, the help
// texts, the file dialog's filter, the report page's choice of thumbnails and, through
// input_formats.cmake, the desktop entry, the metainfo and the bash completion all follow from
// it. Nothing here reads a file: the extension alone decides, and whether the content is an
// image is found out by decoding. Nothing can fail.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace duoglance {

struct InputFormat {
    std::string_view name;           // as prose names the format: "JPEG"
    std::string_view mimeType;       // the desktop entry's MimeType entry
    bool browsersDraw = false;       // a web browser shows it in an <img>
    std::string_view extensions;     // lower case with the dot, blank-separated, the usual first
    bool extensionsOneType = false;  // a pair may mix the extensions (.tif with .tiff)
};

inline constexpr std::array kInputFormats{
#include "front/input_formats.inc"
};

// The format whose extensions hold path's extension, lower-cased; nullptr for any other.
const InputFormat* findInputFormat(std::string_view path);

// True when the two paths' files are of one type for a pair: the same extension whatever its
// letter case, or two extensions of a format whose extensions are one type. Says nothing of
// whether the type is an input format's.
bool sameInputType(std::string_view first, std::string_view second);

// True when findInputFormat finds a format for path.
bool isSupportedFile(std::string_view path);

// Every format's extensions in the table's order, separated by separator, the last two by
// lastSeparator: (", ", " or ") gives ".a, .b or .c".
std::string extensionList(std::string_view separator, std::string_view lastSeparator);
inline std::string extensionList(std::string_view separator) {
    return extensionList(separator, separator);
}

// Each format's first extension, blank-separated, as short lists show them.
std::string usualExtensions();

// The file dialog's patterns: "*" and each extension, then the same in upper case, for a dialog
// that matches patterns by case.
std::string fileDialogPatterns();

}  // namespace duoglance
