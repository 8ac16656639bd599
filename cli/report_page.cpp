#include "cli/report_page.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/frame_json.hpp"
#include "cli/result_output.hpp"
#include "front/figure_table.hpp"
#include "front/input_formats.hpp"
#include "front/input_notes.hpp"
#include "front/path_split.hpp"
#include "images/native_path.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

int rankOf(const Json& pair) {
    return factsOf(verdictNamed(pair["status"].get<std::string>()).value_or(Verdict::error))
        .pageRank;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~' || byte == '/') {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

std::string slashed(std::string text) {
    if constexpr (kNativePathStyle == PathStyle::windows) {
        std::replace(text.begin(), text.end(), '\\', '/');
    }
    return text;
}

std::string number(const Json& value, int decimals) {
    if (!value.is_number()) {
        return "–";
    }
    if (value.is_number_integer()) {
        return value.dump();
    }
    return fixed(value.get<double>(), decimals);
}

bool isFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(nativePath(path), error);
}

// One image of a pair: a thumbnail linked to the file, or a note that it is not there. A file
// that did not decode (a pair in error) or whose format browsers do not draw (InputFormat's
// browsersDraw) is only linked, so that every picture on the page is one the browser can draw.
// A difference file's extension is no input format's: those are drawn.
std::string imageCell(const char* caption, const Json& path, const std::string& reportDir,
                      const char* absentNote, bool showable) {
    std::string cell = "<figure><figcaption>" + std::string(caption) + "</figcaption>";
    const std::string file = path.is_string() ? path.get<std::string>() : std::string();
    if (isFile(file)) {
        const std::string url = htmlText(relativeUrl(file, reportDir));
        const InputFormat* format = findInputFormat(file);
        if (showable && (format == nullptr || format->browsersDraw)) {
            cell += "<a href=\"" + url + "\"><img src=\"" + url + "\" alt=\"" + htmlText(caption) +
                    "\" loading=\"lazy\"></a>";
        } else {
            cell += "<div class=\"absent\"><a href=\"" + url + "\">" + htmlText(fileName(file)) +
                    "</a></div>";
        }
    } else {
        cell += "<div class=\"absent\">" +
                htmlText(file.empty() ? std::string(absentNote) : "not found: " + file) + "</div>";
    }
    return cell + "</figure>";
}

// pair's field key, or null where a merged report from elsewhere lacks it.
const Json& field(const Json& pair, std::string_view key) {
    static const Json kNull;
    const auto found = pair.find(std::string(key));
    return found == pair.end() ? kNull : *found;
}

// True when an input of the pair stores more bits per channel than the comparison saw.
bool deeperInput(const Json& pair) {
    const Json& inputs = field(pair, kInputsKey);
    if (!inputs.is_array()) {
        return false;
    }
    return std::any_of(inputs.begin(), inputs.end(), [](const Json& input) {
        const Json& bits = field(input, kBitsPerChannelKey);
        return bits.is_number_integer() && bits.get<std::int64_t>() > kComparedBitsPerChannel;
    });
}

// The folder page's row of a figure whose page label is not empty, through row(name, value).
template <typename Row>
void figureRow(const Json& pair, const Figure& figure, Row& row) {
    const std::string key(figure.key);
    const FigureWords& words = figure.page;
    const std::string label(words.label);
    const std::string unit(words.unit);
    if (!pair.contains(key)) {
        return;
    }
    const Json& value = pair[key];
    switch (figure.shape) {
        case FigureShape::similarityText:
            if (value.is_string()) {
                row(label, value.get<std::string>() + unit);
            }
            return;
        case FigureShape::sizes:
        case FigureShape::rows:
            if (const auto summary = figure.summary(frameFiguresOf(pair))) {
                row(label, *summary);
            }
            return;
        case FigureShape::changedCount:
            if (value.is_number()) {
                const Figure& share = figureNamed(figure.share);
                row(label, number(value, words.decimals) + " (" +
                               number(field(pair, share.key), share.page.decimals) +
                               std::string(share.page.unit) + ")");
            }
            return;
        default:
            break;
    }
    if (words.none.empty()) {
        if (value.is_number()) {
            row(label, number(value, words.decimals) + unit);
        }
    } else if (field(pair, "output").is_string()) {
        row(label, value.is_number() ? number(value, words.decimals) + unit
                                     : std::string(noneWords(words, deeperInput(pair))));
    }
}

