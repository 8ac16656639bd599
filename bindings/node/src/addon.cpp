// The Node addon over libduoglance's C API (include/duoglance/duoglance.h), through N-API's C
// interface, which is stable across Node versions. index.js checks the arguments' shapes and
// gives the JavaScript API; this file turns them into the C API's calls. A compare given to
// compare() runs on libuv's worker threads; the Buffers it reads are held by references until
// it completes, so the collector cannot free them meanwhile.
#include <node_api.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "duoglance/duoglance.h"

namespace {

// Thrown on the JavaScript side by returning nullptr after napi_throw.
struct Pending {};

// Turns a failed N-API status into a C++ exception that unwinds to the callback's own catch. An
// exception already pending, such as one thrown by a getter on the options object, is kept;
// otherwise an Error with code "internal" is thrown first, so that Pending leaves here with a
// JavaScript exception behind it.
void check(napi_env env, napi_status status) {
    if (status != napi_ok) {
        const napi_extended_error_info* info = nullptr;
        napi_get_last_error_info(env, &info);
        bool pending = false;
        napi_is_exception_pending(env, &pending);
        if (!pending) {
            napi_throw_error(env, "internal",
                             info != nullptr && info->error_message != nullptr
                                 ? info->error_message
                                 : "N-API call failed");
        }
        throw Pending{};
    }
}

// Builds the Error without throwing it: throwIfFailed throws it, while completeCompare rejects a
// promise with it. The code argument of napi_create_error stays null, so the status's name is
// found under "kind" and not under "code".
napi_value makeError(napi_env env, const char* kind, const char* text) {
    napi_value message = nullptr;
    napi_value code = nullptr;
    napi_value error = nullptr;
    napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &message);
    napi_create_string_utf8(env, kind, NAPI_AUTO_LENGTH, &code);
    napi_create_error(env, nullptr, message, &error);
    napi_set_named_property(env, error, "kind", code);
    return error;
}

// Throws the C API's error as a JavaScript Error whose kind is the status's name.
void throwIfFailed(napi_env env, duoglance_status status, duoglance_error* error) {
    // A success leaves error untouched; on a failure this function takes ownership of it and frees
    // it.
    if (status == DUOGLANCE_OK) {
        return;
    }
    // The text is copied before the free, so that nothing is read from the error once it is gone.
    const std::string text = duoglance_error_text(error);
    duoglance_error_free(error);
    napi_throw(env, makeError(env, duoglance_status_name(status), text.c_str()));
    throw Pending{};
}

// The size of args on entry is the number of arguments wanted. N-API fills the places of arguments
// not given with undefined and drops surplus ones, so a missing argument shows up at its first
// typed read, not here.
napi_value argument(napi_env env, napi_callback_info info, std::vector<napi_value>& args) {
    size_t count = args.size();
    napi_value self = nullptr;
    check(env, napi_get_cb_info(env, info, &count, args.data(), &self, nullptr));
    return self;
}

// Asks for the length first, then reads. The length leaves out the closing zero byte that the
// second call writes, hence the extra byte and the resize after it: "é" is 2 bytes in UTF-8, read
// into 3 and cut back to 2. A value that is no string fails at the first call.
std::string stringOf(napi_env env, napi_value value) {
    size_t length = 0;
    check(env, napi_get_value_string_utf8(env, value, nullptr, 0, &length));
    std::string text(length + 1, '\0');
    check(env, napi_get_value_string_utf8(env, value, text.data(), text.size(), &length));
    text.resize(length);
    return text;
}

double numberOf(napi_env env, napi_value object, const char* name) {
    napi_value value = nullptr;
    double number = 0;
    check(env, napi_get_named_property(env, object, name, &value));
    check(env, napi_get_value_double(env, value, &number));
    return number;
}

// The bytes of a Uint8Array (a Buffer is one) or of a Uint8ClampedArray.
std::uint8_t* bytesOf(napi_env env, napi_value value, size_t* length) {
    // N-API counts length in elements, which equals bytes just for arrays of one-byte elements;
    // type is not looked at here. The data pointer already includes the array's byte offset, so
    // offset must not be added again. The memory stays JavaScript's.
    napi_typedarray_type type{};
    void* data = nullptr;
    napi_value buffer = nullptr;
    size_t offset = 0;
    check(env, napi_get_typedarray_info(env, value, &type, length, &data, &buffer, &offset));
    return static_cast<std::uint8_t*>(data);
}

