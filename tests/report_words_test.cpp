// The folder page's words for a run's rule and for why a pair did not pass, from report.json's
// objects: every gate, the rule of a run without gates, errors with their side, and fields of a
// hand-edited report that do not fit.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "cli/report_words.hpp"

namespace duoglance {
namespace {

using Json = nlohmann::ordered_json;

// settings["gates"] with the given limits, the others null, as report.json writes them.
Json settingsWith(const char* limits) {
    // All five limits start as null, so a case names just the gates it is about. With "{}" they
    // stay null, which the rule test expects to read as "none: every compared pair passes".
    Json gates = Json::parse(R"({"minSimilarity": null, "maxChangedPixels": null,
                                 "maxChangedPercent": null, "minPsnr": null, "minSsim": null})");
    // update overwrites a key in its old place, so the gates keep the order above whatever order
    // limits lists them in: maxChangedPixels followed by minSimilarity still leaves minSimilarity
    // first.
    gates.update(Json::parse(limits));
    // Each inner list is a pair that starts with a string, so nlohmann builds an object here and
    // not an array. The threshold is needed because the rule for a lone maxChangedPixels of 0
    // quotes it.
    return Json{{"threshold", 0.1}, {"gates", gates}};
}

// The table fixes the wording and the number formats together: thousands are grouped (1234567
// reads 1,234,567), 1 takes the singular, 30.0 loses its ".0" and 20.123456 is cut to 20.123. Two
// failed gates are joined by "; ". A load error shows the pair's path in place of the bare file
// name, so home.png becomes ui/home.png.
TEST(report_words, each_failure_says_why_in_words) {
    const struct {
        const char* name;
        const char* pair;    // report.json's object, the fields that matter
        const char* limits;  // the gates given
        // The whole expected text, empty for a pair that passed.
        const char* why;
    } cases[] = {
        {"no gate: no change allowed",
         R"({"status": "failed", "changedPixels": 1481, "failed": ["changedPixels"]})",
         R"({"maxChangedPixels": 0})", "1,481 pixels changed; no change allowed"},
        {"one pixel", R"({"status": "failed", "changedPixels": 1, "failed": ["changedPixels"]})",
         R"({"maxChangedPixels": 0})", "1 pixel changed; no change allowed"},
        {"a count gate",
         R"({"status": "failed", "changedPixels": 1234567, "failed": ["changedPixels"]})",
         R"({"maxChangedPixels": 1000})", "1,234,567 pixels changed; at most 1,000 allowed"},
        {"PSNR", R"({"status": "failed", "psnr": 23.6, "failed": ["psnr"]})",
         R"({"minPsnr": 30.0})", "PSNR 23.6 dB below 30 dB"},
        {"similarity", R"({"status": "failed", "similarity": "99.951", "failed": ["similarity"]})",
         R"({"minSimilarity": 99.99})", "Similarity 99.951 % below 99.99 %"},
        {"changed share",
         R"({"status": "failed", "changedPercent": 12.5, "failed": ["changedPercent"]})",
         R"({"maxChangedPercent": 2.5})", "12.5 % of the pixels changed; at most 2.5 % allowed"},
        {"two gates",
         R"({"status": "failed", "psnr": 20.123456, "ssim": 0.91, "failed": ["psnr", "ssim"]})",
         R"({"minPsnr": 30, "minSsim": 0.95})", "PSNR 20.123 dB below 30 dB; SSIM 0.91 below 0.95"},
        {"SSIM not measured (a picture smaller than its window)",
         R"({"status": "failed", "ssim": null, "failed": ["ssim"]})", R"({"minSsim": 0.95})",
         "SSIM not measured"},
        {"sizes refused", R"({"status": "failed", "failed": ["size"]})", "{}",
         "the sizes differ and --size-mismatch fail refused resampling"},
        {"a count of another type",
         R"({"status": "failed", "changedPixels": "many", "failed": ["changedPixels", 7]})",
         R"({"maxChangedPixels": 0})", "changed pixels not measured"},
        {"error on the current side",
         R"({"path": "ui/home.png", "status": "error",
             "error": "failed to load home.png - bad IHDR", "errorSide": "current"})",
         "{}", "current: failed to load ui/home.png - bad IHDR"},
        {"error on the baseline side",
         R"({"path": "a.png", "status": "error", "error": "failed to load a.png - unknown image type",
             "errorSide": "baseline"})",
         "{}", "baseline: failed to load a.png - unknown image type"},
        {"error on neither side", R"({"status": "error", "error": "out of memory"})", "{}",
         "out of memory"},
        {"error without text", R"({"status": "error", "error": null})", "{}",
         "could not be compared"},
        {"missing", R"({"status": "missing"})", "{}",
         "in the baseline only: no current file of this name"},
        {"new", R"({"status": "new"})", "{}", "in the current only: no baseline file of this name"},
        {"passed", R"({"status": "passed", "changedPixels": 0, "failed": []})",
         R"({"maxChangedPixels": 0})", ""},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since every row goes through the same EXPECT_EQ
        // below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whyText(Json::parse(c.pair), settingsWith(c.limits)), c.why);
    }
}

