/* one_pair FIRST SECOND: one pair through the shared library (libduoglance.so.1 or duoglance.dll),
 * from C, as a program outside the project would link it. Prints the JSON of the two files with
 * --threshold 0.05 and --ssim, that of two small buffers, and the status and text of a refused
 * stride; exits with 0 when each call gave the status it should. scripts/test-windows compares
 * what the Windows build prints under Wine with what the Linux build prints. */
#include <duoglance/duoglance.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

/* The status, and the text of the error the call left in *error, which is then freed. */
static void report(const char* what, duoglance_status status, duoglance_status expected,
                   duoglance_error** error) {
    printf("%s: %s %s\n", what, duoglance_status_name(status), duoglance_error_text(*error));
    duoglance_error_free(*error);
    *error = NULL;
    if (status != expected) {
        ++failures;
    }
}

static void printJson(const duoglance_result* result) {
    const char* json = NULL;
    if (duoglance_result_json(result, &json, NULL, NULL) == DUOGLANCE_OK) {
        puts(json);
    } else {
        ++failures;
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: one_pair FIRST SECOND\n", stderr);
        return 2;
    }
    duoglance_options* options = NULL;
    duoglance_result* result = NULL;
    duoglance_error* error = NULL;
    report("options", duoglance_options_new(&options, &error), DUOGLANCE_OK, &error);
    duoglance_options_set(options, "threshold", "0.05", NULL);
    duoglance_options_set_flag(options, "ssim", 1, NULL);
    report("files", duoglance_compare_files(options, argv[1], argv[2], &result, &error),
           DUOGLANCE_OK, &error);
    printJson(result);
    duoglance_result_free(result);
    result = NULL;

    /* Two rows of two pixels, each row 12 bytes apart: one pixel differs. */
    static const uint8_t a[24] = {10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 0,
                                  70, 80, 90, 255, 1,  2,  3,  255, 0, 0, 0, 0};
    uint8_t b[24];
    memcpy(b, a, sizeof b);
    b[13] = 250;
    const duoglance_pixels first = {a, sizeof a, 2, 2, 12, 4};
    const duoglance_pixels second = {b, sizeof b, 2, 2, 12, 4};
    report("buffers", duoglance_compare_pixels(options, &first, &second, &result, &error),
           DUOGLANCE_OK, &error);
    printJson(result);
    duoglance_result_free(result);
    result = NULL;

    const duoglance_pixels narrow = {a, sizeof a, 2, 2, 7, 4};
    report("stride", duoglance_compare_pixels(options, &first, &narrow, &result, &error),
           DUOGLANCE_ERROR_USAGE, &error);
    duoglance_options_free(options);
    return failures == 0 ? 0 : 1;
}
