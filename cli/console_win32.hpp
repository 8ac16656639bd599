// Standard output and error of a Windows program, for UTF-8 text.
//
// A console shows UTF-16: the text goes to it through WriteConsoleW, whatever code page the
// console is set to. A file or a pipe gets the UTF-8 bytes unchanged, with no carriage return
// added, so that a redirected result is byte for byte what the Linux build prints. Text is held
// until a flush (or a full buffer), and a UTF-8 sequence cut by one is completed by the next.
// A write that fails makes the flush fail, so the stream that uses this buffer sees it.
#pragma once

#include <windows.h>

#include <streambuf>
#include <string>

namespace duoglance {

class ConsoleBuffer : public std::streambuf {
public:
    // which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
    explicit ConsoleBuffer(DWORD which);
    ~ConsoleBuffer() override;
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool writeOut(bool all);

    HANDLE handle_;
    bool console_ = false;
    std::string pending_;
};

}  // namespace duoglance