// A lone maxChangedPixels of 0 is spelled out as a sentence, but beside another gate the same 0
// reads as an ordinary limit, "at most 0". A limit of the wrong type, such as the string "30",
// counts as no gate.
TEST(report_words, the_rule_names_the_gates_or_spells_out_the_implied_one) {
    const struct {
        // Merged over the null gates by settingsWith; it also labels the row in the trace, so it
        // should differ from row to row.
        const char* limits;
        const char* rule;
    } cases[] = {
        {R"({"maxChangedPixels": 0})",
         "no changed pixel: any pixel changed beyond the threshold 0.1 fails the pair (the rule "
         "when no gate is given, or --max-changed-pixels 0)"},
        {R"({"minPsnr": 30.0})", "PSNR at least 30 dB (--min-psnr)"},
        {R"({"maxChangedPixels": 0, "minSimilarity": 99.5})",
         "Similarity at least 99.5 % (--min-similarity); Changed pixels at most 0 "
         "(--max-changed-pixels)"},
        {R"({"maxChangedPixels": 12000, "maxChangedPercent": 0.25})",
         "Changed pixels at most 12,000 (--max-changed-pixels); Changed pixels at most 0.25 % "
         "(--max-changed-percent)"},
        {"{}", "none: every compared pair passes"},
        {R"({"minPsnr": "30"})", "none: every compared pair passes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limits);
        // The threshold is the same 0.1 for every row, which is where the number in the first
        // expected text comes from.
        EXPECT_EQ(passRuleText(settingsWith(c.limits)), c.rule);
    }
}

// The settings read as the options that set them, so that a reviewer can run the same again.
TEST(report_words, the_settings_read_as_their_options) {
    const struct {
        // The complete settings object this time, not just its gates, so settingsWith is not used.
        // Gates given here do not appear in the expected text, a null mask or an empty ignore list
        // reads "none", booleans read on or off, and a list of two boxes is given by its count.
        const char* settings;
        const char* text;
    } cases[] = {
        {R"({"method": "bilinear", "sizeMismatch": "resample", "threshold": 0.1,
             "ignoreAntialiasing": false, "ignore": [], "mask": null, "ssim": true,
             "maxRegions": 20, "diffColor": "#ff0000", "gates": {"maxChangedPixels": 0}})",
         "--method bilinear, --size-mismatch resample, --threshold 0.1, --ignore-antialiasing off, "
         "--ignore none, --mask none, --ssim on, --max-regions 20, --diff-color #ff0000"},
        {R"({"colourMetric": "ciede2000", "shiftTolerance": 1,
             "ignore": [{"x": 0}, {"x": 1}], "mask": "/tmp/maske ü.png", "autoOrient": true})",
         "--colour-metric ciede2000, --shift-tolerance 1, --ignore 2 boxes, --mask /tmp/maske "
         "ü.png, --auto-orient on"},
        {"{}", ""},
        {"[1, 2]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // Parsing into ordered_json keeps the keys in the order of the case's text, the order in
        // which the options are expected. An array in place of an object must give an empty text
        // and not an exception.
        EXPECT_EQ(settingsText(Json::parse(c.settings)), c.text);
    }
}

}  // namespace
}  // namespace duoglance
