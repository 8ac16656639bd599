#include "cli/result_output.hpp"

#include <charconv>
#include <string_view>

#include "engine/ssim.hpp"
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

template <typename T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Fixed-point text with the given decimals and a full stop, whatever the locale.
std::string fixed(double value, int decimals) {
    char text[64];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(text, end) : std::string("?");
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

void addFigures(Json& json, const DifferenceFigures* figures, const ComparePlan& plan) {
    json["schema"] = 2;
    json["threshold"] = plan.measures.threshold;
    if (figures == nullptr) {
        for (const char* name :
             {"changedPixels", "changedPercent", "antialiasedPixels", "ignoredPixels",
              "maxDifference", "changedBounds", "regions", "regionCount", "psnr", "ssim"}) {
            json[name] = nullptr;
        }
        return;
    }
    json["changedPixels"] = figures->changedPixels;
    json["changedPercent"] = figures->changedPercent;
    json["antialiasedPixels"] = orNull(figures->antialiasedPixels);
    json["ignoredPixels"] = figures->ignoredPixels;
    const MaxDifference& max = figures->maxDifference;
    Json maxJson;
    maxJson["value"] = max.value;
    if (max.channel >= 0) {
        maxJson["channel"] = kChannelNames[max.channel];
        maxJson["x"] = max.x;
        maxJson["y"] = max.y;
    } else {
        maxJson["channel"] = nullptr;
        maxJson["x"] = nullptr;
        maxJson["y"] = nullptr;
    }
    json["maxDifference"] = std::move(maxJson);
    json["changedBounds"] = figures->changedBounds ? boxJson(*figures->changedBounds) : Json();
    Json regions = Json::array();
    for (const Region& region : figures->regions) {
        Json entry = boxJson(region.box);
        entry["pixels"] = region.pixels;
        regions.push_back(std::move(entry));
    }
    json["regions"] = std::move(regions);
    json["regionCount"] = figures->regionCount;
    json["psnr"] = orNull(figures->psnr);
    json["ssim"] = orNull(figures->ssim);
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
        json["ratio"] = result->ratio;
        json["similarity"] = result->similarity;
    } else {
        json["output"] = nullptr;
        json["width"] = outcome.width;
        json["height"] = outcome.height;
        json["resized"] = false;
        json["method"] = nullptr;
        json["ratio"] = nullptr;
        json["similarity"] = nullptr;
    }
    addFigures(json, result != nullptr && result->figures ? &*result->figures : nullptr, plan);
    json["passed"] = outcome.verdict() == Verdict::passed;
    Json failed = Json::array();
    for (const std::string_view name : outcome.failed) {
        failed.push_back(std::string(name));
    }
    json["failed"] = std::move(failed);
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
    std::string text = "Changed pixels: " + std::to_string(f.changedPixels) + " of " +
                       std::to_string(f.pixels) + " (" + fixed(f.changedPercent, 3) +
                       "%) at threshold " + shortest(f.threshold) + "\n";
    if (f.antialiasedPixels) {
        text += "Anti-aliased pixels left out: " + std::to_string(*f.antialiasedPixels) + "\n";
    }
    if (f.ignoredPixels > 0) {
        text += "Ignored pixels: " + std::to_string(f.ignoredPixels) + "\n";
    }
    if (f.changedBounds) {
        text += "Changed area: " + boxText(*f.changedBounds) + ", " +
                std::to_string(f.regionCount) + (f.regionCount == 1 ? " region" : " regions");
        if (!f.regions.empty()) {
            text += ", the largest " + boxText(f.regions.front().box) + " (" +
                    std::to_string(f.regions.front().pixels) + " pixels)";
        }
        text += "\n";
    } else {
        text += "Changed area: none\n";
    }
    const MaxDifference& max = f.maxDifference;
    if (max.channel >= 0) {
        text += "Largest difference: " + std::to_string(max.value) + " in " +
                std::string(kChannelNames[max.channel]) + " at " + std::to_string(max.x) + "," +
                std::to_string(max.y) + "\n";
    } else {
        text += "Largest difference: none\n";
    }
    text += f.psnr ? "PSNR: " + fixed(*f.psnr, 3) + " dB\n"
                   : std::string("PSNR: infinite (the colours are identical)\n");
    if (plan.measures.ssim) {
        text += f.ssim ? "SSIM: " + fixed(*f.ssim, 6) + "\n"
                       : "SSIM: not measured (images smaller than " + std::to_string(kSsimWindow) +
                             " x " + std::to_string(kSsimWindow) + ")\n";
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

std::string sizeRefusalLine(const std::string& first, const std::string& second,
                            const PairOutcome& outcome) {
    return "Image sizes differ: " + fileName(first) + " is " + std::to_string(outcome.width) +
           " x " + std::to_string(outcome.height) + ", " + fileName(second) + " is " +
           std::to_string(outcome.secondWidth) + " x " + std::to_string(outcome.secondHeight);
}

}  // namespace duoglance
