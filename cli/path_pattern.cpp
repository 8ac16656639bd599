/*
 * Turns a glob into parts, each a list of tokens, and tests paths against them. parse decodes the
 * text, cuts it at "/" and hands each set to parseSet; a refusal leaves its reason in why. matches
 * cuts the path with the same decoding and settles whole parts in a table, asking partMatches
 * about one part and one name, which in turn asks tokenMatches about one character. Matching
 * changes nothing in the pattern, so one parsed pattern serves for many paths.
 */
#include "cli/path_pattern.hpp"

#include <utility>

namespace duoglance {

namespace {

// A byte that begins no UTF-8 character stands for itself, above every code point, so that a
// name that is not UTF-8 still matches by its bytes.
constexpr char32_t kStrayByte = 0x110000;

// The characters of text, decoded as UTF-8.
std::u32string characters(std::string_view text) {
    std::u32string decoded;
    for (std::size_t k = 0; k < text.size();) {
        const auto lead = static_cast<unsigned char>(text[k]);
        // The top bits of the lead byte give the character's length; 0 marks a byte that cannot
        // lead one, such as a continuation byte. For é, bytes C3 A9, C3 gives 2, the mask 0x1F
        // leaves 3, and 3 << 6 | 0x29 is 0xE9.
        const int length = lead < 0x80       ? 1
                           : lead >> 5 == 6  ? 2
                           : lead >> 4 == 14 ? 3
                           : lead >> 3 == 30 ? 4
                                             : 0;
        // Settled before the loop reads on, so a character cut short by the end of text is never
        // read past it.
        bool whole = length > 0 && k + static_cast<std::size_t>(length) <= text.size();
        char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (int n = 1; whole && n < length; ++n) {
            const auto next = static_cast<unsigned char>(text[k + static_cast<std::size_t>(n)]);
            whole = next >> 6 == 2;
            c = (c << 6) | (next & 0x3Fu);
        }
        // Only the lead is consumed and the bytes after it are decoded afresh: C3 followed by "a"
        // gives a stray C3 and then a plain "a".
        if (!whole) {
            decoded += static_cast<char32_t>(kStrayByte + lead);
            ++k;
            continue;
        }
        decoded += c;
        k += static_cast<std::size_t>(length);
    }
    return decoded;
}

// The "/"-separated parts of a path.
std::vector<std::u32string> partsOf(std::string_view path) {
    // Empty pieces are kept: "a//b" gives three parts, the middle one empty, and an empty path
    // gives one empty part, so the result always has an element.
    std::vector<std::u32string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('/', start);
        parts.push_back(characters(path.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace

// The set that opens at chars[k] into token; k is left on its closing "]".
bool PathPattern::parseSet(const std::u32string& chars, std::size_t& k, Token& token,
                           std::string& why) {
    constexpr const char* kSlashInSet = "a / inside [...], which never matches one";
    token.kind = Token::Kind::set;
    std::size_t at = k + 1;
    if (at < chars.size() && (chars[at] == U'!' || chars[at] == U'^')) {
        token.negated = true;
        ++at;
    }
    const std::size_t first = at;
    for (; at < chars.size() && (chars[at] != U']' || at == first); ++at) {
        char32_t low = chars[at];
        if (low == U'\\' && at + 1 < chars.size()) {
            low = chars[++at];
        }
        char32_t high = low;
        // A "-" makes a range only with a member after it: in "[a-]" the "]" closes the set, so
        // "a" and then "-" are taken singly, each stored as a range of one.
        if (at + 2 < chars.size() && chars[at + 1] == U'-' && chars[at + 2] != U']') {
            at += 2;
            high = chars[at] == U'\\' && at + 1 < chars.size() ? chars[++at] : chars[at];
        }
        // Only the two ends are looked at. A range that merely spans "/", as "+-9" does, is
        // accepted and changes nothing, since the names matched hold no "/".
        if (low == U'/' || high == U'/') {
            why = kSlashInSet;
            return false;
        }
        if (high < low) {
            why = "a range [...] that runs backwards";
            return false;
        }
        token.ranges.emplace_back(low, high);
    }
    if (at == chars.size()) {
        why = "an unclosed [";
        return false;
    }
    k = at;
    return true;
}

std::optional<PathPattern> PathPattern::parse(std::string_view text, std::string& why) {
    if (text.empty()) {
        why = "an empty pattern";
        return std::nullopt;
    }
    const std::u32string chars = characters(text);
    PathPattern pattern;
    Part part;
    std::u32string raw;  // the part as written, to tell "**" alone from "\*\*"
    // Closes the part being built. It runs at each "/" and once more after the last character,
    // which is how a trailing "/" shows up as an empty part.
    const auto endPart = [&]() -> bool {
        if (part.tokens.empty()) {
            why = "an empty part (a leading, trailing or doubled /)";
            return false;
        }
        // The tokens cannot tell "**" from "*", as both end up as a single run, so the text as
        // written decides.
        part.anyDepth = raw == U"**";
        pattern.parts_.push_back(std::move(part));
        part = Part();
        raw.clear();
        return true;
    };
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const char32_t c = chars[k];
        Token token;
        if (c == U'/') {
            if (!endPart()) {
                return std::nullopt;
            }
            continue;
        }
        raw += c;
        if (c == U'\\') {
            if (++k == chars.size()) {
                why = "a lone \\ at the end";
                return std::nullopt;
            }
            raw += chars[k];
            token.character = chars[k];
        } else if (c == U'*') {
            // The second star adds no token but is already in raw, so endPart can still recognise
            // "**". "a**b" becomes the tokens a, run, b.
            if (!part.tokens.empty() && part.tokens.back().kind == Token::Kind::run &&
                chars[k - 1] == U'*') {
                continue;  // "**" inside a part is one "*"
            }
            token.kind = Token::Kind::run;
        } else if (c == U'?') {
            token.kind = Token::Kind::any;
        } else if (c == U'[') {
            const std::size_t open = k;
            if (!parseSet(chars, k, token, why)) {
                return std::nullopt;
            }
            raw.append(chars, open + 1, k - open);
        } else {
            token.character = c;
        }
        part.tokens.push_back(std::move(token));
    }
    if (!endPart()) {
        return std::nullopt;
    }
    return pattern;
}

// A run matches no single character here: partMatches deals with run tokens itself before it asks.
bool PathPattern::tokenMatches(const Token& token, char32_t c) {
    switch (token.kind) {
        case Token::Kind::literal:
            return c == token.character;
        case Token::Kind::any:
            return true;
        case Token::Kind::set: {
            bool in = false;
            for (const auto& [low, high] : token.ranges) {
                in = in || (c >= low && c <= high);
            }
            return in != token.negated;
        }
        case Token::Kind::run:
            break;
    }
    return false;
}

// Within a part no "/" is left to match: the tokens over the characters, each "*" taking as few as
// it can and then one more whenever what follows fails (the last "*" is the one to widen).
bool PathPattern::partMatches(const Part& part, const std::u32string& name) {
    const std::vector<Token>& tokens = part.tokens;
    std::size_t t = 0;
    std::size_t c = 0;
    // An index past the last token means that no star has been met yet, and then a mismatch is
    // final.
    std::size_t starToken = tokens.size();
    std::size_t starFrom = 0;
    while (c < name.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Kind::run) {
            starToken = t++;
            starFrom = c;
        } else if (t < tokens.size() && tokenMatches(tokens[t], name[c])) {
            ++t;
            ++c;
        } else if (starToken < tokens.size()) {
            // The star takes one character more and the tokens after it start over. "*ab" on
            // "aab": a fits, b fails on the second a, so the star takes the first a and "ab" fits
            // the rest.
            t = starToken + 1;
            c = ++starFrom;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which can take nothing, may be left: "a*" matches "a".
    while (t < tokens.size() && tokens[t].kind == Token::Kind::run) {
        ++t;
    }
    return t == tokens.size();
}

bool PathPattern::matches(std::string_view path) const {
    const std::vector<std::u32string> names = partsOf(path);
    const std::size_t p = parts_.size();
    const std::size_t n = names.size();
    // fits[i * (n + 1) + j]: pattern parts from i match the path's parts from j.
    std::vector<char> fits((p + 1) * (n + 1), 0);
    fits[p * (n + 1) + n] = 1;
    // Filled from the end of both sides, because a cell reads only cells for a later pattern part
    // or a later path part.
    for (std::size_t i = p; i-- > 0;) {
        for (std::size_t j = n + 1; j-- > 0;) {
            const std::size_t at = i * (n + 1) + j;
            if (parts_[i].anyDepth && i + 1 == p) {
                fits[at] = static_cast<char>(j < n);  // what lies inside: one part at least
            } else if (parts_[i].anyDepth) {
                fits[at] =
                    static_cast<char>(fits[at + (n + 1)] != 0 || (j < n && fits[at + 1] != 0));
            } else {
                // The rest of the path is looked up first, so partMatches runs only where its
                // answer matters. The test j < n also keeps the index within row i + 1.
                fits[at] = static_cast<char>(j < n && fits[at + (n + 1) + 1] != 0 &&
                                             partMatches(parts_[i], names[j]));
            }
        }
    }
    return fits[0] != 0;
}

}  // namespace duoglance
