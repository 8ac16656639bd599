#include "cli/result_output.hpp"

#include <array>
#include <charconv>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/ssim.hpp"
#include "front/figure_table.hpp"
#include "front/input_notes.hpp"
#include "front/path_split.hpp"

namespace duoglance {

namespace {

using Json = nlohmann::ordered_json;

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
        default:
            return Json();
    }
}

void addFigures(Json& json, const DifferenceFigures* figures, const ComparePlan& plan) {
    json["schema"] = 2;
    json["threshold"] = plan.measures.threshold;
    for (const Figure& figure : kFigures) {
        if (!figure.measured) {
            continue;
        }
        const std::string key(figure.key);
        if (figures == nullptr) {
            json[key] = nullptr;
        } else if (figure.value != nullptr) {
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
    switch (figure.textLine) {
        case TextLine::whenMeasured:
            if (none) {
                return {};
            }
            break;
        case TextLine::unlessZero:
            if (none || value == FigureValue(std::uint64_t{0}) || value == FigureValue(0.0)) {
                return {};
            }
            break;
        case TextLine::whenAsked:
            if (figure.askedBy != nullptr && !(plan.measures.*figure.askedBy)) {
                return {};
            }
            break;
        case TextLine::always:
            break;
    }
    return std::string(words.label) + ": " + figureText(value, words, deeperInput) + "\n";
}

// The line of a figure of a shape of its own.
std::string shapeLine(const Figure& figure, const DifferenceFigures& f) {
    const std::string label = std::string(figure.text.label) + ": ";
    std::string none = label + std::string(figure.text.none) + "\n";
    switch (figure.shape) {
        case FigureShape::changedCount: {
            const Figure& share = figureNamed(figure.share);
            return label + figureText(figure.value(0.0, &f), figure.text) + " of " +
                   std::to_string(f.pixels) + " (" + figureText(share.value(0.0, &f), share.text) +
                   ") at threshold " + shortest(f.threshold) + "\n";
        }
        case FigureShape::bounds: {
            if (!f.changedBounds) {
                return none;
            }
            std::string text = label + boxText(*f.changedBounds) + ", " +
                               std::to_string(f.regionCount) +
                               (f.regionCount == 1 ? " region" : " regions");
            if (!f.regions.empty()) {
                text += ", the largest " + boxText(f.regions.front().box) + " (" +
                        std::to_string(f.regions.front().pixels) + " pixels)";
            }
            return text + "\n";
        }
        case FigureShape::maxDifference: {
            const MaxDifference& max = f.maxDifference;
            if (max.channel < 0) {
                return none;
            }
            return label + std::to_string(max.value) + " in " +
                   std::string(kChannelNames[max.channel]) + " at " + std::to_string(max.x) + "," +
                   std::to_string(max.y) + "\n";
        }
        default:
            return {};
    }
}

// The facts of one input, as image_facts.hpp reads them from its header.
Json inputJson(const ImageFacts& facts, bool autoOrient) {
    Json json;
    json[std::string(kBitsPerChannelKey)] = facts.bitsPerChannel;
    json[std::string(kOrientationKey)] = facts.orientation ? Json(*facts.orientation) : Json();
    json[std::string(kAutoOrientedKey)] = isTurned(facts, autoOrient);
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
        json["method"] =
            result->resized ? Json(std::string(methodName(plan.method))) : Json(nullptr);
        for (const Figure& figure : kFigures) {
            if (!figure.measured) {
                json[std::string(figure.key)] =
                    figure.shape == FigureShape::similarityText
                        ? Json(result->similarity)
                        : valueJson(figure.value(result->ratio, nullptr));
            }
        }
    } else {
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
    json["passed"] = outcome.verdict() == Verdict::passed;
    Json failed = Json::array();
    for (const std::string_view name : outcome.failed) {
        failed.push_back(std::string(name));
    }
    json["failed"] = std::move(failed);
    json[std::string(kInputsKey)] = Json::array({inputJson(outcome.firstFacts, plan.autoOrient),
                                                 inputJson(outcome.secondFacts, plan.autoOrient)});
    return json;
}

std::string jsonText(const Json& json, int indent) {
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
            code = byte;
        } else if (byte == 0xC2 && k + 1 < text.size() &&
                   static_cast<unsigned char>(text[k + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(text[++k]);
        } else {
            escaped += text[k];
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        escaped += "\\u00";
        escaped += kHex[code >> 4];
        escaped += kHex[code & 15];
    }
    return escaped;
}

std::string reportLines(const PairOutcome& outcome, const ComparePlan& plan) {
    if (!outcome.result || !outcome.result->figures) {
        return {};
    }
    const DifferenceFigures& f = *outcome.result->figures;
    std::array<const Figure*, kFigures.size()> lines{};
    for (const Figure& figure : kFigures) {
        if (figure.textOrder > 0) {
            lines[static_cast<std::size_t>(figure.textOrder)] = &figure;
        }
    }
    const bool deeper =
        deeperThanCompared(outcome.firstFacts) || deeperThanCompared(outcome.secondFacts);
    std::string text;
    for (const Figure* figure : lines) {
        if (figure == nullptr) {
            continue;
        }
        const bool scalar =
            figure->shape == FigureShape::count || figure->shape == FigureShape::real;
        text += scalar ? scalarLine(*figure, f, plan, deeper) : shapeLine(*figure, f);
    }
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
    for (std::string& line : inputNotes(fileName(second), outcome.secondFacts, plan.autoOrient)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string sizeRefusalLine(const std::string& first, const std::string& second,
                            const PairOutcome& outcome) {
    return "Image sizes differ: " + fileName(first) + " is " + std::to_string(outcome.width) +
           " x " + std::to_string(outcome.height) + ", " + fileName(second) + " is " +
           std::to_string(outcome.secondWidth) + " x " + std::to_string(outcome.secondHeight);
}

}  // namespace duoglance
