// The entry points of include/duoglance/duoglance.h: each checks its pointers, calls the C++
// below inside one guard, and turns whatever was thrown into a status and an error handle, so
// that no exception crosses into C.
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "cli/trouble.hpp"
#include "duoglance_version.hpp"
#include "lib/handles.hpp"
#include "lib/pixelmatch.hpp"

namespace duoglance {

namespace {

// Given when the error itself cannot be made: it is never freed.
duoglance_error kOutOfMemory{DUOGLANCE_ERROR_OUT_OF_MEMORY, "out of memory"};

// Gives the status for a failure that carries only a cause. Decode failures of the two images
// seldom depend on it: comparing.cpp turns them into an ApiFailure with a status of its own, so an
// io cause that arrives here is reported as the output's. A kind without a case here becomes
// INTERNAL.
duoglance_status statusOfCause(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::io:
            return DUOGLANCE_ERROR_OUTPUT;
        case ErrorKind::memory:
            return DUOGLANCE_ERROR_OUT_OF_MEMORY;
        case ErrorKind::stbi:
        case ErrorKind::overflow:
            return DUOGLANCE_ERROR_INPUT;
        default:
            return DUOGLANCE_ERROR_INTERNAL;
    }
}

// The status and text of what was thrown.
duoglance_error failureOf(const std::exception_ptr& thrown) {
    // Rethrowing is the way to get at the type behind an exception_ptr. Each handler copies the
    // text into the returned error, so it outlives the exception; that copy can itself run out of
    // memory, which guarded allows for.
    try {
        std::rethrow_exception(thrown);
    } catch (const ApiFailure& e) {
        return {e.status(), e.what()};
    } catch (const UsageError& e) {
        return {DUOGLANCE_ERROR_USAGE, e.what()};
    } catch (const Trouble& e) {
        return {statusOfCause(e.cause()), e.what()};
    } catch (const std::bad_alloc&) {
        return {DUOGLANCE_ERROR_OUT_OF_MEMORY, "out of memory"};
    } catch (...) {
        return {statusOfCause(kindOf(thrown)), describeFailure(thrown)};
    }
}

// Runs work; on a throw, the status of what was thrown, with its error in *error when asked.
template <typename Work>
duoglance_status guarded(duoglance_error** error, Work&& work) noexcept {
    // Cleared before work runs, so a handle left from an earlier call is not mistaken for this
    // one's. The old handle is not freed here; that stays with the caller.
    if (error != nullptr) {
        *error = nullptr;
    }
    try {
        work();
        return DUOGLANCE_OK;
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        // The status to return if failureOf itself throws, before a better one is known.
        duoglance_status status = DUOGLANCE_ERROR_OUT_OF_MEMORY;
        // The function is noexcept, so a throw while building the error would end the process. The
        // status is taken before the handle is allocated: if only that allocation fails, the
        // caller still gets the real status, with the shared out-of-memory error as its handle.
        try {
            duoglance_error failure = failureOf(thrown);
            status = failure.status;
            if (error != nullptr) {
                *error = new duoglance_error(std::move(failure));
            }
        } catch (...) {
            if (error != nullptr) {
                *error = &kOutOfMemory;
            }
        }
        return status;
    }
}

// The shortest text that reads back as value; "nan", "inf", "-inf" for the others.
std::string numberText(double value) {
    // Answered before to_chars, so that a NaN with its sign bit set gives the same "nan" as one
    // without.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // The shortest form of a double takes far fewer than 64 characters: 0.1 becomes "0.1" and 3.0
    // becomes "3". to_chars ignores the locale, so the decimal sign is a point everywhere, and it
    // writes no closing zero, hence the string made from two pointers.
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, ec == std::errc{} ? end : text);
}

}  // namespace

}  // namespace duoglance

using duoglance::guarded;
using duoglance::requireArgument;

