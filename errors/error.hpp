// The program's errors: one hierarchy, one closed set of kinds, for every library.
//
// Every failure is raised as an Error that carries a message and a kind. The kind's name is what
// the user sees in square brackets after the message ("Failed to write the image to x [IOError]").
// kindName() below is the only place that turns a kind into its name. Header only and free of
// any other library's headers, so that images/, the toolkit, its backends and the constraint
// solver raise and show the same errors without depending on each other. Each library names the
// types of its own kinds: images/error.hpp, toolkit/toolkit_errors.hpp, toolkit/solver/solver.hpp.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace duoglance {

enum class ErrorKind {
    stbi,      // a file cannot be decoded; the message is the decoder's own text
    io,        // a file cannot be written
    index,     // an index outside a container
    overflow,  // a size that does not fit its integer type
    // the window toolkit's
    wIcon,    // the program's icon cannot be made
    wFont,    // a font cannot be made
    wWindow,  // the window system cannot be reached or a window cannot be made
    wBitmap,  // an image file cannot be read into a bitmap
    // the constraint solver's
    duplicateEditVariable,
    duplicateConstraint,
    unsatisfiableConstraint,
    requiredFailure,
    unknownEditVariable,
    unknownConstraint,
    // raised by the language, not by us
    memory,   // memory exhausted
    unknown,  // anything else that is not one of ours
};

constexpr std::string_view kindName(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::stbi:
            return "STBIException";
        case ErrorKind::io:
            return "IOError";
        case ErrorKind::index:
            return "IndexError";
        case ErrorKind::overflow:
            return "OverflowError";
        case ErrorKind::wIcon:
            return "wIconError";
        case ErrorKind::wFont:
            return "wFontError";
        case ErrorKind::wWindow:
            return "wWindowError";
        case ErrorKind::wBitmap:
            return "wBitmapError";
        case ErrorKind::duplicateEditVariable:
            return "DuplicateEditVariableException";
        case ErrorKind::duplicateConstraint:
            return "DuplicateConstraintException";
        case ErrorKind::unsatisfiableConstraint:
            return "UnsatisfiableConstraintException";
        case ErrorKind::requiredFailure:
            return "RequiredFailureException";
        case ErrorKind::unknownEditVariable:
            return "UnknownEditVariableException";
        case ErrorKind::unknownConstraint:
            return "UnknownConstraintException";
        case ErrorKind::memory:
            return "MemoryError";
        case ErrorKind::unknown:
            return "Exception";
    }
    return "Exception";
}

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

// One type per kind, so that callers and tests can catch a single kind.
template <ErrorKind Kind>
class ErrorOf : public Error {
public:
    explicit ErrorOf(const std::string& message) : Error(Kind, message) {}
};

// The message and kind of whatever was thrown, ours or not.
struct ErrorReport {
    std::string message;
    std::string_view kind;
};

inline ErrorReport reportOf(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const Error& e) {
        return {e.what(), kindName(e.kind())};
    } catch (const std::bad_alloc&) {
        return {"out of memory", kindName(ErrorKind::memory)};
    } catch (const std::exception& e) {
        return {e.what(), kindName(ErrorKind::unknown)};
    } catch (...) {
        return {"unknown error", kindName(ErrorKind::unknown)};
    }
}

// The kind of whatever was thrown: memory for std::bad_alloc, unknown for what is not ours.
inline ErrorKind kindOf(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const Error& e) {
        return e.kind();
    } catch (const std::bad_alloc&) {
        return ErrorKind::memory;
    } catch (...) {
        return ErrorKind::unknown;
    }
}

// "message [Kind]": how an error is shown in the error box and on the command line.
inline std::string describeError(const std::exception_ptr& thrown) {
    ErrorReport report = reportOf(thrown);
    return report.message + " [" + std::string(report.kind) + "]";
}

}  // namespace duoglance