// One compare: its options and inputs, set up on the main thread, run anywhere.
struct Compare {
    duoglance_options* options = nullptr;
    // Stays true while both inputs are paths; one pixel input turns the whole compare into a pixel
    // compare.
    bool files = true;
    // Copies of the JavaScript strings, so that the worker thread can read them without N-API.
    std::string paths[2];
    // The pixel pointers lead into JavaScript's memory, not into copies; the references in held
    // keep that memory alive.
    duoglance_pixels pixels[2]{};
    // Null for an input given as a path.
    napi_ref held[2]{};
    duoglance_result* result = nullptr;
    duoglance_status status = DUOGLANCE_OK;
    duoglance_error* error = nullptr;
    // Used by compareAsync alone, as is work; both stay null in a synchronous compare.
    napi_deferred deferred = nullptr;
    napi_async_work work = nullptr;

    // Makes no N-API call, which is what allows it on a worker thread. A failure is left in status
    // and error for the main thread to turn into a JavaScript error.
    void run() {
        status = files ? duoglance_compare_files(options, paths[0].c_str(), paths[1].c_str(),
                                                 &result, &error)
                       : duoglance_compare_pixels(options, &pixels[0], &pixels[1], &result, &error);
    }
    // Needs the main thread, since it deletes N-API references. It may follow a setup that stopped
    // halfway, so unset references are skipped, and the fields are cleared so that no freed
    // pointer stays behind. The deferred and the work are left to completeCompare.
    void release(napi_env env) {
        for (napi_ref& ref : held) {
            if (ref != nullptr) {
                napi_delete_reference(env, ref);
                ref = nullptr;
            }
        }
        duoglance_options_free(options);
        duoglance_result_free(result);
        duoglance_error_free(error);
        options = nullptr;
        result = nullptr;
        error = nullptr;
    }
};

// The options object of index.js: an array of [name, value] pairs, value a string, number or
// boolean; "keepDifference" asks for the picture.
void setOptions(napi_env env, Compare& compare, napi_value list) {
    duoglance_error* error = nullptr;
    // The new options go straight into compare, so release() frees them when a later pair of the
    // list throws.
    throwIfFailed(env, duoglance_options_new(&compare.options, &error), error);
    uint32_t count = 0;
    check(env, napi_get_array_length(env, list, &count));
    for (uint32_t k = 0; k < count; ++k) {
        napi_value pair = nullptr;
        napi_value name = nullptr;
        napi_value value = nullptr;
        check(env, napi_get_element(env, list, k, &pair));
        check(env, napi_get_element(env, pair, 0, &name));
        check(env, napi_get_element(env, pair, 1, &value));
        const std::string key = stringOf(env, name);
        napi_valuetype type{};
        check(env, napi_typeof(env, value, &type));
        duoglance_status status = DUOGLANCE_OK;
        // The JavaScript type of the value picks the setter, not the name: true goes to the flag
        // setter, 0.1 to the number setter and "0.1" to the text setter. "keepDifference" is
        // recognised among booleans alone.
        if (type == napi_boolean) {
            bool on = false;
            check(env, napi_get_value_bool(env, value, &on));
            status =
                key == "keepDifference"
                    ? duoglance_options_keep_difference(compare.options, on ? 1 : 0, &error)
                    : duoglance_options_set_flag(compare.options, key.c_str(), on ? 1 : 0, &error);
        } else if (type == napi_number) {
            double number = 0;
            check(env, napi_get_value_double(env, value, &number));
            status = duoglance_options_set_number(compare.options, key.c_str(), number, &error);
        } else {
            // Whatever is neither boolean nor number is read as a string, so undefined or an
            // object throws in stringOf before the option is set.
            status = duoglance_options_set(compare.options, key.c_str(),
                                           stringOf(env, value).c_str(), &error);
        }
        // The first refused option ends the setup; those set before it go away with the compare.
        throwIfFailed(env, status, error);
    }
}

// An input of index.js: a path, or {data, width, height, channels, stride} of raw pixels.
void setInput(napi_env env, Compare& compare, int k, napi_value input) {
    napi_valuetype type{};
    check(env, napi_typeof(env, input, &type));
    if (type == napi_string) {
        compare.paths[k] = stringOf(env, input);
        return;
    }
    // Nothing sets this back to true, so a path given after a pixel input does not undo it.
    compare.files = false;
    napi_value data = nullptr;
    check(env, napi_get_named_property(env, input, "data", &data));
    duoglance_pixels& p = compare.pixels[k];
    // The byte count goes into p.size along with the pointer.
    p.pixels = bytesOf(env, data, &p.size);
    // The casts cut off fractions, so 640.9 becomes 640. They need finite values within the target
    // type's range, because C++ defines no result for others.
    p.width = static_cast<uint32_t>(numberOf(env, input, "width"));
    p.height = static_cast<uint32_t>(numberOf(env, input, "height"));
    p.channels = static_cast<uint32_t>(numberOf(env, input, "channels"));
    p.stride = static_cast<size_t>(numberOf(env, input, "stride"));
    // The handle in data ends when the callback returns, while a worker may still be reading the
    // pixels; a reference with count 1 keeps the array alive until release() deletes it.
    check(env, napi_create_reference(env, data, 1, &compare.held[k]));
}