std::string figureRows(const Json& pair) {
    std::string rows;
    auto row = [&rows](const std::string& name, const std::string& value) {
        rows += "<tr><th>" + name + "</th><td>" + htmlText(value) + "</td></tr>";
    };
    for (const Figure& figure : kFigures) {
        const FigureWords& words = figure.page;
        if (!words.label.empty()) {
            figureRow(pair, figure, row);
        }
    }
    if (pair.contains("width") && pair["width"].is_number() && field(pair, "output").is_string()) {
        row("Size", number(pair["width"], 0) + " x " + number(field(pair, "height"), 0) +
                        (field(pair, "resized") == true ? " (current resampled)" : ""));
    }
    if (const std::string resampling = resamplingText(field(pair, "resampled"), " x ");
        !resampling.empty()) {
        row("Resampled", "current " + resampling);
    }
    if (pair.contains("failed") && pair["failed"].is_array() && !pair["failed"].empty()) {
        std::string failed;
        for (const auto& name : pair["failed"]) {
            failed += (failed.empty() ? "" : ", ") +
                      (name.is_string() ? name.get<std::string>() : name.dump());
        }
        row("Failed gates", failed);
    }
    if (pair.contains("error") && pair["error"].is_string()) {
        row("Error", pair["error"].get<std::string>());
    }
    return rows.empty() ? std::string() : "<table>" + rows + "</table>";
}

constexpr const char* kStyle = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:1em 2em;color:#222;background:#fafafa}
h1{font-size:1.4em;margin:.2em 0}
.incomplete{background:#fde2b8;border:1px solid #d08a00;padding:.5em 1em;margin:.5em 0}
.filters label{margin-right:1.2em;cursor:pointer}
.pair{background:#fff;border:1px solid #ddd;border-left:6px solid #999;margin:1em 0;padding:.6em 1em}
.pair h2{font-size:1.05em;margin:.2em 0;word-break:break-all}
%BORDERS%.badge{display:inline-block;font-size:.8em;padding:0 .5em;border-radius:3px;color:#fff;background:#999;margin-right:.5em}
%BADGES%.images{display:flex;gap:1em;flex-wrap:wrap}
figure{margin:0;flex:1 1 0;min-width:12em;max-width:32em}
figcaption{font-size:.85em;color:#555}
img{max-width:100%;max-height:24em;border:1px solid #ccc;background:#eee;display:block}
.pair[data-status=passed] img{max-height:8em}
.absent{padding:1em;border:1px dashed #bbb;color:#777;word-break:break-all}
table{border-collapse:collapse;margin:.4em 0}th{text-align:left;padding-right:1em;font-weight:600}
)";

// kStyle with each status's colour in place of %BORDERS% and %BADGES%, in the page's order.
std::string styleText() {
    std::string borders;
    std::string badges;
    const auto order = pageOrder();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const VerdictFacts& facts = factsOf(order[k]);
        const std::string status = "[data-status=" + std::string(facts.word) + "]";
        borders += ".pair";
        borders += status;
        borders += "{border-left-color:";
        borders += facts.colour;
        borders += "}\n";
        badges += status;
        badges += " .badge{background:";
        badges += facts.colour;
        // Two badges to a line.
        badges += k % 2 == 1 || k + 1 == order.size() ? "}\n" : "}";
    }
    std::string style = kStyle;
    style.replace(style.find("%BORDERS%"), 9, borders);
    style.replace(style.find("%BADGES%"), 8, badges);
    return style;
}

constexpr const char* kFilterScript = R"(
for (const box of document.querySelectorAll('.filters input')) {
  box.addEventListener('change', () => {
    for (const pair of document.querySelectorAll('.pair[data-status="' + box.value + '"]'))
      pair.hidden = !box.checked;
  });
}
)";

}  // namespace

std::string htmlText(std::string_view text) {
    std::string html;
    for (const char c : text) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '\'':
                html += "&#39;";
                break;
            default:
                html += c;
        }
    }
    return html;
}