extern "C" {

// The number compiled into the library, which a caller can hold against the macro in the header it
// was built with.
int duoglance_api_version(void) {
    return DUOGLANCE_API_VERSION;
}

const char* duoglance_version(void) {
    return duoglance::kVersion;
}

const char* duoglance_status_name(duoglance_status status) {
    switch (status) {
        case DUOGLANCE_OK:
            return "ok";
        case DUOGLANCE_ERROR_USAGE:
            return "usage";
        case DUOGLANCE_ERROR_INPUT:
            return "input";
        case DUOGLANCE_ERROR_OUTPUT:
            return "output";
        case DUOGLANCE_ERROR_OUT_OF_MEMORY:
            return "out-of-memory";
        case DUOGLANCE_ERROR_NO_VALUE:
            return "no-value";
        case DUOGLANCE_ERROR_BUFFER_TOO_SMALL:
            return "buffer-too-small";
        case DUOGLANCE_ERROR_INTERNAL:
            return "internal";
    }
    // Reached for a number that is none of the cases, which C lets a caller pass. With no default
    // in the switch, compilers can warn when a new status lacks its name.
    return "unknown";
}

duoglance_status duoglance_error_status(const duoglance_error* error) {
    // A successful call leaves a null handle, and null reads as USAGE here, so success has to be
    // told from the status the call returned.
    return error != nullptr ? error->status : DUOGLANCE_ERROR_USAGE;
}

const char* duoglance_error_text(const duoglance_error* error) {
    // The text belongs to the handle and ends with it.
    return error != nullptr ? error->text.c_str() : "";
}

void duoglance_error_free(duoglance_error* error) {
    // The shared error is a static object that several callers may hold at once, so deleting it
    // would be undefined. Null goes to delete, which ignores it.
    if (error != &duoglance::kOutOfMemory) {
        delete error;
    }
}

duoglance_status duoglance_options_new(duoglance_options** options, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(options, "options");
        *options = nullptr;
        // Held by a unique_ptr until parseGiven has succeeded, so a throw frees it and *options
        // stays null. The parse is needed even with nothing given, since it sets defaults such as
        // the bilinear method.
        auto made = std::make_unique<duoglance_options>();
        made->parsed = duoglance::parseGiven({});
        *options = made.release();
    });
}

void duoglance_options_free(duoglance_options* options) {
    delete options;
}

duoglance_status duoglance_options_set(duoglance_options* options, const char* name,
                                       const char* value, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(options, "options");
        requireArgument(name, "name");
        requireArgument(value, "value");
        // The name may come with or without its dashes: "style" and "--style" share one entry.
        // Setting it again replaces the value, except for options that take many, which gain an
        // entry. setOption stores its changes only after the whole set has parsed, so a refused
        // value leaves options as they were.
        duoglance::setOption(*options, name, value);
    });
}

duoglance_status duoglance_options_set_number(duoglance_options* options, const char* name,
                                              double value, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(options, "options");
        requireArgument(name, "name");
        // Sent as text so that a number meets the same parser and checks as a string would.
        duoglance::setOption(*options, name, duoglance::numberText(value));
    });
}

duoglance_status duoglance_options_set_flag(duoglance_options* options, const char* name, int on,
                                            duoglance_error** error) {
    // Needs no guard of its own: the call below has one and checks the pointers.
    return duoglance_options_set(options, name, on != 0 ? "true" : "false", error);
}

duoglance_status duoglance_options_keep_difference(duoglance_options* options, int keep,
                                                   duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(options, "options");
        // Kept apart from the parsed options, so it is neither checked nor listed in given. When
        // set, files with equal bytes are decoded too, as compareFiles then skips its shortcut.
        options->keepDifference = keep != 0;
    });
}

duoglance_status duoglance_compare_files(const duoglance_options* options, const char* first,
                                         const char* second, duoglance_result** result,
                                         duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(result, "result");
        *result = nullptr;
        requireArgument(first, "first");
        requireArgument(second, "second");
        // Stands in when options is null, which is allowed here. *result is assigned only once the
        // comparison has returned, so it stays null on failure.
        const duoglance_options defaults{{}, duoglance::parseGiven({}), false};
        *result = duoglance::compareFiles(options != nullptr ? *options : defaults, first, second);
    });
}

duoglance_status duoglance_compare_pixels(const duoglance_options* options,
                                          const duoglance_pixels* first,
                                          const duoglance_pixels* second, duoglance_result** result,
                                          duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(result, "result");
        *result = nullptr;
        requireArgument(first, "first");
        // Only the structs are checked here; imageOf checks the pixels, size and stride inside
        // them and copies the pixels, so the result does not refer to the caller's buffers.
        requireArgument(second, "second");
        const duoglance_options defaults{{}, duoglance::parseGiven({}), false};
        *result =
            duoglance::comparePixels(options != nullptr ? *options : defaults, *first, *second);
    });
}

void duoglance_result_free(duoglance_result* result) {
    // Also ends the text that duoglance_result_json handed out, which points into the result.
    delete result;
}

duoglance_status duoglance_result_json(const duoglance_result* result, const char** text,
                                       size_t* length, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(result, "result");
        requireArgument(text, "text");
        *text = result->json.c_str();
        // The length is optional and leaves out the closing zero.
        if (length != nullptr) {
            *length = result->json.size();
        }
    });
}

