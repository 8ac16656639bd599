/*
 * Turns the outcomes of pairs into verdicts, JSON objects and totals, and reads finished reports
 * back to merge them. Pairs stay JSON objects throughout, so a merge carries their figures along
 * without interpreting them. Totals are recounted from each object's "status" whenever they are
 * needed. parseReport checks the path and status of every pair, and mergeReports and
 * FolderReport::totals then read those fields without checking again.
 */
#include "cli/folder_report.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "cli/result_output.hpp"

namespace duoglance {

namespace {

using Json = nlohmann::ordered_json;

// reportJson writes both values and parseReport demands exactly these, so changing either one
// makes existing reports unreadable to a merge.
constexpr const char* kReportKind = "duoglance folder comparison";
constexpr int kReportSchema = 1;

// A difference file as a comparison of folders names it: the pair's path and .jpg or .png.
bool isDifferenceName(std::string_view path) {
    return path.ends_with(".jpg") || path.ends_with(".png");
}

// Indexed by the numeric value of Verdict, so the order must match the enum. Verdict::added is
// spelled "new" in reports.
constexpr std::string_view kVerdictNames[] = {"passed", "failed", "missing", "new", "error"};

Json pathOrNull(const std::string& path) {
    return path.empty() ? Json(nullptr) : Json(path);
}

// A missing key, a null or another type gives an empty string, which undoes pathOrNull. The text
// is returned by value because an ordered_json argument is converted to a temporary for the call.
std::string textOr(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string_view verdictName(Verdict verdict) {
    return kVerdictNames[static_cast<int>(verdict)];
}

std::optional<Verdict> verdictNamed(std::string_view name) {
    // The bound is the size of kVerdictNames and has to grow with it.
    for (int k = 0; k < 5; ++k) {
        if (kVerdictNames[k] == name) {
            return static_cast<Verdict>(k);
        }
    }
    return std::nullopt;
}

// Refused sizes exit with 1, so they count as failed, not as an error.
Verdict verdictOf(const PairOutcome& outcome) {
    switch (outcome.exitStatus()) {
        case 0:
            return Verdict::passed;
        case 1:
            return Verdict::failed;
        default:
            return Verdict::error;
    }
}

void Totals::count(Verdict verdict) {
    switch (verdict) {
        case Verdict::passed:
            ++passed;
            break;
        case Verdict::failed:
            ++failed;
            break;
        case Verdict::missing:
            ++missing;
            break;
        case Verdict::added:
            ++added;
            break;
        case Verdict::error:
            ++error;
            break;
    }
}

int exitStatusOf(const Totals& totals, bool allowNew, bool allowMissing) {
    // An error outranks everything else: one error beside ten failed pairs still gives 2, and
    // neither allow flag changes that.
    if (totals.error > 0) {
        return 2;
    }
    if (totals.failed > 0 || (totals.missing > 0 && !allowMissing) ||
        (totals.added > 0 && !allowNew)) {
        return 1;
    }
    return 0;
}

Json pairJson(const FolderPair& pair, Verdict verdict, const std::string& first,
              const std::string& second, const PairOutcome* outcome, const ComparePlan& plan) {
    Json json;
    json["path"] = pair.path;
    json["status"] = std::string(verdictName(verdict));
    // A size refusal takes the full set of fields too; usage errors and trouble fall to the short
    // form below, with their text in "error".
    const bool compared = outcome != nullptr && (outcome->status == PairStatus::compared ||
                                                 outcome->status == PairStatus::sizeRefused);
    if (compared) {
        Json fields = comparisonJson(first, second, *outcome, plan);
        // ordered_json keeps insertion order, so these fields follow "path" and "status" in the
        // output.
        for (auto& [key, value] : fields.items()) {
            json[key] = std::move(value);
        }
        json["error"] = nullptr;
    } else {
        json["first"] = pathOrNull(first);
        json["second"] = pathOrNull(second);
        json["output"] = nullptr;
        json["error"] = outcome != nullptr ? Json(outcome->error) : Json(nullptr);
    }
    return json;
}

Totals FolderReport::totals() const {
    Totals totals;
    for (const Json& pair : pairs) {
        // Indexing a const object needs the key to be there; pairJson and parseReport both see to
        // "status".
        totals.count(verdictNamed(pair["status"].get<std::string>()).value_or(Verdict::error));
    }
    return totals;
}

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
    const Totals totals = report.totals();
    // "planned" exceeds "pairs" when a run stopped early. Of these numbers parseReport reads back
    // only "planned".
    json["totals"] = {{"planned", report.planned}, {"pairs", totals.pairs()},
                      {"passed", totals.passed},   {"failed", totals.failed},
                      {"missing", totals.missing}, {"new", totals.added},
                      {"error", totals.error}};
    json["pairs"] = report.pairs;
    return json;
}

std::optional<FolderReport> parseReport(const std::string& text, std::string& error) {
    // With exceptions turned off, malformed text yields a discarded value, which the next test
    // turns into an error message.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || textOr(json, "report") != kReportKind) {
        error = "not a report of a folder comparison";
        return std::nullopt;
    }
    if (!json.contains("schema") || json["schema"] != kReportSchema) {
        error = "a report of another schema than " + std::to_string(kReportSchema);
        return std::nullopt;
    }
    FolderReport report;
    report.complete = json.value("complete", false);
    report.baseline = textOr(json, "baseline");
    report.current = textOr(json, "current");
    if (json.contains("shard") && !json["shard"].is_null()) {
        const Json& shard = json["shard"];
        // Anything but an integer becomes 0, which the test for index < 1 then rejects. That also
        // covers a shard that is no object, where find gives end().
        const auto whole = [&shard](const char* key) {
            const auto found = shard.find(key);
            return found != shard.end() && found->is_number_integer() ? found->get<long long>()
                                                                      : 0LL;
        };
        const long long index = whole("index");
        const long long count = whole("count");
        // Together the bounds give 1 <= index <= count <= the largest int, so both casts below
        // keep their value.
        if (!shard.is_object() || index < 1 || index > count ||
            count > std::numeric_limits<int>::max()) {
            error = "a shard that is not I/N with whole numbers 1 <= I <= N";
            return std::nullopt;
        }
        report.shard = Shard{static_cast<int>(index), static_cast<int>(count)};
    }
    if (json.contains("totals") && json["totals"].is_object()) {
        report.planned = json["totals"].value("planned", std::size_t{0});
    }
    if (!json.contains("pairs") || !json["pairs"].is_array()) {
        error = "the report has no list of pairs";
        return std::nullopt;
    }
    for (const Json& pair : json["pairs"]) {
        // The order of the tests matters: each key is known to exist and to be a string before it
        // is read.
        if (!pair.is_object() || !pair.contains("path") || !pair["path"].is_string() ||
            !pair.contains("status") || !pair["status"].is_string() ||
            !verdictNamed(pair["status"].get<std::string>())) {
            error = "a pair without a path or a status";
            return std::nullopt;
        }
        // The path and the difference file say where the merge copies from and to: only what a
        // comparison of folders writes, so that nothing lands outside the merged folder.
        if (!isListedPath(pair["path"].get<std::string>())) {
            error = "a pair whose path is not one below the compared folders: " +
                    pair["path"].get<std::string>();
            return std::nullopt;
        }
        // An absent or null "output" is accepted, as pairs that were not compared have no
        // difference file.
        if (const auto output = pair.find("output");
            output != pair.end() && !output->is_null() &&
            (!output->is_string() || !isDifferenceName(output->get<std::string>()))) {
            error = "a pair whose difference file is not a .jpg or .png file name";
            return std::nullopt;
        }
        report.pairs.push_back(pair);
    }
    return report;
}

// names runs parallel to reports and is used only for the duplicate message, so it needs an entry
// for each report.
std::optional<FolderReport> mergeReports(const std::vector<FolderReport>& reports,
                                         const std::vector<std::string>& names,
                                         std::string& error) {
    FolderReport merged;
    merged.complete = true;
    // Entry k belongs to merged.pairs[k]; the two must be filled together, as the sort below goes
    // through indices into both.
    std::vector<std::pair<std::string, std::size_t>> paths;  // path, report
    std::set<int> indices;
    int shardCount = 0;
    bool anyShard = false;
    bool anyWhole = false;
    bool shardsApart = true;  // no shard index twice, one count for all
    for (std::size_t r = 0; r < reports.size(); ++r) {
        const FolderReport& report = reports[r];
        merged.complete = merged.complete && report.complete;
        merged.planned += report.planned;
        if (r == 0) {
            merged.baseline = report.baseline;
            merged.current = report.current;
        } else {
            if (merged.baseline != report.baseline) {
                // Once cleared, the folder stays empty: a later report either differs from the
                // empty text and clears it again, or is empty itself.
                merged.baseline.clear();
            }
            if (merged.current != report.current) {
                merged.current.clear();
            }
        }
        if (report.shard) {
            anyShard = true;
            // The first shard sets the count that the others must match. A repeated index makes
            // insert report false, and shardsApart never becomes true again.
            shardsApart = shardsApart && (shardCount == 0 || shardCount == report.shard->count) &&
                          indices.insert(report.shard->index).second;
            shardCount = report.shard->count;
        } else {
            anyWhole = true;
        }
        for (const Json& pair : report.pairs) {
            paths.emplace_back(pair["path"].get<std::string>(), r);
            merged.pairs.push_back(pair);
        }
    }
    std::vector<std::size_t> order(merged.pairs.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    // Sorting positions leaves the JSON objects in place until each is moved once. Being stable,
    // it keeps the order of the reports for equal paths, so the message names them in the order
    // given.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return paths[a].first < paths[b].first; });
    std::vector<Json> sorted;
    sorted.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Equal paths are neighbours after the sort, so comparing with the previous one finds
        // every duplicate. The objects moved out do not matter here, since the paths are held
        // separately.
        if (k > 0 && paths[order[k]].first == paths[order[k - 1]].first) {
            error = "the pair " + paths[order[k]].first + " is in both " +
                    names[paths[order[k - 1]].second] + " and " + names[paths[order[k]].second];
            return std::nullopt;
        }
        sorted.push_back(std::move(merged.pairs[order[k]]));
    }
    merged.pairs = std::move(sorted);
    if (anyShard) {
        // Distinct indices between 1 and the count cover the whole split exactly when there are as
        // many as the count: 1/3 and 3/3 give two of three, so the merge is incomplete. A whole
        // run mixed in with shards also makes it incomplete.
        const bool allShards =
            !anyWhole && shardsApart && static_cast<int>(indices.size()) == shardCount;
        merged.complete = merged.complete && allShards;
    }
    return merged;
}

}  // namespace duoglance