std::string relativeUrl(const std::string& target, const std::string& base) {
    const fs::path relative = nativePath(target).lexically_relative(nativePath(base));
    if (relative.empty()) {
        std::string absolute = slashed(pathText(nativePath(target)));
        return "file://" + std::string(absolute.front() == '/' ? "" : "/") +
               percentEncoded(absolute);
    }
    return percentEncoded(slashed(pathText(relative)));
}

std::string reportPage(const FolderReport& report, const std::string& reportDir) {
    const std::string base = pathText(fs::absolute(nativePath(reportDir)).lexically_normal());
    const Totals totals = report.totals();
    std::vector<const Json*> pairs;
    for (const Json& pair : report.pairs) {
        pairs.push_back(&pair);
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Json* a, const Json* b) { return rankOf(*a) < rankOf(*b); });

    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Duoglance report</title>\n<style>";
    page += styleText();
    page += "</style>\n</head>\n<body>\n<h1>Duoglance report</h1>\n<p>";
    if (!report.baseline.empty()) {
        page += "Baseline <code>" + htmlText(report.baseline) + "</code>, current <code>" +
                htmlText(report.current) + "</code>";
    }
    if (report.shard) {
        page += ", shard " + std::to_string(report.shard->index) + " of " +
                std::to_string(report.shard->count);
    }
    page += "</p>\n";
    if (!report.complete && report.missingShardCount > 0) {
        page += "<p class=\"incomplete\" id=\"incomplete\">Incomplete: " +
                htmlText(report.incompleteText()) + "; " + std::to_string(totals.pairs()) +
                " of the " + std::to_string(report.planned) +
                " pairs of the shards merged are in this report.</p>\n";
    } else if (!report.complete) {
        page += "<p class=\"incomplete\" id=\"incomplete\">Incomplete: " +
                std::to_string(totals.pairs()) + " of " + std::to_string(report.planned) +
                " pairs are in this report.</p>\n";
    }
    page += "<p class=\"filters\">";
    for (const Verdict verdict : pageOrder()) {
        const std::string name(verdictName(verdict));
        page += "<label><input type=\"checkbox\" value=\"" + name + "\" checked> ";
        page += name + " (" + std::to_string(totals.of(verdict)) + ")</label>";
    }
    page += "</p>\n";
    for (const Json* pairPointer : pairs) {
        const Json& pair = *pairPointer;
        const std::string status = pair["status"].get<std::string>();
        page += "<section class=\"pair\" data-status=\"" + htmlText(status) +
                "\">\n<h2><span "
                "class=\"badge\">" +
                htmlText(status) + "</span>" + htmlText(pair["path"].get<std::string>()) +
                "</h2>\n";
        page += figureRows(pair);
        page += "\n<div class=\"images\">";
        const bool showable = factsOf(verdictNamed(status).value_or(Verdict::error)).thumbnails;
        page += imageCell("baseline", pair.value("first", Json()), base, "not in the baseline",
                          showable);
        page += imageCell("current", pair.value("second", Json()), base, "not in the current",
                          showable);
        if (pair.value("output", Json()).is_string()) {
            page += imageCell("difference", pair["output"], base, "", true);
        }
        page += "</div>\n</section>\n";
    }
    page += "<script>";
    page += kFilterScript;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace duoglance
