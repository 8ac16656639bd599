#include "cli/console_win32.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "images/native_path.hpp"

namespace duoglance {

namespace {

constexpr std::size_t kHoldAtMost = 1 << 16;

// Where the text can be cut without splitting a UTF-8 sequence: after its last complete one.
std::size_t completeLength(std::string_view text) {
    std::size_t start = text.size();
    // A sequence is at most 4 bytes: look back no further than that for its lead byte.
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            start = text.size() - back;
            const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            return back >= length ? text.size() : start;
        }
    }
    return text.size();  // no lead byte in reach: nothing will complete it, out it goes
}

template <typename Unit, typename Write>
bool writeAll(const Unit* data, std::size_t count, Write write) {
    while (count > 0) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(count, std::numeric_limits<DWORD>::max()));
        DWORD done = 0;
        if (!write(data, chunk, &done) || done == 0) {
            return false;
        }
        data += done;
        count -= done;
    }
    return true;
}

}  // namespace

ConsoleBuffer::ConsoleBuffer(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
               GetConsoleMode(handle_, &mode) != 0;
}

ConsoleBuffer::~ConsoleBuffer() {
    (void)writeOut(true);
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= kHoldAtMost && !writeOut(false)) {
        return traits_type::eof();
    }
    return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= kHoldAtMost && !writeOut(false)) {
        return 0;
    }
    return count;
}

int ConsoleBuffer::sync() {
    return writeOut(false) ? 0 : -1;
}

// all: at the end, when a cut-off sequence will not be completed any more.
bool ConsoleBuffer::writeOut(bool all) {
    const std::size_t length = all ? pending_.size() : completeLength(pending_);
    if (length == 0) {
        return true;
    }
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
        pending_.erase(0, length);
        return false;
    }
    bool ok = false;
    if (console_) {
        const std::wstring wide = wideText(std::string_view(pending_).substr(0, length));
        ok = writeAll(wide.data(), wide.size(), [this](const wchar_t* data, DWORD n, DWORD* done) {
            return WriteConsoleW(handle_, data, n, done, nullptr) != 0;
        });
    } else {
        ok = writeAll(pending_.data(), length, [this](const char* data, DWORD n, DWORD* done) {
            return WriteFile(handle_, data, n, done, nullptr) != 0;
        });
    }
    pending_.erase(0, length);
    return ok;
}

}  // namespace duoglance