duoglance_status duoglance_result_number(const duoglance_result* result, const char* key,
                                         double* value, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(result, "result");
        requireArgument(key, "key");
        // On a failed lookup *value keeps what it held, since the assignment comes after numberAt
        // returns.
        requireArgument(value, "value");
        *value = duoglance::numberAt(*result, key);
    });
}

duoglance_status duoglance_result_integer(const duoglance_result* result, const char* key,
                                          int64_t* value, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(result, "result");
        requireArgument(key, "key");
        requireArgument(value, "value");
        *value = duoglance::integerAt(*result, key);
    });
}

duoglance_status duoglance_result_box(const duoglance_result* result, const char* key,
                                      duoglance_box* box, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(result, "result");
        requireArgument(key, "key");
        // The box is assigned whole after the lookup, so a failure never leaves it half filled.
        requireArgument(box, "box");
        *box = duoglance::boxAt(*result, key);
    });
}

duoglance_status duoglance_result_difference(const duoglance_result* result, uint8_t* buffer,
                                             size_t size, size_t* needed, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(result, "result");
        // A picture exists only if keeping it was set before the comparison and the outcome holds
        // a result. Without one, *needed is not written.
        if (!result->picture) {
            throw duoglance::ApiFailure(DUOGLANCE_ERROR_NO_VALUE,
                                        "no difference picture was kept: "
                                        "duoglance_options_keep_difference was not set, or "
                                        "nothing was compared");
        }
        const std::size_t bytes = result->picture->byteCount();
        // Written before the buffer is looked at, so both a null buffer, which only asks for the
        // size, and one too small learn it. For a picture of 20000 bytes, a size of 19999 sets
        // *needed to 20000, copies nothing and fails.
        if (needed != nullptr) {
            *needed = bytes;
        }
        if (buffer == nullptr) {
            return;
        }
        if (size < bytes) {
            throw duoglance::ApiFailure(DUOGLANCE_ERROR_BUFFER_TOO_SMALL,
                                        "the buffer of " + std::to_string(size) +
                                            " bytes is smaller than the picture's " +
                                            std::to_string(bytes));
        }
        std::memcpy(buffer, result->picture->bytes(), bytes);
    });
}

void duoglance_pixelmatch_defaults(duoglance_pixelmatch_options* options) {
    // There is no status to report through, so null is ignored. With the defaults, matchRows
    // compares deltas with 35215 * 0.1 * 0.1 = 352.15.
    if (options == nullptr) {
        return;
    }
    *options =
        duoglance_pixelmatch_options{0.1, 0, 0.1, {255, 255, 0}, {255, 0, 0}, {255, 0, 0}, 0, 0, 0};
}

duoglance_status duoglance_pixelmatch(const uint8_t* first, const uint8_t* second, uint8_t* output,
                                      size_t size, uint32_t width, uint32_t height,
                                      const duoglance_pixelmatch_options* options,
                                      uint64_t* mismatched, duoglance_error** error) {
    return guarded(error, [&] {
        requireArgument(first, "first");
        requireArgument(second, "second");
        requireArgument(options, "options");
        // output is not checked, as null means count without drawing; otherwise it must hold size
        // bytes like the two images.
        requireArgument(mismatched, "mismatched");
        using duoglance::ApiFailure;
        // Zero sides are refused first because the divisions need them nonzero. Dividing size
        // avoids a product that could overflow, and the remainder catches what division drops: for
        // 10 x 5, 220 / 4 / 10 is 5, but 220 % 40 is 20, so only 200 bytes pass. 4ULL keeps the
        // row size in 64 bits; in 32 bits a width of 2^30 would wrap to 0.
        if (width == 0 || height == 0 || size / 4 / width != height || size % (4ULL * width) != 0) {
            throw ApiFailure(DUOGLANCE_ERROR_USAGE,
                             "image data of " + std::to_string(size) + " bytes does not match " +
                                 std::to_string(width) + " x " + std::to_string(height));
        }
        // With a NaN threshold no delta would compare as larger, so nothing would count as
        // changed. An infinite alpha would give greys that cannot be converted to a byte. Finite
        // alphas outside 0 to 1 pass, and stored wraps or clamps their greys.
        if (!std::isfinite(options->threshold) || !std::isfinite(options->alpha)) {
            throw ApiFailure(DUOGLANCE_ERROR_USAGE, "threshold and alpha must be finite numbers");
        }
        *mismatched = duoglance::pixelmatchCount({first, second, output, width, height}, *options);
    });
}

}  // extern "C"
