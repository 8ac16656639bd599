/*
 * Writes the outcome of one comparison as a JSON object and as lines of text, both driven by the
 * rows of kFigures. comparisonJson sets the fixed keys and the unmeasured figures, then addFigures
 * adds the measured ones through valueJson or structuredJson. reportLines sorts the rows by
 * textOrder and sends each to scalarLine or shapeLine, while failedGateLines sets each failed
 * value against its limit. The JSON type keeps insertion order, so the order of assignments is the
 * order of keys in the output; jsonText turns such an object into escaped text.
 */
#include "cli/result_output.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "cli/frame_json.hpp"
#include "engine/ssim.hpp"
#include "front/figure_table.hpp"
#include "front/gates.hpp"
#include "front/input_notes.hpp"
#include "front/path_split.hpp"

namespace duoglance {

namespace {

using Json = nlohmann::ordered_json;

// Indexed by MaxDifference's channel, so the order must match the numbers 0 to 3 used there. A
// negative channel means there is none and has to be ruled out before indexing.
constexpr std::string_view kChannelNames[] = {"red", "green", "blue", "alpha"};

Json boxJson(const Box& box) {
    Json json;
    json["x"] = box.x;
    json["y"] = box.y;
    json["width"] = box.width;
    json["height"] = box.height;
    return json;
}

// The shortest text that reads back as the same double: how a threshold was given.
std::string shortest(double value) {
    char text[64];
    // to_chars writes no terminating zero, hence the string built from the range up to end. The
    // shortest form of a double takes at most 24 characters, so the buffer is large enough.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

std::string boxText(const Box& box) {
    return std::to_string(box.width) + " x " + std::to_string(box.height) + " at " +
           std::to_string(box.x) + "," + std::to_string(box.y);
}

Json valueJson(const FigureValue& value) {
    return std::visit(
        [](auto v) {
            // The branch is chosen at compile time for each alternative of the variant, so Json(v)
            // need not compile for monostate. Counts and real numbers keep their own JSON types,
            // which readers such as valueWords tell apart.
            if constexpr (std::is_same_v<decltype(v), std::monostate>) {
                return Json(nullptr);
            } else {
                return Json(v);
            }
        },
        value);
}

// The JSON of a measured figure of a shape that is not a scalar.
Json structuredJson(const Figure& figure, const DifferenceFigures& figures) {
    switch (figure.shape) {
        case FigureShape::maxDifference: {
            const MaxDifference& max = figures.maxDifference;
            Json json;
            json["value"] = max.value;
            // The three place keys are written in both cases, as null when no channel is named, so
            // that a reader does not take 0,0 for a real position.
            if (max.channel >= 0) {
                json["channel"] = kChannelNames[max.channel];
                json["x"] = max.x;
                json["y"] = max.y;
            } else {
                json["channel"] = nullptr;
                json["x"] = nullptr;
                json["y"] = nullptr;
            }
            return json;
        }
        case FigureShape::bounds:
            // No bounds give null, whereas no regions, just below, give an empty array.
            return figures.changedBounds ? boxJson(*figures.changedBounds) : Json();
        case FigureShape::regions: {
            Json regions = Json::array();
            for (const Region& region : figures.regions) {
                Json entry = boxJson(region.box);
                entry["pixels"] = region.pixels;
                regions.push_back(std::move(entry));
            }
            return regions;
        }
        case FigureShape::sizes:
            return figures.sizes ? sizesJson(*figures.sizes) : Json();
        case FigureShape::rows:
            return figures.rows ? rowsJson(*figures.rows) : Json();
        default:
            return Json();
    }
}

// Whether a pair's JSON has the figure's key: schema 3's figures only when asked for.
bool hasKey(const Figure& figure, const ComparePlan& plan) {
    // Figures that are not measured are left out here because comparisonJson writes them itself.
    return figure.measured && (figure.keyWhen == nullptr || figure.keyWhen(plan.measures));
}

// 3 for an object with a field of schema 3: the colour metric, a figure of an option (keyWhen)
// or of a summary the comparison has; else 2.
int schemaOf(const DifferenceFigures* figures, const ComparePlan& plan) {
    if (plan.measures.colourMetric != ColourMetric::yiq) {
        return kComparisonSchema;
    }
    // figures is null for a pair that was not compared. Its summaries then cannot raise the
    // number, but an option in the plan still can, since the option's keys are written as null.
    for (const Figure& figure : kFigures) {
        if ((figure.keyWhen != nullptr && figure.keyWhen(plan.measures)) ||
            (figure.summary != nullptr && figures != nullptr && figure.summary(*figures))) {
            return kComparisonSchema;
        }
    }
    return 2;
}

void addFigures(Json& json, const DifferenceFigures* figures, const ComparePlan& plan) {
    json["schema"] = schemaOf(figures, plan);
    json["threshold"] = plan.measures.threshold;
    // Beside the threshold it measures; absent for yiq, which schema 2 had alone.
    if (plan.measures.colourMetric != ColourMetric::yiq) {
        json[std::string(kColourMetricKey)] =
            std::string(colourMetricName(plan.measures.colourMetric));
    }
    for (const Figure& figure : kFigures) {
        if (!hasKey(figure, plan)) {
            continue;
        }
        // A figure of its own words is there only when the comparison has it.
        if (figure.summary != nullptr && (figures == nullptr || !figure.summary(*figures))) {
            continue;
        }
        const std::string key(figure.key);
        // The key stays even without figures, so a reader can tell a figure that was asked for but
        // not obtained from one that was not asked for.
        if (figures == nullptr) {
            json[key] = nullptr;
        } else if (figure.value != nullptr) {
            // Measured rows are given the figures and a ratio of 0; comparisonJson gives
            // unmeasured rows the ratio and no figures. A row's value function must therefore rely
            // only on the argument that fits its kind.
            json[key] = valueJson(figure.value(0.0, figures));
        } else {
            json[key] = structuredJson(figure, *figures);
        }
    }
}

// "Label: value unit", "Label: none words", or nothing, as the figure's row says.
std::string scalarLine(const Figure& figure, const DifferenceFigures& f, const ComparePlan& plan,
                       bool deeperInput) {
    const FigureValue value = figure.value(0.0, &f);
    const bool none = std::holds_alternative<std::monostate>(value);
    const FigureWords& words = figure.text;
    // A return drops the whole line, label included; a break goes on to print it, with the row's
    // words for no value where there is none.
    switch (figure.textLine) {
        case TextLine::whenMeasured:
            if (none) {
                return {};
            }
            break;
        case TextLine::unlessZero:
            // Zero is tested in both types because variants are equal only when they hold the same
            // alternative: a count of 0 does not equal 0.0.
            if (none || value == FigureValue(std::uint64_t{0}) || value == FigureValue(0.0)) {
                return {};
            }
            break;
        case TextLine::whenAsked:
            // askedBy is a pointer to a member of the measures. A row without one is printed as if
            // it had been asked for.
            if (figure.askedBy != nullptr && !(plan.measures.*figure.askedBy)) {
                return {};
            }
            break;
        case TextLine::always:
            break;
    }
    return std::string(words.label) + ": " + figureText(value, words, deeperInput) + "\n";
}

// After the threshold of the changed pixels' line: nothing for yiq, the metric's unit else.
std::string metricWords(ColourMetric metric) {
    return metric == ColourMetric::ciede2000 ? " (CIEDE2000 Delta E)" : std::string();
}

// The line of a figure of a shape of its own.
std::string shapeLine(const Figure& figure, const DifferenceFigures& f) {
    const std::string label = std::string(figure.text.label) + ": ";
    std::string none = label + std::string(figure.text.none) + "\n";
    switch (figure.shape) {
        case FigureShape::changedCount: {
            // The count's row names its share by key, so one line takes its two values from two
            // rows, each with its own unit and decimals.
            const Figure& share = figureNamed(figure.share);
            return label + figureText(figure.value(0.0, &f), figure.text) + " of " +
                   std::to_string(f.pixels) + " (" + figureText(share.value(0.0, &f), share.text) +
                   ") at threshold " + shortest(f.threshold) + metricWords(f.colourMetric) + "\n";
        }
        case FigureShape::bounds: {
            if (!f.changedBounds) {
                return none;
            }
            std::string text = label + boxText(*f.changedBounds) + ", " +
                               std::to_string(f.regionCount) +
                               (f.regionCount == 1 ? " region" : " regions");
            // The number of regions comes from regionCount, not from the list's length, so an
            // empty list drops only this clause. The first entry is called the largest, which
            // requires the list to be sorted with the largest first.
            if (!f.regions.empty()) {
                text += ", the largest " + boxText(f.regions.front().box) + " (" +
                        std::to_string(f.regions.front().pixels) + " pixels)";
            }
            return text + "\n";
        }
        case FigureShape::maxDifference: {
            const MaxDifference& max = f.maxDifference;
            // Must come before the channel is used as an index below.
            if (max.channel < 0) {
                return none;
            }
            return label + std::to_string(max.value) + " in " +
                   std::string(kChannelNames[max.channel]) + " at " + std::to_string(max.x) + "," +
                   std::to_string(max.y) + "\n";
        }
        default:
            // Shapes without a case above have a line only through their summary; an empty summary
            // leaves out the label too.
            if (figure.summary != nullptr) {
                const std::optional<std::string> words = figure.summary(f);
                return words ? label + *words + "\n" : std::string();
            }
            return {};
    }
}

Json sizeJson(std::int32_t width, std::int32_t height) {
    Json json;
    json["width"] = width;
    json["height"] = height;
    return json;
}

std::string sizeText(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// A figure as the folder page names it, in the middle of a line: "changed pixels", "PSNR". A
// share without a row of its own is named by the count it is shown beside.
std::string gateLabel(const Figure& figure) {
    std::string_view label = figure.page.label;
    for (const Figure& other : kFigures) {
        // The first label found wins, because label is then no longer empty and later rows fail
        // the test.
        if (label.empty() && other.share == figure.key) {
            label = other.page.label;
        }
    }
    std::string text(label);
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    // An abbreviation keeps its capitals.
    if (text.size() > 1 && capital(text[0]) && !capital(text[1])) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

// A real value with the page's decimals, or more where those would hide why it failed: 0.0004
// against a limit of 0 reads 0.0004, not 0.000.
std::string failingValueText(double value, double limit, GateDirection direction, int decimals) {
    std::string text;
    // Adds decimals until the written number itself is on the failing side of the limit. For
    // 29.9996 against at least 30, three decimals give 30.000, which is not below 30; four give
    // 29.9996 and the loop ends. The bound of 17 ends it for values that differ from the limit by
    // less than that.
    for (int more = decimals; more <= 17; ++more) {
        text = fixed(value, more);
        double written = 0.0;
        (void)std::from_chars(text.data(), text.data() + text.size(), written);
        // Compares the number read back from text, not value: value is already known to fail, and
        // the question is whether the reader can see it.
        if (direction == GateDirection::atMost ? written > limit : written < limit) {
            break;
        }
    }
    return text;
}

// "changed pixels 1481 > 0 (--max-changed-pixels)" for a gate that result fails.
std::string gateLine(const Figure& figure, const GateLimit& limit, const ComparisonResult& result) {
    const FigureGate& gate = *figure.gate;
    const FigureWords& words = figure.page;
    const std::string unit(words.unit);
    // The row may be of either kind here, so it gets both the ratio and the figures, the latter
    // null if the result has none.
    const FigureValue value =
        figure.value(result.ratio, result.figures ? &*result.figures : nullptr);
    const std::string option = " (" + std::string(gate.option) + ")";
    // A gate can also fail because its figure has no value; the line then gives the row's words
    // for that and no limit.
    if (std::holds_alternative<std::monostate>(value)) {
        const std::string_view none = figure.text.none.empty() ? "none" : figure.text.none;
        return gateLabel(figure) + " " + std::string(none) + option;
    }
    const bool atMost = gate.direction == GateDirection::atMost;
    const auto* count = std::get_if<std::uint64_t>(&value);
    const auto* wholeLimit = std::get_if<std::uint64_t>(&limit);
    // Converted so that a real value can be compared with a whole limit too. The limit's text
    // below is still made from the integer, so a large count loses no digits.
    const double realLimit =
        wholeLimit != nullptr ? static_cast<double>(*wholeLimit) : std::get<double>(limit);
    const std::string valueText =
        count != nullptr
            ? std::to_string(*count)
            : failingValueText(std::get<double>(value), realLimit, gate.direction, words.decimals);
    const std::string limitText =
        wholeLimit != nullptr ? std::to_string(*wholeLimit) : shortest(realLimit);
    // The sign is the opposite of what the gate demands, as result is known to fail it: a value
    // that had to be at most the limit is shown above it.
    return gateLabel(figure) + " " + valueText + unit + (atMost ? " > " : " < ") + limitText +
           unit + option;
}

// The facts of one input, as image_facts.hpp reads them from its header.
Json inputJson(const ImageFacts& facts, bool autoOrient) {
    Json json;
    json[std::string(kBitsPerChannelKey)] = facts.bitsPerChannel;
    // Null means that the input gives no orientation, which differs from giving one that needs no
    // turn.
    json[std::string(kOrientationKey)] = facts.orientation ? Json(*facts.orientation) : Json();
    json[std::string(kAutoOrientedKey)] = isTurned(facts, autoOrient);
    // Tells only that there is a profile, by a fixed text; the profile itself is not written.
    json[std::string(kColourProfileKey)] =
        facts.colourProfile ? Json(std::string(kProfileIgnored)) : Json();
    return json;
}

}  // namespace

Json comparisonJson(const std::string& first, const std::string& second, const PairOutcome& outcome,
                    const ComparePlan& plan) {
    Json json;
    json["first"] = first;
    json["second"] = second;
    const ComparisonResult* result = outcome.result ? &*outcome.result : nullptr;
    if (result != nullptr) {
        json["output"] = result->outputPath;
        json["width"] = result->width;
        json["height"] = result->height;
        json["resized"] = result->resized;
        // Null unless pixels were resampled, because the plan's method had no part in the result
        // otherwise.
        json["method"] =
            result->resized ? Json(std::string(methodName(plan.method))) : Json(nullptr);
        for (const Figure& figure : kFigures) {
            if (!figure.measured) {
                // The similarity text is taken as the result holds it; the other unmeasured rows
                // are computed from the ratio, without figures.
                json[std::string(figure.key)] =
                    figure.shape == FigureShape::similarityText
                        ? Json(result->similarity)
                        : valueJson(figure.value(result->ratio, nullptr));
            }
        }
    } else {
        // Without a result the same keys are written as in the branch above, with the size from
        // outcome and null or false for the rest, so readers need not test whether a key exists.
        json["output"] = nullptr;
        json["width"] = outcome.width;
        json["height"] = outcome.height;
        json["resized"] = false;
        json["method"] = nullptr;
        for (const Figure& figure : kFigures) {
            if (!figure.measured) {
                json[std::string(figure.key)] = nullptr;
            }
        }
    }
    addFigures(json, result != nullptr && result->figures ? &*result->figures : nullptr, plan);
    // The verdict decides, not an empty failed list: a pair that could not be compared may have no
    // failed gate and still has not passed.
    json["passed"] = outcome.verdict() == Verdict::passed;
    // Made an array at once, so that a pair without failed gates gets [] and not null.
    Json failed = Json::array();
    for (const std::string_view name : outcome.failed) {
        failed.push_back(std::string(name));
    }
    json["failed"] = std::move(failed);
    json["resampled"] = resampledJson(outcome, plan);
    json[std::string(kInputsKey)] = Json::array({inputJson(outcome.firstFacts, plan.autoOrient),
                                                 inputJson(outcome.secondFacts, plan.autoOrient)});
    return json;
}

// The second image is the one resampled, to the size of the first, so "from" is the second's size
// and "to" is outcome's width and height. Null when there is no result or nothing was resized.
Json resampledJson(const PairOutcome& outcome, const ComparePlan& plan) {
    if (!outcome.result || !outcome.result->resized) {
        return Json(nullptr);
    }
    Json json;
    json["from"] = sizeJson(outcome.secondWidth, outcome.secondHeight);
    json["to"] = sizeJson(outcome.width, outcome.height);
    json["method"] = std::string(methodName(plan.method));
    return json;
}

// Reads the object that resampledJson makes, or one from a stored report, so each part is checked
// before use. times is the text between width and height: with " x " the result reads "from 800 x
// 600 to 1600 x 1200 (bilinear)".
std::string resamplingText(const Json& resampled, std::string_view times) {
    const auto size = [&resampled, times](const char* key) -> std::string {
        const auto found = resampled.find(key);
        if (found == resampled.end() || !found->is_object()) {
            return {};
        }
        const auto width = found->find("width");
        const auto height = found->find("height");
        if (width == found->end() || height == found->end() || !width->is_number_integer() ||
            !height->is_number_integer()) {
            return {};
        }
        return width->dump() + std::string(times) + height->dump();
    };
    if (!resampled.is_object()) {
        return {};
    }
    const std::string from = size("from");
    const std::string to = size("to");
    const auto method = resampled.find("method");
    // One missing or misshapen part drops the whole phrase, so no half sentence reaches the
    // caller.
    if (from.empty() || to.empty() || method == resampled.end() || !method->is_string()) {
        return {};
    }
    return "from " + from + " to " + to + " (" + method->get<std::string>() + ")";
}

std::vector<std::string> failedGateLines(const PairOutcome& outcome, const ComparePlan& plan) {
    std::vector<std::string> lines;
    for (const std::string_view name : outcome.failed) {
        // The first name in kGateOrder is the size refusal. It is worded from the sizes in outcome
        // alone, so it needs no result, unlike the gates below.
        if (name == kGateOrder[0]) {
            lines.push_back("sizes " + sizeText(outcome.width, outcome.height) + " and " +
                            sizeText(outcome.secondWidth, outcome.secondHeight) +
                            " differ (--size-mismatch fail)");
            continue;
        }
        for (std::size_t k = 0; k < kGateCount; ++k) {
            const Figure& figure = *kGatedFigures[k];
            // limits[k] belongs to kGatedFigures[k], so the two must keep the same order. A name
            // without a matching row, a limit or a result adds no line.
            if (figure.gate->name == name && plan.gates.limits[k] && outcome.result) {
                lines.push_back(gateLine(figure, *plan.gates.limits[k], *outcome.result));
            }
        }
    }
    return lines;
}

std::string jsonText(const Json& json, int indent) {
    // With replace, bytes that are not valid UTF-8, as a file name may hold, become U+FFFD; the
    // default handler would throw. The false leaves other characters unescaped, which is why the
    // loop below has to deal with the control characters.
    const std::string text =
        json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    // The dump is valid UTF-8 and these bytes stand only inside strings: DEL as itself, a C1
    // control as 0xC2 and its second byte.
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        unsigned code = 0;
        if (byte == 0x7F) {
            // U+0080 to U+009F are encoded as 0xC2 and a second byte equal to the code point, so
            // that byte is the code. From 0xA0 on, 0xC2 begins printable characters such as the
            // no-break space, which are copied as they are.
            code = byte;
        } else if (byte == 0xC2 && k + 1 < text.size() &&
                   static_cast<unsigned char>(text[k + 1]) <= 0x9F) {
            // The increment consumes the second byte, so the loop does not copy it again.
            code = static_cast<unsigned char>(text[++k]);
        } else {
            escaped += text[k];
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        // Codes here are at most 0x9F, so two zeros and two digits suffice: 0x9B has the halves 9
        // and 11 and ends in 009b.
        escaped += "\\u00";
        escaped += kHex[code >> 4];
        escaped += kHex[code & 15];
    }
    return escaped;
}

std::string reportLines(const PairOutcome& outcome, const ComparePlan& plan) {
    // Without figures there is no text at all, not even the failed gates; failedGateLines and
    // sizeRefusalLine can word a refusal for size.
    if (!outcome.result || !outcome.result->figures) {
        return {};
    }
    const DifferenceFigures& f = *outcome.result->figures;
    // textOrder serves as the index, so it must be below the number of rows and unique, or a later
    // row replaces an earlier one. Slot 0 stays null, since 0 stands for no line, and gaps are
    // skipped when printing.
    std::array<const Figure*, kFigures.size()> lines{};
    for (const Figure& figure : kFigures) {
        if (figure.textOrder > 0) {
            lines[static_cast<std::size_t>(figure.textOrder)] = &figure;
        }
    }
    // One input deeper than what was compared is enough; the flag reaches figureText through the
    // scalar lines only.
    const bool deeper =
        deeperThanCompared(outcome.firstFacts) || deeperThanCompared(outcome.secondFacts);
    std::string text;
    // Goes through the JSON form, so that the text and the report state the same sizes and method.
    if (const std::string resampling = resamplingText(resampledJson(outcome, plan), " x ");
        !resampling.empty()) {
        text += "Resampled: second image " + resampling + "\n";
    }
    for (const Figure* figure : lines) {
        if (figure == nullptr) {
            continue;
        }
        const bool scalar =
            figure->shape == FigureShape::count || figure->shape == FigureShape::real;
        text += scalar ? scalarLine(*figure, f, plan, deeper) : shapeLine(*figure, f);
    }
    // Names only, in the order of outcome.failed; the values and limits are in failedGateLines.
    if (!outcome.failed.empty()) {
        text += "Failed gates:";
        for (std::size_t k = 0; k < outcome.failed.size(); ++k) {
            text += (k == 0 ? " " : ", ") + std::string(outcome.failed[k]);
        }
        text += "\n";
    }
    return text;
}

std::vector<std::string> inputNoteLines(const std::string& first, const std::string& second,
                                        const PairOutcome& outcome, const ComparePlan& plan) {
    std::vector<std::string> lines =
        inputNotes(fileName(first), outcome.firstFacts, plan.autoOrient);
    // The temporary list lives until the loop ends, so its strings can be moved out. The notes of
    // the second input follow those of the first.
    for (std::string& line : inputNotes(fileName(second), outcome.secondFacts, plan.autoOrient)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string sizeRefusalLine(const std::string& first, const std::string& second,
                            const PairOutcome& outcome) {
    // width and height in outcome are the first image's, as in resampledJson; swapping them with
    // the second pair would credit each name with the other's size.
    return "Image sizes differ: " + fileName(first) + " is " + std::to_string(outcome.width) +
           " x " + std::to_string(outcome.height) + ", " + fileName(second) + " is " +
           std::to_string(outcome.secondWidth) + " x " + std::to_string(outcome.secondHeight);
}

}  // namespace duoglance
