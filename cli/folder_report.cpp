/*
 * Turns the results of a folder comparison into JSON, reads such JSON back with strict checks, and
 * merges the reports of several shards into one. On the way out, pairJson and uncomparedPairJson
 * make one object per pair, settingsJson records the options, and reportJson joins them with
 * totals counted from the pairs. On the way in, parseReport measures the nesting, parses, then
 * lets checkedReport fill a FolderReport field by field; a refusal travels as NotAReport and
 * leaves as Trouble with the option and file named. mergeReports expects reports that passed these
 * checks, because it reads fields such as "path" without testing them again. The settings stay
 * JSON throughout, so two runs are compared key by key.
 */
#include "cli/folder_report.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>

#include "cli/result_output.hpp"
#include "cli/trouble.hpp"
#include "front/path_split.hpp"

namespace duoglance {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kReportKind = "duoglance folder comparison";
// checkHeader refuses a report whose number differs from this one, so raising it makes reports
// already written unreadable here.
constexpr int kReportSchema = 1;

// A difference file as a comparison of folders names it: the pair's path and .jpg or .png.
bool isDifferenceName(std::string_view path) {
    return path.ends_with(".jpg") || path.ends_with(".png");
}

// The form parseShard reads back: index 2 of count 4 gives "2/4".
std::string shardText(const Shard& shard) {
    return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// An empty path stands for "none" in memory and null in the report; textOr turns the null back
// into an empty string.
Json pathOrNull(const std::string& path) {
    return path.empty() ? Json(nullptr) : Json(path);
}

// Lenient reading: a missing key, a null or a value of another type gives an empty string. find()
// on JSON that is not an object returns end(), so that case ends up empty too.
std::string textOr(const Json& json, const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Both name lists are indexed by the enum's numeric value, so their order must follow the enum
// declarations. format() also relies on "png" being at index 1.
constexpr std::string_view kFormatNames[] = {"jpeg", "png"};
constexpr std::string_view kStyleNames[] = {"abs", "highlight", "mask"};

// Lets the JSON library decide: dump() throws type_error on a string that is not valid UTF-8,
// under its default strict handling.
bool isUtf8(const std::string& text) {
    try {
        (void)Json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// The bytes from 0x80 up, and "%" itself, as %XX: any path as UTF-8 text that reads back whole.
std::string escapedBytes(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : path) {
        // char may be signed; without the cast a byte such as 0xE9 would be negative, miss the
        // test against 0x80 and index kHex wrongly.
        const auto byte = static_cast<unsigned char>(c);
        // "%" is escaped as well so that decoding has one reading: a name holding the text "%41"
        // is written "%2541" and does not come back as "A".
        if (byte >= 0x80 || c == '%') {
            text += '%';
            // High half first: byte 0xE9 gives index 14, then 9, so "%E9".
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

// The reverse of escapedBytes. Gives nullopt when a "%" is not followed by two upper-case hex
// digits; lower case is refused because escapedBytes never writes it.
std::optional<std::string> unescapedBytes(const std::string& text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string bytes;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            bytes += text[k];
            continue;
        }
        // Both digits must lie inside the text: in "%41" k is 0 and 2 < 3 holds, while "%4" fails
        // and is refused. The low digit is read only after the high one proved good, so it needs
        // no bounds test of its own.
        const int high = k + 2 < text.size() ? digit(text[k + 1]) : -1;
        const int low = high >= 0 ? digit(text[k + 2]) : -1;
        if (low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the "%".
        k += 2;
    }
    return bytes;
}

}  // namespace

// The pair's real path bytes, used to check and sort pairs. "pathBytes" wins over "path" where it
// exists, since it holds the exact bytes of a name that is not UTF-8. Escapes that do not decode
// give an empty key, which isListedPath rejects. Without "pathBytes", the pair must have a text
// "path".
std::string pairKey(const Json& pair) {
    if (const auto bytes = pair.find("pathBytes"); bytes != pair.end() && bytes->is_string()) {
        return unescapedBytes(bytes->get<std::string>()).value_or(std::string());
    }
    return pair["path"].get<std::string>();
}

// The options that shape a run's results, in a fixed key order. firstDifference compares these
// objects when reports are merged, so an option that is missing here can differ between shards
// without being noticed.
Json settingsJson(const ComparePlan& plan, DifferenceFormat format) {
    Json json;
    json["method"] = std::string(methodName(plan.method));
    json["sizeMismatch"] = std::string(sizeMismatchName(plan.sizeMismatch));
    // Only when given, so that a report made without it keeps its settings as they were.
    if (plan.alignRows) {
        // Leaving the key out does not weaken the comparison of two reports: firstDifference
        // treats a missing key as null, which differs from true.
        json["alignRows"] = true;
    }
    json["threshold"] = plan.measures.threshold;
    // Settings of schema 3's options only when given: a run without them writes what it wrote.
    if (plan.measures.colourMetric != ColourMetric::yiq) {
        json[std::string(kColourMetricKey)] =
            std::string(colourMetricName(plan.measures.colourMetric));
    }
    json["ignoreAntialiasing"] = plan.measures.ignoreAntialiasing;
    // Only when given: a run without it writes the settings it always wrote.
    if (plan.measures.shiftTolerance > 0) {
        json["shiftTolerance"] = plan.measures.shiftTolerance;
    }
    json["ignore"] = plan.boxTexts;
    json["mask"] = pathOrNull(plan.mask);
    json["ssim"] = plan.measures.ssim;
    if (plan.measures.gmsd) {
        json["gmsd"] = true;
    }
    json["maxRegions"] = plan.measures.maxRegions;
    json["style"] = std::string(kStyleNames[static_cast<int>(plan.style)]);
    json["fade"] = plan.styleOptions.fade;
    const Pixel& colour = plan.styleOptions.diffColour;
    // Room for "#", six hex digits and the terminating zero: the colour 255, 0, 128 becomes
    // "#ff0080".
    char hex[8];
    (void)std::snprintf(hex, sizeof hex, "#%02x%02x%02x", colour[0], colour[1], colour[2]);
    json["diffColor"] = hex;
    json["diffFormat"] = std::string(kFormatNames[static_cast<int>(format)]);
    Json gates = Json::object();
    for (std::size_t k = 0; k < kGateCount; ++k) {
        const std::optional<GateLimit>& limit = plan.gates.limits[k];
        // A gate with a keyWhen is left out when it has no limit; the other gates are written as
        // null, so their keys are present in each report.
        if (kGatedFigures[k]->keyWhen != nullptr && !limit) {
            continue;
        }
        // The limit is a variant; visiting it stores the number in the type it holds, so a
        // whole-number limit is not turned into a fraction.
        gates[std::string(kGatedFigures[k]->gate->limitKey)] =
            limit ? std::visit([](auto value) { return Json(value); }, *limit) : Json(nullptr);
    }
    json["gates"] = std::move(gates);
    json["autoOrient"] = plan.autoOrient;
    return json;
}

namespace {

// The start shared by compared and uncompared pairs. "pathBytes" is added just for a path that is
// not UTF-8, as "path" alone could not carry its bytes through JSON.
Json pathJson(const FolderPair& pair, Verdict verdict) {
    Json json;
    json["path"] = pair.path;
    if (!isUtf8(pair.path)) {
        json["pathBytes"] = escapedBytes(pair.path);
    }
    json["status"] = std::string(verdictName(verdict));
    return json;
}

}  // namespace

Json pairJson(const FolderPair& pair, const std::string& first, const std::string& second,
              const PairOutcome& outcome, const ComparePlan& plan) {
    // The object keeps keys in the order they are first inserted, so the order of the statements
    // below is the order in the report.
    Json json = pathJson(pair, outcome.verdict());
    Json fields = comparisonJson(first, second, outcome, plan);
    // "error" keeps its place right after "failed"; what the single pair's object has after
    // "failed" (the inputs' facts) follows it, so that a pair's object only grows at its end.
    bool afterFailed = false;
    // First pass: moves the fields up to and including "failed". The rest are skipped here and
    // picked up after "error" has been placed.
    for (auto& [key, value] : fields.items()) {
        if (afterFailed) {
            continue;
        }
        json[key] = std::move(value);
        afterFailed = key == "failed";
    }
    json["error"] = nullptr;
    for (auto& [key, value] : fields.items()) {
        // Second pass: keys already present are passed over, which also keeps the values moved out
        // by the first pass from being read again.
        if (!json.contains(key)) {
            json[key] = std::move(value);
        }
    }
    return json;
}

// A pair with no comparison result, such as one found in a single tree. It still has "first",
// "second", "output" and "error", because checkedPair demands these four keys even when they are
// null. The error text and side are dropped unless the verdict is error.
Json uncomparedPairJson(const FolderPair& pair, Verdict verdict, const std::string& first,
                        const std::string& second, const std::string& error,
                        std::optional<PictureSide> errorSide) {
    Json json = pathJson(pair, verdict);
    json["first"] = pathOrNull(first);
    json["second"] = pathOrNull(second);
    json["output"] = nullptr;
    json["error"] = verdict == Verdict::error ? Json(error) : Json(nullptr);
    if (verdict == Verdict::error && errorSide) {
        json[kErrorSideKey] = *errorSide == PictureSide::baseline ? "baseline" : "current";
    }
    return json;
}

// The error as a reader of the whole report needs it, with the side in front and the path below
// the folders. For path "a/b.png", side "current" and error "failed to load b.png - REASON", the
// result is "current: failed to load a/b.png - REASON". Without a known side the error is returned
// unchanged.
std::string pairErrorText(const Json& pair) {
    std::string error = textOr(pair, "error");
    const std::string side = textOr(pair, kErrorSideKey);
    if (error.empty() || (side != "baseline" && side != "current")) {
        return error;
    }
    // loadFailureText's "failed to load NAME - ": the name becomes the path below the folders.
    const std::string path = pair.value("path", std::string());
    // Report paths use "/" on every system, so they are split in POSIX style even on Windows.
    const std::string prefix = "failed to load " + fileName(path, PathStyle::posix) + " - ";
    if (error.starts_with(prefix)) {
        return side + ": failed to load " + path + " - " + error.substr(prefix.size());
    }
    return side + ": " + error;
}

namespace {

constexpr const char* kCurrentFileKey = "currentFile";

// Sixteen digits with leading zeros, plus the terminating zero: 255 gives "00000000000000ff". As
// text, the value stays exact in JSON readers that hold numbers as doubles.
std::string hexDigits(std::uint64_t value) {
    char text[17];
    (void)std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Accepts exactly what hexDigits writes: 16 lower-case digits. The fixed length also means the
// value cannot overflow 64 bits.
std::optional<std::uint64_t> fromHexDigits(const std::string& text) {
    if (text.size() != 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && (c < 'a' || c > 'f')) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
    }
    return value;
}

}  // namespace

void addCurrentFileRecord(Json& pair, const std::optional<FileRecord>& record) {
    if (record) {
        // A braced list of two-element entries that start with a text becomes a JSON object, not
        // an array of arrays.
        pair[kCurrentFileKey] = {{"bytes", record->bytes},
                                 {"modifiedNs", record->modifiedNs},
                                 {"xxh64", hexDigits(record->xxh64)}};
    }
}

// Gives nullopt both for a missing record and for a malformed one; checkedPair tells them apart by
// looking for the key first.
std::optional<FileRecord> currentFileRecord(const Json& pair) {
    const auto found = pair.find(kCurrentFileKey);
    if (found == pair.end() || !found->is_object()) {
        return std::nullopt;
    }
    const Json& record = *found;
    const auto bytes = record.find("bytes");
    const auto modified = record.find("modifiedNs");
    const auto hash = record.find("xxh64");
    // "modifiedNs" may be negative, so it is accepted as a signed number. The parser keeps
    // non-negative numbers as unsigned, and one above the int64 maximum would wrap to a negative
    // time in get<std::int64_t>(), hence the extra range test.
    if (bytes == record.end() || !bytes->is_number_unsigned() || modified == record.end() ||
        !modified->is_number_integer() || hash == record.end() || !hash->is_string() ||
        (modified->is_number_unsigned() &&
         modified->get<std::uint64_t>() >
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> digits = fromHexDigits(hash->get<std::string>());
    if (!digits) {
        return std::nullopt;
    }
    return FileRecord{bytes->get<std::uint64_t>(), modified->get<std::int64_t>(), *digits};
}

Totals FolderReport::totals() const {
    Totals totals;
    for (const Json& pair : pairs) {
        // Counted afresh from the pairs on each call, so the totals cannot drift from the list. A
        // status with no known verdict counts as an error.
        totals.count(verdictNamed(pair["status"].get<std::string>()).value_or(Verdict::error));
    }
    return totals;
}

// Anything but "png", a missing setting included, reads as JPEG.
DifferenceFormat FolderReport::format() const {
    return textOr(settings, "diffFormat") == kFormatNames[1] ? DifferenceFormat::png
                                                             : DifferenceFormat::jpeg;
}

// Says what an incomplete report lacks. With shards 2 and 4 of 4 missing and 3 planned pairs not
// reached, it reads "shards 2/4, 4/4 missing, 3 not compared". A complete report gives an empty
// text.
std::string FolderReport::incompleteText() const {
    std::string text;
    if (!missingShards.empty()) {
        text = missingShards.size() == 1 ? "shard " : "shards ";
        for (std::size_t k = 0; k < missingShards.size(); ++k) {
            text += (k == 0 ? "" : ", ") + shardText(missingShards[k]);
        }
        if (missingShardCount > missingShards.size()) {
            text += " and " + std::to_string(missingShardCount - missingShards.size()) + " more";
        }
        text += " missing";
    }
    // An incomplete report with neither a missing shard nor a shortfall still gets a text, "0 not
    // compared", so the result is not empty while complete is false.
    if (planned > pairs.size() || (!complete && text.empty())) {
        // The counts are unsigned: without min(), more pairs than planned would wrap to a huge
        // number.
        text += (text.empty() ? "" : ", ") +
                std::to_string(planned - std::min(planned, pairs.size())) + " not compared";
    }
    return complete ? std::string() : text;
}

// The keys written here are the ones checkedReport looks for, so the two must change together.
// "missingShards" is optional on both sides.
Json reportJson(const FolderReport& report) {
    Json json;
    json["report"] = kReportKind;
    json["schema"] = kReportSchema;
    json["complete"] = report.complete;
    json["baseline"] = pathOrNull(report.baseline);
    json["current"] = pathOrNull(report.current);
    if (report.shard) {
        json["shard"] = {{"index", report.shard->index}, {"count", report.shard->count}};
    } else {
        json["shard"] = nullptr;
    }
    if (!report.missingShards.empty()) {
        Json missing = Json::array();
        for (const Shard& shard : report.missingShards) {
            missing.push_back(shardText(shard));
        }
        json["missingShards"] = std::move(missing);
    }
    json["version"] = report.version;
    json["settings"] = report.settings;
    const Totals totals = report.totals();
    // "planned" can exceed "pairs" when a run stopped early; checkTotals allows that only while
    // "complete" is false.
    json["totals"] = {{"planned", report.planned}, {"pairs", totals.pairs()}};
    for (const VerdictFacts& facts : kVerdicts) {
        json["totals"][std::string(facts.word)] = totals.of(facts.verdict);
    }
    json["pairs"] = report.pairs;
    return json;
}

namespace {

// No report nests deeper than this (a region in the list of a pair in the list of pairs is 4).
constexpr int kDeepestReport = 16;

// True when no array or object in the JSON text lies more than limit deep. Looked at before
// parsing, so that a hostile file cannot take the parser's stack.
bool nestsWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Brackets inside a string are text, not nesting. The escaped flag covers one character
        // after a backslash, so in "a\"[" the inner quote does not end the string and the bracket
        // is not counted.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            // Unbalanced closers can take depth below zero. Such text is not valid JSON, and the
            // parser stops at the first closer that has no opener.
            --depth;
        }
    }
    return true;
}

// Carries a reason from deep in the checks to parseReport, which alone knows the option and the
// file name to put before it. It is not a std::exception, so a handler for those does not catch
// it.
struct NotAReport {
    std::string reason;
};

[[noreturn]] void refuse(std::string reason) {
    throw NotAReport{std::move(reason)};
}

// Returns a reference into the object, valid as long as the parsed JSON lives. A missing key is a
// refusal, while a null value passes and is left to the caller.
const Json& fieldOf(const Json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end()) {
        refuse(where + " has no \"" + key + "\"");
    }
    return *found;
}

std::size_t countOf(const Json& totals, const char* key) {
    const Json& value = fieldOf(totals, key, "the totals");
    // The parser stores whole numbers of 0 or more as unsigned, so -1 and 2.0 are both refused.
    if (!value.is_number_unsigned()) {
        refuse(std::string("the totals' \"") + key + "\" is not a whole number of 0 or more");
    }
    return value.get<std::size_t>();
}

void requireTextOrNull(const Json& object, const char* key, const std::string& where) {
    const Json& value = fieldOf(object, key, where);
    if (!value.is_string() && !value.is_null()) {
        refuse(where + "'s \"" + key + "\" is neither a text nor null");
    }
}

Json checkedPair(const Json& pair) {
    // The order matters: operator[] on a const object requires the key to exist, so contains() is
    // asked first and the type is tested before get().
    if (!pair.is_object() || !pair.contains("path") || !pair["path"].is_string() ||
        !pair.contains("status") || !pair["status"].is_string() ||
        !verdictNamed(pair["status"].get<std::string>())) {
        refuse("a pair without a path or a status");
    }
    const std::string where = "the pair " + pair["path"].get<std::string>();
    if (const auto bytes = pair.find("pathBytes");
        bytes != pair.end() &&
        (!bytes->is_string() || !unescapedBytes(bytes->get<std::string>()))) {
        refuse(where + "'s \"pathBytes\" is not its path's bytes written as %XX");
    }
    // The path says where the merge copies from and to: only what a comparison of folders
    // lists, so that nothing is read or lands outside the folders.
    if (!isListedPath(pairKey(pair))) {
        refuse("a pair whose path is not one below the compared folders: " +
               pair["path"].get<std::string>());
    }
    for (const char* key : {"first", "second", "output", "error"}) {
        requireTextOrNull(pair, key, where);
    }
    if (pair["output"].is_string() && !isDifferenceName(pair["output"].get<std::string>())) {
        refuse("a pair whose difference file is not a .jpg or .png file name");
    }
    // A record that is present but unreadable refuses the report instead of passing as absent.
    if (pair.contains(kCurrentFileKey) && !currentFileRecord(pair)) {
        refuse(where + "'s \"currentFile\" is not {\"bytes\": N, \"modifiedNs\": N, " +
               "\"xxh64\": 16 hex digits}");
    }
    return pair;
}

// What the report is of: its kind and schema, whether it is whole, the folders, the version and
// the settings.
void checkHeader(const Json& json, FolderReport& report) {
    if (!json.is_object() || textOr(json, "report") != kReportKind) {
        refuse("not a report of a folder comparison");
    }
    const Json& schema = fieldOf(json, "schema", "the report");
    // The type is tested as well as the value, since 1.0 compares equal to 1 in this library.
    if (!schema.is_number_integer() || schema != kReportSchema) {
        refuse("a report of another schema than " + std::to_string(kReportSchema));
    }
    const Json& complete = fieldOf(json, "complete", "the report");
    if (!complete.is_boolean()) {
        refuse("\"complete\" is neither true nor false");
    }
    report.complete = complete.get<bool>();
    requireTextOrNull(json, "baseline", "the report");
    requireTextOrNull(json, "current", "the report");
    report.baseline = textOr(json, "baseline");
    report.current = textOr(json, "current");
}

void checkShards(const Json& json, FolderReport& report) {
    const Json& shard = fieldOf(json, "shard", "the report");
    if (!shard.is_null()) {
        // Gives 0 for a missing or non-integer value, which the range test below refuses along
        // with real zeros.
        const auto whole = [&shard](const char* key) {
            const auto found = shard.find(key);
            return found != shard.end() && found->is_number_integer() ? found->get<long long>()
                                                                      : 0LL;
        };
        const long long index = shard.is_object() ? whole("index") : 0;
        const long long count = shard.is_object() ? whole("count") : 0;
        // The range is tested in long long, before narrowing: cast to int first, an index of
        // 4294967297 could pass as 1. Index needs no upper test of its own, being at most count.
        if (index < 1 || index > count || count > std::numeric_limits<int>::max()) {
            refuse("a shard that is not I/N with whole numbers 1 <= I <= N");
        }
        report.shard = Shard{static_cast<int>(index), static_cast<int>(count)};
    }
    if (const auto missing = json.find("missingShards"); missing != json.end()) {
        if (!missing->is_array()) {
            refuse("\"missingShards\" is not a list of shards I/N");
        }
        for (const Json& entry : *missing) {
            const std::optional<Shard> parsed =
                entry.is_string() ? parseShard(entry.get<std::string>()) : std::nullopt;
            if (!parsed) {
                refuse("\"missingShards\" is not a list of shards I/N");
            }
            report.missingShards.push_back(*parsed);
        }
        report.missingShardCount = report.missingShards.size();
    }
}

// The totals must count the pairs listed, status by status.
void checkTotals(const Json& json, FolderReport& report) {
    const Json& totals = fieldOf(json, "totals", "the report");
    if (!totals.is_object()) {
        refuse("the totals are not an object");
    }
    // Needs report.pairs and report.complete already filled, as the counts and the last test below
    // use them.
    report.planned = countOf(totals, "planned");
    const Totals counted = report.totals();
    std::vector<std::pair<std::string, std::size_t>> expected{{"pairs", counted.pairs()}};
    for (const VerdictFacts& facts : kVerdicts) {
        expected.emplace_back(facts.word, counted.of(facts.verdict));
    }
    for (const auto& [key, count] : expected) {
        if (countOf(totals, key.c_str()) != count) {
            refuse("the totals' \"" + key + "\" does not count the pairs listed");
        }
    }
    // An incomplete report may list fewer pairs than planned, say 8 of 10, but not more; a
    // complete one must list exactly as many.
    if (report.planned < counted.pairs() ||
        (report.complete && report.planned != counted.pairs())) {
        refuse("the totals' \"planned\" does not fit the pairs listed");
    }
}

FolderReport checkedReport(const Json& json) {
    FolderReport report;
    checkHeader(json, report);
    checkShards(json, report);
    const Json& version = fieldOf(json, "version", "the report");
    if (!version.is_string()) {
        refuse("\"version\" is not a text");
    }
    report.version = version.get<std::string>();
    report.settings = fieldOf(json, "settings", "the report");
    if (!report.settings.is_object()) {
        refuse("\"settings\" is not an object");
    }
    const Json& pairs = fieldOf(json, "pairs", "the report");
    if (!pairs.is_array()) {
        refuse("the report has no list of pairs");
    }
    for (const Json& pair : pairs) {
        report.pairs.push_back(checkedPair(pair));
    }
    // Comes last because it counts the pairs just read.
    checkTotals(json, report);
    return report;
}

// The first of the facts that decide the results where a and b differ, as "what: A and B";
// empty when they agree.
std::string firstDifference(const FolderReport& a, const FolderReport& b) {
    const auto shown = [](const Json& value) { return value.is_null() ? "none" : jsonText(value); };
    const std::pair<const char*, std::pair<Json, Json>> facts[] = {
        {"version", {Json(a.version), Json(b.version)}},
        {"baseline folder", {Json(a.baseline), Json(b.baseline)}},
        {"current folder", {Json(a.current), Json(b.current)}},
    };
    for (const auto& [what, values] : facts) {
        if (values.first != values.second) {
            return std::string(what) + ": " + shown(values.first) + " and " + shown(values.second);
        }
    }
    // Walks the keys of both sides, since a key that only b has is not met while walking a. With
    // "alignRows" set in b alone, the second pass gives "alignRows: none and true".
    for (const Json* first : {&a.settings, &b.settings}) {
        for (const auto& [key, value] : first->items()) {
            // A missing key becomes null, so it equals a key that is explicitly null. The
            // temporary made here lives as long as the reference bound to it.
            const Json& left = a.settings.contains(key) ? a.settings[key] : Json();
            const Json& right = b.settings.contains(key) ? b.settings[key] : Json();
            if (left != right) {
                return key + ": " + shown(left) + " and " + shown(right);
            }
            (void)value;
        }
    }
    return {};
}

[[noreturn]] void refuseMerge(const std::string& why) {
    throw Trouble("--merge-reports: " + why);
}

// What the reports share that makes them one run's: the folders, the version, the settings,
// the split into shards. Throws Trouble naming the first two that differ.
void checkOneRun(const std::vector<FolderReport>& reports, const std::vector<std::string>& names) {
    std::optional<std::size_t> firstShard;
    std::optional<std::size_t> firstWhole;
    for (std::size_t r = 0; r < reports.size(); ++r) {
        const FolderReport& report = reports[r];
        // Comparing with the first report is enough, as agreement with it makes the others agree
        // among themselves.
        if (const std::string difference = firstDifference(reports[0], report);
            !difference.empty()) {
            refuseMerge(names[0] + " and " + names[r] + " are reports of different runs (" +
                        difference + ")");
        }
        if (report.shard) {
            const FolderReport* other = firstShard ? &reports[*firstShard] : nullptr;
            if (other != nullptr && other->shard->count != report.shard->count) {
                refuseMerge(names[*firstShard] + " and " + names[r] +
                            " are shards of different splits (" + shardText(*other->shard) +
                            " and " + shardText(*report.shard) + ")");
            }
            // Keeps the earliest index, so later messages name the first shard report given.
            firstShard = firstShard.value_or(r);
        } else {
            firstWhole = firstWhole.value_or(r);
        }
        if (firstShard && firstWhole) {
            refuseMerge(names[*firstWhole] + " is the report of a whole run, " +
                        names[*firstShard] + " of a shard: they do not merge");
        }
    }
}

// Every report's pairs in byte order of their paths; throws Trouble for a pair in two reports.
std::vector<Json> sortedPairs(const std::vector<FolderReport>& reports,
                              const std::vector<std::string>& names) {
    std::vector<Json> pairs;
    // Entry k belongs to pairs[k]. The sort works on indices, so keys are decoded once and the
    // JSON objects stay in place until they are moved out.
    std::vector<std::pair<std::string, std::size_t>> paths;  // path bytes, report
    for (std::size_t r = 0; r < reports.size(); ++r) {
        for (const Json& pair : reports[r].pairs) {
            paths.emplace_back(pairKey(pair), r);
            pairs.push_back(pair);
        }
    }
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    // Stable, so equal paths stay in the order of the reports and the message below names the
    // earlier file first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return paths[a].first < paths[b].first; });
    std::vector<Json> sorted;
    sorted.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Equal paths are neighbours after sorting. The test reads paths, not pairs, because the
        // previous pair has already been moved out.
        if (k > 0 && paths[order[k]].first == paths[order[k - 1]].first) {
            refuseMerge("the pair " + pairs[order[k]]["path"].get<std::string>() + " is in both " +
                        names[paths[order[k - 1]].second] + " and " +
                        names[paths[order[k]].second]);
        }
        sorted.push_back(std::move(pairs[order[k]]));
    }
    return sorted;
}

// Of reports of shards, the shards not given: a split into millions is named by its first
// missing shards and their number.
void noteMissingShards(const std::vector<FolderReport>& reports, FolderReport& merged) {
    std::set<int> indices;
    int count = 0;
    for (const FolderReport& report : reports) {
        if (report.shard) {
            // A set, so the same shard given twice counts once and the subtraction below stays
            // right.
            indices.insert(report.shard->index);
            count = report.shard->count;
        }
    }
    // No report was of a shard, so there is no split to be incomplete.
    if (count == 0) {
        return;
    }
    // Cannot wrap: parsed indices lie in 1 to count, and checkOneRun has made sure the reports
    // share one count. With shards 1 and 3 of 4 given, this is 2, and the loop lists 2/4 and 4/4.
    merged.missingShardCount = static_cast<std::size_t>(count) - indices.size();
    // Stops once kListedShards are named, so a huge split does not fill the report;
    // missingShardCount still holds the full number.
    for (int index = 1; index <= count && merged.missingShards.size() < kListedShards; ++index) {
        if (indices.count(index) == 0) {
            merged.missingShards.push_back(Shard{index, count});
        }
    }
    merged.complete = merged.complete && merged.missingShardCount == 0;
}

}  // namespace

// Throws Trouble for text that is not a usable report. The nesting test must run before the
// parser.
FolderReport parseReport(const std::string& text, const std::string& file,
                         std::string_view option) {
    const auto refused = [&file, option](const std::string& why) {
        return Trouble(std::string(option) + ": not a report: " + file + ": " + why);
    };
    if (!nestsWithin(text, kDeepestReport)) {
        throw refused("nested deeper than a report is");
    }
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        throw refused("not a report of a folder comparison");
    }
    try {
        return checkedReport(json);
    } catch (const NotAReport& refusal) {
        throw refused(refusal.reason);
    } catch (const nlohmann::json::exception& e) {
        throw refused(e.what());  // a field of a type no check above expected
    }
}

FolderReport mergeReports(const std::vector<FolderReport>& reports,
                          const std::vector<std::string>& names) {
    // Runs first: the shared facts are then taken from reports[0], which is right only once the
    // reports are known to agree.
    checkOneRun(reports, names);
    FolderReport merged;
    merged.complete = true;
    for (const FolderReport& report : reports) {
        // One incomplete report makes the merged one incomplete. The shard field stays empty, so
        // the result is written as a whole run's report.
        merged.complete = merged.complete && report.complete;
        merged.planned += report.planned;
    }
    if (!reports.empty()) {
        merged.baseline = reports[0].baseline;
        merged.current = reports[0].current;
        merged.version = reports[0].version;
        merged.settings = reports[0].settings;
    }
    merged.pairs = sortedPairs(reports, names);
    // Runs after the loop above, since it can only lower "complete" further when shards are
    // missing.
    noteMissingShards(reports, merged);
    return merged;
}

}  // namespace duoglance
