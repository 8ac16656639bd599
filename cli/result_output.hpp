// What the command line prints for one comparison: the JSON object, the report lines and the
// line of a refused size mismatch; and the one way every JSON text of the program is written.
//
// The JSON object keeps the fields of schema 1 first, in their order and with their values
// ("first" to "similarity"), then "schema", the figures, the verdict and what was resampled;
// see the README for every field. Schema 3 adds to schema 2 only fields an option asks for
// ("colourMetric" beside "threshold" for a metric other than yiq, the figures whose rows have a
// keyWhen, the figures of a summary (sizes, rows) where the comparison has them): without those
// options the object is schema 2's, "schema": 2 included (schemaOf).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "cli/compare_pair.hpp"

namespace duoglance {

// The newest schema; an object with none of the fields it adds (each asked for by an option)
// says 2, and is then schema 2's byte for byte.
inline constexpr int kComparisonSchema = 3;
inline constexpr std::string_view kColourMetricKey = "colourMetric";

// The object for a compared pair or a refused size mismatch.
nlohmann::ordered_json comparisonJson(const std::string& first, const std::string& second,
                                      const PairOutcome& outcome, const ComparePlan& plan);

// json as text: on one line (indent -1) or indented. A path that is not UTF-8 is written with
// replacement characters rather than not at all. Besides the controls below U+0020 that JSON
// escapes anyway, DEL and the C1 controls (U+0080 to U+009F), which a terminal would act on, are
// written as \u escapes too: the same value to every reader.
std::string jsonText(const nlohmann::ordered_json& json, int indent = -1);

// The lines --report prints after the summary line, each ending in a newline.
std::string reportLines(const PairOutcome& outcome, const ComparePlan& plan);

// {"from": {"width", "height"}, "to": {...}, "method"}: SECOND's size, FIRST's and the method
// that brought the one to the other; null when nothing was resampled.
nlohmann::ordered_json resampledJson(const PairOutcome& outcome, const ComparePlan& plan);

// "from 23 x 17 to 40 x 30 (bilinear)" for a resampledJson object, times standing between a
// width and its height; empty for null or an object a reader cannot take (a report from
// elsewhere).
std::string resamplingText(const nlohmann::ordered_json& resampled, std::string_view times);

// One line per failed gate, in the order of outcome.failed, naming the figure as the folder page
// does, its value, the limit and the option: "changed pixels 1481 > 0 (--max-changed-pixels)".
std::vector<std::string> failedGateLines(const PairOutcome& outcome, const ComparePlan& plan);

// The lines --report prints after those about the inputs (front/input_notes.hpp), FIRST's
// first, without line ends and with the names as they are: the caller makes them safe to print.
std::vector<std::string> inputNoteLines(const std::string& first, const std::string& second,
                                        const PairOutcome& outcome, const ComparePlan& plan);

// "Image sizes differ: a.png is 60 x 40, b.png is 23 x 17".
std::string sizeRefusalLine(const std::string& first, const std::string& second,
                            const PairOutcome& outcome);

}  // namespace duoglance
