/*
 * Checks the table of image formats, kInputFormats, and the functions that read it. One test holds
 * the rows to a fixed shape, and the others compare lookups, user-visible lists and README.md with
 * what the table gives. Expected texts are spelled out by hand except for the README, whose lists
 * are rebuilt here from the rows. A new format or a new order of rows therefore needs the literals
 * and the README changed with it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "front/input_formats.hpp"

namespace duoglance {
namespace {

// The text from the last dot on decides: "a.png .jpg" is a JPEG and "dir.png/a" has no extension.
// A name that is only an extension, such as ".tga", finds nothing, and neither does a part of one
// (".jp").
TEST(input_formats, the_extension_alone_finds_the_format_in_any_case) {
    const struct {
        const char* path;
        const char* format;  // nullptr: none
    } cases[] = {
        {"a.png", "PNG"},       {"dir.tga/a.PNG", "PNG"}, {"a.Jpg", "JPEG"},
        {"a.JPEG", "JPEG"},     {"a.bmp", "BMP"},         {"a.tga", "TGA"},
        {"a.xcf", nullptr},     {"a.jpe", nullptr},       {"a.jp", nullptr},
        {"a.jpg.txt", nullptr}, {".tga", nullptr},        {"a.", nullptr},
        {"a.png .jpg", "JPEG"}, {"a.jpg jpeg", nullptr},  {"dir.png/a", nullptr},
        {"a.WebP", "WebP"},     {"a.gif", "GIF"},         {"a.tif", "TIFF"},
        {"a.TIFF", "TIFF"},     {"a.avif", "AVIF"},       {"a.tif.f", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const InputFormat* format = findInputFormat(c.path);
        ASSERT_EQ(format != nullptr, c.format != nullptr);
        if (format != nullptr) {
            // The ASSERT above has shown that c.format is not null here; comparing a string with a
            // null pointer would be undefined.
            EXPECT_EQ(format->name, c.format);
        }
        EXPECT_EQ(isSupportedFile(c.path), c.format != nullptr);
    }
}

// The rows are read by CMake too (front/input_formats.cmake): its faces rely on this shape.
TEST(input_formats, each_extension_is_lower_case_with_its_dot_and_names_one_format) {
    std::set<std::string> seen;
    for (const InputFormat& format : kInputFormats) {
        SCOPED_TRACE(std::string(format.name));
        EXPECT_FALSE(format.name.empty());
        // CMake separates list items with semicolons, so one inside a value could split it.
        EXPECT_EQ(format.mimeType.find(';'), std::string_view::npos);
        std::istringstream extensions{std::string(format.extensions)};
        std::string extension;
        int count = 0;
        while (extensions >> extension) {
            ++count;
            EXPECT_EQ(extension.front(), '.') << extension;
            for (const char c : extension.substr(1)) {
                // The cast matters: std::islower and std::isdigit are undefined for a negative
                // char.
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) ||
                            std::isdigit(static_cast<unsigned char>(c)))
                    << extension;
            }
            // The set outlives the loop over formats, so a repeat is caught within a row as well
            // as between rows.
            EXPECT_TRUE(seen.insert(extension).second) << extension << " names two formats";
            // Addresses are compared: the lookup must return the table's own row, not a copy. The
            // "x" is needed because a bare extension finds no format.
            EXPECT_EQ(findInputFormat("x" + extension), &format);
        }
        // A blank list would skip the loop above and pass unchecked.
        EXPECT_GE(count, 1);
    }
}

// The faces the programs show, in the table's order; the golden outputs hold the same bytes.
TEST(input_formats, every_face_lists_the_formats_in_the_tables_order) {
    // The second argument of extensionList replaces only the last separator. usualExtensions gives
    // one extension per format, so .jpeg and .tiff are missing there.
    const struct {
        const char* face;
        std::string got;
        const char* expected;
    } cases[] = {
        {"command line help", extensionList(", "),
         ".png, .jpg, .jpeg, .bmp, .tga, .webp, .gif, .tif, .tiff, .avif"},
        {"mask refusal", extensionList(", ", " or "),
         ".png, .jpg, .jpeg, .bmp, .tga, .webp, .gif, .tif, .tiff or .avif"},
        {"window help", usualExtensions(), ".png .jpg .bmp .tga .webp .gif .tif .avif"},
        {"file dialog", fileDialogPatterns(),
         "*.png *.jpg *.jpeg *.bmp *.tga *.webp *.gif *.tif *.tiff *.avif "
         "*.PNG *.JPG *.JPEG *.BMP *.TGA *.WEBP *.GIF *.TIF *.TIFF *.AVIF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.face;
    }
}

// A pair's two files are of one type when their extensions are the same, in any case, or both
// a TIFF's; JPEG's two extensions stay two types, and the type of an unknown extension is
// still its own.
TEST(input_formats, one_type_is_one_extension_or_two_of_tiff) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"a.png", "b.PNG", true},   {"a.tif", "b.tiff", true},  {"a.TIFF", "b.tif", true},
        {"a.tiff", "b.tiff", true}, {"a.jpg", "b.jpeg", false}, {"a.webp", "b.png", false},
        {"a.gif", "b.avif", false}, {"a.tif", "b.avif", false}, {"a.xcf", "b.xcf", true},
        {"a.xcf", "b.tif", false},  {"a", "b", true},           {"a.tif", "b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        EXPECT_EQ(sameInputType(c.first, c.second), c.same);
        // Swapped arguments must give the same answer.
        EXPECT_EQ(sameInputType(c.second, c.first), c.same);
    }
}

// README.md is written by hand; its lists of formats are the table's.
TEST(input_formats, the_readme_lists_the_formats_of_the_table) {
    std::ifstream file(std::string(DUOGLANCE_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(file);
    std::ostringstream text;
    text << file.rdbuf();
    std::string readme = text.str();
    // A list may wrap in the README; with line breaks turned into spaces it still matches the
    // single-line text built below.
    for (char& c : readme) {
        c = c == '\n' ? ' ' : c;
    }
    std::string quoted;
    std::string names;
    for (std::size_t i = 0; i < kInputFormats.size(); ++i) {
        std::istringstream extensions{std::string(kInputFormats[i].extensions)};
        for (std::string extension; extensions >> extension;) {
            quoted += (quoted.empty() ? "" : ", ") + ("`" + extension + "`");
        }
        // The separator goes before the name: none for the first, " and " for the last, giving
        // "PNG, JPEG, ... TIFF and AVIF".
        names += (i == 0                          ? ""
                  : i + 1 == kInputFormats.size() ? " and "
                                                  : ", ") +
                 std::string(kInputFormats[i].name);
    }
    // Turns the end "`.tiff`, `.avif`" into "`.tiff` or `.avif`". This needs at least two
    // extensions: with no comma found, replace would throw.
    quoted.replace(quoted.rfind(", "), 2, " or ");
    EXPECT_NE(readme.find(quoted), std::string::npos) << quoted;
    EXPECT_NE(readme.find(names + " files"), std::string::npos) << names;
}

}  // namespace
}  // namespace duoglance
