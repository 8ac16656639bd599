// The failures that end a command-line run: one small hierarchy, thrown where the failure is
// found with the whole text the user reads, and caught once, by runCommandLine, which writes
// "NAME: TEXT" to standard error and ends with kExitTrouble. In folder mode a failure of one
// pair is caught by the run instead and becomes that pair's error: the run goes on.
//
// Their text is shown as it is, with no kind after it: a failure of the libraries below
// (images/error.hpp's Error, shown with its kind, "[IOError]") becomes Trouble where the command
// line decides how it is shown (describeFailure). A parser that only answers whether a text is a
// value (parseShard, parseBox, verdictNamed) gives std::optional, and its caller says what the text
// should have been.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "errors/error.hpp"

namespace duoglance {

// A run that cannot go on: a file that does not decode, a folder that cannot be read or written,
// a report that does not merge.
// cause is the kind of the library's error it stands for, unknown for one found by the command
// line itself; the library API (lib/) tells its callers a failed write from a failed decode by it.
class Trouble : public std::runtime_error {
public:
    explicit Trouble(const std::string& text, ErrorKind cause = ErrorKind::unknown)
        : std::runtime_error(text), cause_(cause) {}
    ErrorKind cause() const noexcept { return cause_; }

private:
    ErrorKind cause_;
};

// An argument or option that does not fit ("--threshold: 1.5 is not a number from 0 to 1"):
// shown as Trouble is, then with the pointer to --help.
class UsageError : public Trouble {
public:
    explicit UsageError(const std::string& text) : Trouble(text) {}
};

// What the command line shows of a failure of the libraries below: describeError's "message
// [Kind]", with a failed write's system reason after the message ("Failed to write the image to
// x.jpg: No space left on device [IOError]").
std::string describeFailure(const std::exception_ptr& thrown);

}  // namespace duoglance
