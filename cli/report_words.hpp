// The folder page's words for what decided a run and a pair: the rule a pair is held to (the
// gates given, or the implied "no changed pixel" when none is), the settings, and why a pair did
// not pass ("1,481 pixels changed; no change allowed", "PSNR 23.6 dB below 30 dB",
// "current: failed to load ui/home.png - bad IHDR"). Every gate's words come from its row of
// front/figure_table.hpp. Input: report.json's objects as cli/folder_report.hpp writes them; a
// field of another shape (a hand-edited or older report) gives fewer words, never wrong ones.
// Pure; plain text out, for the caller to escape.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "cli/report_pictures.hpp"

namespace duoglance {

// count with a comma between groups of three digits: "1,481".
std::string groupedCount(std::uint64_t count);

// value with at most decimals decimals, trailing zeros (and a bare full stop) left out: "30".
std::string trimmedNumber(double value, int decimals);

// The gates of settings["gates"], each "PSNR at least 30 dB (--min-psnr)", joined by "; "; the
// rule of a run without gates (recorded as --max-changed-pixels 0) spelt out: "no changed
// pixel: ...".
std::string passRuleText(const nlohmann::ordered_json& settings);

// The other settings that decide a result, by their options: "--method bilinear, --threshold 0.1,
// --ssim off, ...".
std::string settingsText(const nlohmann::ordered_json& settings);

// Why pair has its status, in words; an error names the input that could not be read where the
// report knows it (pairErrorText). Empty for a passed pair.
std::string whyText(const nlohmann::ordered_json& pair, const nlohmann::ordered_json& settings);

}  // namespace duoglance