// {json, difference}: the JSON text and the picture's bytes in a Buffer, or null.
napi_value outcome(napi_env env, const Compare& compare) {
    const char* text = nullptr;
    size_t length = 0;
    duoglance_error* error = nullptr;
    throwIfFailed(env, duoglance_result_json(compare.result, &text, &length, &error), error);
    napi_value object = nullptr;
    napi_value json = nullptr;
    napi_value picture = nullptr;
    check(env, napi_create_object(env, &object));
    check(env, napi_create_string_utf8(env, text, length, &json));
    // Starting from null keeps the "difference" property present when there is no picture.
    check(env, napi_get_null(env, &picture));
    size_t needed = 0;
    // The first call passes no buffer and asks just for the size; a status other than OK is taken
    // as no picture, and no error object is asked for. The second call fills a Buffer of that
    // size, which JavaScript owns, so the result can be freed afterwards.
    if (duoglance_result_difference(compare.result, nullptr, 0, &needed, nullptr) == DUOGLANCE_OK) {
        void* bytes = nullptr;
        check(env, napi_create_buffer(env, needed, &bytes, &picture));
        duoglance_result_difference(compare.result, static_cast<uint8_t*>(bytes), needed, nullptr,
                                    nullptr);
    }
    check(env, napi_set_named_property(env, object, "json", json));
    check(env, napi_set_named_property(env, object, "difference", picture));
    return object;
}

// Reads the arguments as first input, second input, options. It can throw Pending with compare
// partly filled, so the caller has to release compare on that path too.
void prepare(napi_env env, napi_callback_info info, Compare& compare) {
    std::vector<napi_value> args(3);
    argument(env, info, args);
    setOptions(env, compare, args[2]);
    setInput(env, compare, 0, args[0]);
    setInput(env, compare, 1, args[1]);
}

// Runs the compare on the JavaScript thread, which waits for it. The Compare has no destructor
// that frees its handles, so both ways out call release().
napi_value compareSync(napi_env env, napi_callback_info info) {
    Compare compare;
    try {
        prepare(env, info, compare);
        compare.run();
        // Ownership moves out of compare here; otherwise release() in the catch would free the
        // same error a second time.
        duoglance_error* error = compare.error;
        compare.error = nullptr;  // throwIfFailed frees it
        throwIfFailed(env, compare.status, error);
        napi_value value = outcome(env, compare);
        compare.release(env);
        return value;
    } catch (const Pending&) {
        compare.release(env);
        return nullptr;
    }
}

// Runs on a worker thread, where env must not be used.
void runCompare(napi_env /*env*/, void* data) {
    static_cast<Compare*>(data)->run();
}

// Runs on the main thread after the worker is done, settles the promise and then gives up
// everything compareAsync handed over.
void completeCompare(napi_env env, napi_status /*status*/, void* data) {
    auto* compare = static_cast<Compare*>(data);
    napi_value value = nullptr;
    if (compare->status == DUOGLANCE_OK) {
        try {
            value = outcome(env, *compare);
            napi_resolve_deferred(env, compare->deferred, value);
        } catch (const Pending&) {
            napi_value thrown = nullptr;
            // No JavaScript caller is waiting to receive an exception here, so the one outcome()
            // left pending is taken off and becomes the promise's rejection.
            napi_get_and_clear_last_exception(env, &thrown);
            napi_reject_deferred(env, compare->deferred, thrown);
        }
    } else {
        // The error's text is copied into the JavaScript Error; the C error itself is freed by
        // release() below, unlike in throwIfFailed.
        value = makeError(env, duoglance_status_name(compare->status),
                          duoglance_error_text(compare->error));
        napi_reject_deferred(env, compare->deferred, value);
    }
    // The work's handle is stored in compare, so it is deleted before compare is.
    napi_delete_async_work(env, compare->work);
    compare->release(env);
    delete compare;
}

// The Compare lives on the heap because it outlasts this call. Trouble with the arguments or
// options is thrown at once, while a compare that fails later rejects the promise.
napi_value compareAsync(napi_env env, napi_callback_info info) {
    auto* compare = new Compare;
    try {
        prepare(env, info, *compare);
        napi_value promise = nullptr;
        napi_value name = nullptr;
        check(env, napi_create_promise(env, &compare->deferred, &promise));
        check(env, napi_create_string_utf8(env, "duoglance.compare", NAPI_AUTO_LENGTH, &name));
        check(env, napi_create_async_work(env, nullptr, name, runCompare, completeCompare, compare,
                                          &compare->work));
        // From a successful queueing on, completeCompare owns compare and the worker may already
        // be using it, so nothing after this line may touch it.
        check(env, napi_queue_async_work(env, compare->work));
        return promise;
    } catch (const Pending&) {
        compare->release(env);
        delete compare;
        return nullptr;
    }
}

