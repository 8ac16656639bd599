/* many_compares FIRST SECOND: 10,000 compares through the C library, for valgrind's leak check
 * (make test runs it under valgrind): small images in memory with a rotation of options, the
 * difference kept and read, refusals on the way, and the two files every 500th compare. Exits with
 * 0 when every call gave the status it should. */
#include <duoglance/duoglance.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Compares the same two 8 by 8 pictures round after round, so that any object a call leaves
   unfreed adds up. The main loop fills both buffers once, takes a new options object from
   optionsFor every tenth round and hands it to compareOnce in each round, which makes, reads and
   frees a result. Checks go through expect, which counts failures in one shared counter that
   decides the exit code. */
enum { kCompares = 10000, kSide = 8 };

static int failures = 0;

/* A failed check is printed and counted but does not stop the run, so later rounds still execute
   and the frees after it are still reached. */
static void expect(int ok, const char* what, int round) {
    if (!ok) {
        fprintf(stderr, "many_compares: round %d: %s\n", round, what);
        ++failures;
    }
}

/* The options of a round: each round of ten its own set, some refused on the way. */
static duoglance_options* optionsFor(int round) {
    static const char* const settings[][2] = {
        {"threshold", "0.05"}, {"ssim", "true"},         {"style", "highlight"},
        {"ignore", "1,1,2,2"}, {"style", "mask"},        {"ignore-antialiasing", "true"},
        {"max-regions", "3"},  {"shift-tolerance", "1"}, {"min-psnr", "10"},
        {"method", "bicubic"},
    };
    duoglance_options* options = NULL;
    duoglance_error* error = NULL;
    if (duoglance_options_new(&options, &error) != DUOGLANCE_OK) {
        expect(0, duoglance_error_text(error), round);
        duoglance_error_free(error);
        return NULL;
    }
    const size_t count = sizeof settings / sizeof settings[0];
    /* Rounds 0, 10 and 20 take entries 0, 1 and 2; round 100 gives 10 % 10 = 0 and starts the
       table again. */
    const char* const* setting = settings[(size_t)(round / 10) % count];
    expect(duoglance_options_set(options, setting[0], setting[1], &error) == DUOGLANCE_OK,
           duoglance_error_text(error), round);
    duoglance_error_free(error);
    /* A refusal, with its error made and freed. */
    expect(duoglance_options_set_number(options, "threshold", NAN, &error) == DUOGLANCE_ERROR_USAGE,
           "NaN taken", round);
    duoglance_error_free(error);
    /* Called only for multiples of ten, so every second options object keeps the difference:
       rounds 0 and 20 do, 10 and 30 do not. */
    duoglance_options_keep_difference(options, round % 20 == 0, NULL);
    return options;
}

static void compareOnce(const duoglance_options* options, const duoglance_pixels* first,
                        const duoglance_pixels* second, int round) {
    duoglance_result* result = NULL;
    duoglance_error* error = NULL;
    if (duoglance_compare_pixels(options, first, second, &result, &error) != DUOGLANCE_OK) {
        expect(0, duoglance_error_text(error), round);
        duoglance_error_free(error);
        return;
    }
    const char* json = NULL;
    double similarity = 0;
    /* The text is read while the result is still alive and is not freed here; json[0] is touched
       only after the call succeeded. */
    expect(duoglance_result_json(result, &json, NULL, NULL) == DUOGLANCE_OK && json[0] == '{',
           "no JSON", round);
    expect(duoglance_result_number(result, "similarity", &similarity, NULL) == DUOGLANCE_OK,
           "no similarity", round);
    size_t needed = 0;
    /* The first call passes no buffer and only asks for the size. Any other status skips the read
       without counting as a failure, since not every options object keeps a difference. */
    if (duoglance_result_difference(result, NULL, 0, &needed, NULL) == DUOGLANCE_OK) {
        unsigned char picture[kSide * kSide * 4];
        expect(needed == sizeof picture &&
                   duoglance_result_difference(result, picture, sizeof picture, NULL, NULL) ==
                       DUOGLANCE_OK,
               "no picture", round);
    }
    duoglance_result_free(result);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: many_compares FIRST SECOND\n", stderr);
        return 2;
    }
    unsigned char a[kSide * kSide * 4];
    unsigned char b[kSide * kSide * 4];
    for (size_t k = 0; k < sizeof a; ++k) {
        a[k] = (unsigned char)(k * 37u);
        /* Bytes 0, 9, 18 up to 252 are inverted: 29 bytes, each in a pixel of its own. Byte 9 is
           77 in a and 178 in b. */
        b[k] = (unsigned char)(k % 9 == 0 ? 255u - a[k] : a[k]);
    }
    const duoglance_pixels first = {a, sizeof a, kSide, kSide, kSide * 4, 4};
    const duoglance_pixels second = {b, sizeof b, kSide, kSide, kSide * 4, 4};
    /* One byte short: eight rows of 32 bytes need 256, and this states 255. */
    const duoglance_pixels shortBuffer = {b, sizeof b - 1, kSide, kSide, kSide * 4, 4};
    duoglance_options* options = NULL;
    for (int round = 0; round < kCompares; ++round) {
        if (round % 10 == 0) {
            /* The old options must go before the pointer is overwritten; in round 0 it is still
               NULL. */
            duoglance_options_free(options);
            options = optionsFor(round);
        }
        compareOnce(options, &first, &second, round);
        if (round % 50 == 0) {
            duoglance_result* result = NULL;
            duoglance_error* error = NULL;
            expect(duoglance_compare_pixels(options, &first, &shortBuffer, &result, &error) ==
                           DUOGLANCE_ERROR_USAGE &&
                       result == NULL && strlen(duoglance_error_text(error)) > 0,
                   "a short buffer taken", round);
            duoglance_error_free(error);
        }
        if (round % 500 == 0) {
            duoglance_result* result = NULL;
            expect(duoglance_compare_files(NULL, argv[1], argv[2], &result, NULL) == DUOGLANCE_OK,
                   "the files not compared", round);
            duoglance_result_free(result);
        }
    }
    duoglance_options_free(options);
    return failures == 0 ? 0 : 1;
}
