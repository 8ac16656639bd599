// Paths as text inside the program and as the system takes them.
//
// Inside the program every path and every text is UTF-8. A POSIX system takes those bytes as they
// are, so a name that is not UTF-8 still opens there. Windows takes UTF-16: the text is converted
// at every call into the system and back on the way out. Windows names may hold a lone
// surrogate, which UTF-8 cannot; it travels in its three-byte form (as WTF-8 does) so that a name
// the system gave names the same file when it goes back. Bytes that are no UTF-8 at all become
// U+FFFD. Nothing here fails or touches the file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace duoglance {

// UTF-16 code units, one per wchar_t (16 bits on Windows, where this is used).
std::wstring wideText(std::string_view utf8);
std::string utf8Text(std::wstring_view utf16);

// text as the system's path type: its bytes on POSIX, its UTF-16 form on Windows.
std::filesystem::path nativePath(std::string_view text);

// The path as UTF-8 text; nativePath(pathText(p)) == p.
std::string pathText(const std::filesystem::path& path);

}  // namespace duoglance