// Reads three elements and ignores further ones; a missing element is undefined and fails the
// number read. The cast cuts off fractions, so 127.9 becomes 127, and needs values from 0 to 255.
void colourOf(napi_env env, napi_value options, const char* name, uint8_t colour[3]) {
    napi_value list = nullptr;
    check(env, napi_get_named_property(env, options, name, &list));
    for (uint32_t k = 0; k < 3; ++k) {
        napi_value item = nullptr;
        double value = 0;
        check(env, napi_get_element(env, list, k, &item));
        check(env, napi_get_value_double(env, item, &value));
        colour[k] = static_cast<uint8_t>(value);
    }
}

// Accepts real booleans alone: a property that is absent, or 1 in place of true, fails the check
// instead of counting as off or on.
bool flagOf(napi_env env, napi_value options, const char* name) {
    napi_value value = nullptr;
    bool on = false;
    check(env, napi_get_named_property(env, options, name, &value));
    check(env, napi_get_value_bool(env, value, &on));
    return on;
}

// pixelmatch(img1, img2, output or null, width, height, options), all checked by index.js.
napi_value pixelmatch(napi_env env, napi_callback_info info) {
    // Nothing here needs freeing by hand, so the catch just returns. The arrays are used within
    // this call alone, while the arguments keep them alive, which is why no references are made.
    try {
        std::vector<napi_value> args(6);
        argument(env, info, args);
        size_t size = 0;
        size_t other = 0;
        const uint8_t* first = bytesOf(env, args[0], &size);
        const uint8_t* second = bytesOf(env, args[1], &other);
        napi_valuetype outputType{};
        check(env, napi_typeof(env, args[2], &outputType));
        // A null output is passed on as a null pointer; otherwise the caller's own array is handed
        // over, not a copy.
        uint8_t* output = outputType == napi_null ? nullptr : bytesOf(env, args[2], &other);
        uint32_t width = 0;
        uint32_t height = 0;
        check(env, napi_get_value_uint32(env, args[3], &width));
        check(env, napi_get_value_uint32(env, args[4], &height));
        duoglance_pixelmatch_options o{};
        // The defaults go in first, so a field that is not assigned below keeps its default.
        duoglance_pixelmatch_defaults(&o);
        o.threshold = numberOf(env, args[5], "threshold");
        o.alpha = numberOf(env, args[5], "alpha");
        o.include_aa = flagOf(env, args[5], "includeAA") ? 1 : 0;
        o.diff_mask = flagOf(env, args[5], "diffMask") ? 1 : 0;
        o.has_diff_color_alt = flagOf(env, args[5], "hasDiffColorAlt") ? 1 : 0;
        o.output_rounds = flagOf(env, args[5], "outputRounds") ? 1 : 0;
        colourOf(env, args[5], "aaColor", o.aa_color);
        colourOf(env, args[5], "diffColor", o.diff_color);
        // Read even when hasDiffColorAlt is false, so the options need three numbers here in
        // either case.
        colourOf(env, args[5], "diffColorAlt", o.diff_color_alt);
        uint64_t mismatched = 0;
        duoglance_error* error = nullptr;
        throwIfFailed(env,
                      duoglance_pixelmatch(first, second, output, size, width, height, &o,
                                           &mismatched, &error),
                      error);
        napi_value count = nullptr;
        // A JavaScript number holds whole numbers exactly up to 2 to the power of 53; a larger
        // count would be rounded.
        check(env, napi_create_double(env, static_cast<double>(mismatched), &count));
        return count;
    } catch (const Pending&) {
        return nullptr;
    }
}

// Fills the exports when the addon is loaded: three functions and the library's version as a plain
// string. The asynchronous compare gets the plain name "compare".
napi_value init(napi_env env, napi_value exports) {
    const napi_property_descriptor functions[] = {
        {"compareSync", nullptr, compareSync, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"compare", nullptr, compareAsync, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"pixelmatch", nullptr, pixelmatch, nullptr, nullptr, nullptr, napi_default, nullptr},
    };
    napi_define_properties(env, exports, sizeof functions / sizeof functions[0], functions);
    napi_value version = nullptr;
    napi_create_string_utf8(env, duoglance_version(), NAPI_AUTO_LENGTH, &version);
    napi_set_named_property(env, exports, "version", version);
    return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, init)
