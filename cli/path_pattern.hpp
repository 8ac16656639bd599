// The patterns of --only: globs over a pair's relative path as report.json holds it ("/" between
// folders on every system). A pattern matches the whole path, letter case as written:
//
//   *      any run of characters within one part of the path, none at all too; never "/"
//   ?      one character (a whole UTF-8 character, as é or 写 is one), never "/"
//   [...]  one character of the set, never "/": single characters and ranges a-z (by code point);
//          [!...] or [^...] for any character but those; a "]" right after the opening [ (or
//          after its ! or ^) is one of the set
//   **     alone as a part (**, a/**, **/b, a/**/b): any number of whole parts, none at all too,
//          so **/x.png matches x.png and a/b/x.png; at the end it is what lies inside, one part
//          at least, so a/** matches a/x.png but not a; two stars inside a part are one *
//   \C     the character C itself (\*, \?, \[, \\)
//
// Everything else matches itself; a leading "." gets no special treatment. A pattern with an empty
// part (a leading, trailing or doubled "/"), an unclosed [, a range that runs backwards, a "/"
// inside [...] or a lone \ at its end is refused. Pure: reads nothing, fails only for memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoglance {

class PathPattern {
public:
    // The pattern of text, or empty with why set to the reason it is refused.
    static std::optional<PathPattern> parse(std::string_view text, std::string& why);

    bool matches(std::string_view path) const;

private:
    struct Token {
        enum class Kind { literal, any, run, set } kind = Kind::literal;
        char32_t character = 0;                             // of a literal
        std::vector<std::pair<char32_t, char32_t>> ranges;  // of a set, both ends included
        bool negated = false;                               // of a set
    };
    struct Part {
        bool anyDepth = false;  // "**": whole parts, any number of them
        std::vector<Token> tokens;
    };

    static bool parseSet(const std::u32string& chars, std::size_t& k, Token& token,
                         std::string& why);
    static bool tokenMatches(const Token& token, char32_t c);
    static bool partMatches(const Part& part, const std::u32string& name);

    std::vector<Part> parts_;
};

}  // namespace duoglance
