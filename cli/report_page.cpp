#include "cli/report_page.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/folder_pairs.hpp"
#include "cli/frame_json.hpp"
#include "cli/report_page_assets.hpp"
#include "cli/report_pictures.hpp"
#include "cli/report_words.hpp"
#include "cli/result_output.hpp"
#include "front/figure_table.hpp"
#include "front/input_formats.hpp"
#include "front/input_notes.hpp"
#include "front/path_split.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

int rankOf(const Json& pair) {
    return factsOf(verdictNamed(pair["status"].get<std::string>()).value_or(Verdict::error))
        .pageRank;
}

// Works byte by byte on UTF-8, so a space becomes "%20" and "é" becomes "%C3%A9". The slash stays,
// to keep separating folders. A colon is escaped, so a file name such as "a:b.png" can't be read
// as a URL scheme. The text must not be encoded already: its "%" would become "%25".
std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url;
    for (const char c : text) {
        // Where char is signed, a byte above 127 would be negative and index outside kHex.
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

// Elsewhere than on Windows a backslash is an ordinary character of a file name and must stay, or
// the link would point to another path.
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
    // A count grouped as the words above the figures group it ("1,481 pixels changed").
    if (value.is_number_unsigned()) {
        return groupedCount(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return value.dump();
    }
    return fixed(value.get<double>(), decimals);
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
    return rows.empty() ? std::string() : "<table>" + rows + "</table>";
}

// The URL of the file at relative (below the report folder, "/"-separated) when it is there, in
// the report folder itself; else empty.
std::string fileUrl(const std::string& base, const std::string& relative) {
    // A link could lead out of the report folder, where a copy of it finds nothing.
    const std::string file = pathUnder(base, relative);
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(nativePath(file), error)) ||
        !folderLiesWithin(file, base)) {
        return {};
    }
    return percentEncoded(relative);
}

// fileUrl of a picture a browser draws; else empty.
std::string shownUrl(const std::string& base, const std::string& relative) {
    if (fileUrl(base, relative).empty()) {
        return {};
    }
    const InputFormat* format = findInputFormat(relative);
    return format == nullptr || format->browsersDraw ? percentEncoded(relative) : std::string();
}

// The pair's pictures on the page, as URLs relative to the report folder; empty where there is
// none to show. A difference file outside the report folder (a hand-edited report) is none.
struct PairPictures {
    std::string baseline;
    std::string current;
    std::string highlight;
    std::string difference;
};

PairPictures picturesOf(const Json& pair, const std::string& base, const ReportPictures& placed) {
    PairPictures pictures;
    const auto url = [&](PictureKind kind) {
        const std::optional<std::string> relative = placed.shown(pair, kind);
        return relative ? shownUrl(base, *relative) : std::string();
    };
    const Verdict verdict =
        verdictNamed(pair["status"].get<std::string>()).value_or(Verdict::error);
    // A pair in error may have an input the browser cannot draw either: it is only linked.
    if (factsOf(verdict).thumbnails) {
        pictures.baseline = url(PictureKind::baselineShown);
        pictures.current = url(PictureKind::currentShown);
    }
    pictures.highlight = url(PictureKind::highlight);
    const Json& output = field(pair, "output");
    if (output.is_string()) {
        const fs::path relative =
            nativePath(output.get<std::string>()).lexically_relative(nativePath(base));
        const std::string text = slashed(pathText(relative));
        if (!relative.empty() && isListedPath(text)) {
            pictures.difference = shownUrl(base, text);
        }
    }
    return pictures;
}

// "x,y,w,h" of each box, ";" between: the changed bounds first, then the regions.
std::string boxesText(const Json& pair) {
    std::string text;
    auto add = [&text](const Json& box) {
        const char* keys[] = {"x", "y", "width", "height"};
        std::string one;
        for (const char* key : keys) {
            const Json& value = field(box, key);
            if (!value.is_number_integer()) {
                return;
            }
            if (!one.empty()) {
                one += ',';
            }
            one += value.dump();
        }
        if (!text.empty()) {
            text += ';';
        }
        text += one;
    };
    const Json& bounds = field(pair, "changedBounds");
    if (bounds.is_object()) {
        add(bounds);
        const Json& regions = field(pair, "regions");
        if (regions.is_array()) {
            for (const Json& region : regions) {
                add(region);
            }
        }
    }
    return text;
}

std::string figureCell(const char* caption, const std::string& url, const char* absent) {
    std::string cell = "<figure><figcaption>" + std::string(caption) + "</figcaption>";
    if (url.empty()) {
        cell += "<div class=\"absent\">" + std::string(absent) + "</div>";
    } else {
        cell += "<a href=\"" + htmlText(url) + "\"><img src=\"" + htmlText(url) + "\" alt=\"" +
                caption + "\" loading=\"lazy\"></a>";
    }
    return cell + "</figure>";
}

// The thumbnails of an entry, for a reader without script; none for a pair with no picture,
// nor for a passed pair whose inputs the report holds no copies of (its name and figures say
// all: its difference file alone shows nothing).
std::string thumbnails(const PairPictures& pictures, const Json& pair) {
    const std::optional<Verdict> verdict = verdictNamed(pair["status"].get<std::string>());
    const bool inputs = !pictures.baseline.empty() || !pictures.current.empty();
    if (!inputs && (verdict == Verdict::passed ||
                    (pictures.highlight.empty() && pictures.difference.empty()))) {
        return {};
    }
    std::string cells = figureCell("baseline", pictures.baseline,
                                   verdict == Verdict::added ? "not in the baseline" : "absent");
    cells += figureCell("current", pictures.current,
                        verdict == Verdict::missing ? "not in the current" : "absent");
    if (field(pair, "output").is_string()) {
        const bool highlight = !pictures.highlight.empty();
        cells += figureCell(highlight ? "highlight" : "difference",
                            highlight ? pictures.highlight : pictures.difference, "absent");
    }
    return "<div class=\"images\">" + cells + "</div>";
}

// Of a pair in error, whose inputs the page does not draw (one of them may not decode): links to
// the copies of them the report holds, so that a reviewer can look at the files themselves.
std::string errorFiles(const Json& pair, const std::string& base, const ReportPictures& placed) {
    if (verdictNamed(pair["status"].get<std::string>()) != Verdict::error) {
        return {};
    }
    std::string links;
    for (const auto& [kind, side] : {std::pair{PictureKind::baselineCopy, "baseline"},
                                     std::pair{PictureKind::currentCopy, "current"}}) {
        const std::optional<std::string> relative = placed.shown(pair, kind);
        const std::string url = relative ? fileUrl(base, *relative) : std::string();
        if (!url.empty()) {
            links += std::string(links.empty() ? "" : ", ") + "<a href=\"" + htmlText(url) + "\">" +
                     side + " file</a>";
        }
    }
    return links.empty() ? std::string() : "<p class=\"files\">In the report: " + links + "</p>\n";
}

std::string dataAttribute(const char* name, const std::string& value) {
    return value.empty() ? std::string()
                         : " data-" + std::string(name) + "=\"" + htmlText(value) + "\"";
}

// One pair's entry: its name linked to its view, why it has its status, its figures and
// thumbnails, and (in data- attributes) what the view shows.
std::string entryHtml(const Json& pair, const FolderReport& report, const std::string& base,
                      const ReportPictures& placed) {
    const std::string status = pair["status"].get<std::string>();
    const std::string fragment = "pair=" + percentEncoded(pairKey(pair));
    const PairPictures pictures = picturesOf(pair, base, placed);
    const std::string why = whyText(pair, report.settings);
    std::string entry = "<li class=\"entry\" data-status=\"" + htmlText(status) + "\"";
    entry += dataAttribute("path", pair["path"].get<std::string>());
    entry += dataAttribute("key", fragment);
    entry += dataAttribute("baseline", pictures.baseline);
    entry += dataAttribute("current", pictures.current);
    entry += dataAttribute("highlight", pictures.highlight);
    entry += dataAttribute("difference", pictures.difference);
    for (const char* size : {"width", "height"}) {
        if (field(pair, size).is_number_integer()) {
            entry += dataAttribute(size, field(pair, size).dump());
        }
    }
    entry += dataAttribute("boxes", boxesText(pair));
    entry += ">\n<h2><span class=\"badge\">" + htmlText(status) +
             "</span><a class=\"open\" href=\"#" + htmlText(fragment) + "\">" +
             htmlText(pair["path"].get<std::string>()) + "</a></h2>\n";
    if (!why.empty()) {
        entry += "<p class=\"why\">" + htmlText(why) + "</p>\n";
    }
    entry += errorFiles(pair, base, placed);
    entry += figureRows(pair);
    entry += thumbnails(pictures, pair);
    return entry + "\n</li>\n";
}

// "2027-01-02 05:56:45 UTC".
std::string utcText(std::chrono::system_clock::time_point when) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{seconds - day};
    char text[40];
    (void)std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC",
                        static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                        static_cast<unsigned>(date.day()),
                        static_cast<long long>(time.hours().count()),
                        static_cast<long long>(time.minutes().count()),
                        static_cast<long long>(time.seconds().count()));
    return text;
}

std::string headerRow(const char* name, const std::string& html) {
    return "<tr><th>" + std::string(name) + "</th><td>" + html + "</td></tr>\n";
}

// The run: when, by which program, on which folders, under which rules, with what outcome.
std::string runHeader(const FolderReport& report, const PageOptions& options) {
    std::string rows;
    if (options.ran) {
        std::string when = utcText(options.ran->started);
        if (options.ran->seconds >= 0) {
            const double seconds = options.ran->seconds;
            when +=
                seconds < 0.1 ? ", took under 0.1 s" : ", took " + trimmedNumber(seconds, 1) + " s";
        }
        rows += headerRow("Ran", htmlText(when));
    }
    if (!report.version.empty()) {
        rows += headerRow("Program", "duoglance-cli " + htmlText(report.version));
    }
    if (!report.baseline.empty()) {
        rows += headerRow("Baseline", "<code>" + htmlText(report.baseline) + "</code>");
        rows += headerRow("Current", "<code>" + htmlText(report.current) + "</code>");
    }
    if (report.shard) {
        rows += headerRow("Shard", std::to_string(report.shard->index) + " of " +
                                       std::to_string(report.shard->count));
    }
    rows += headerRow("Pass rule", htmlText(passRuleText(report.settings)));
    if (const std::string settings = settingsText(report.settings); !settings.empty()) {
        rows += headerRow("Settings", htmlText(settings));
    }
    rows += headerRow("Totals", htmlText(summaryText(report.totals())));
    return "<table class=\"run\">\n" + rows + "</table>\n";
}

std::string incompleteNote(const FolderReport& report) {
    const Totals totals = report.totals();
    if (!report.complete && report.missingShardCount > 0) {
        // The pairs a missing shard held are counted nowhere: the planned ones are the merged
        // shards' own, all of them here unless a shard was itself interrupted.
        const std::string held =
            totals.pairs() == report.planned
                ? "all " + std::to_string(report.planned)
                : std::to_string(totals.pairs()) + " of their " + std::to_string(report.planned);
        return "<p class=\"incomplete\" id=\"incomplete\">Incomplete: " +
               htmlText(report.incompleteText()) +
               "; this report holds only the merged shards' pairs: " + held + ".</p>\n";
    }
    if (!report.complete) {
        return "<p class=\"incomplete\" id=\"incomplete\">Incomplete: " +
               std::to_string(totals.pairs()) + " of " + std::to_string(report.planned) +
               " pairs are in this report.</p>\n";
    }
    return {};
}

// The filters by status and the search by name: of use with script only, so hidden until it runs.
std::string filterBar(const Totals& totals, bool listPassed) {
    std::string bar = "<p class=\"filters\" hidden>";
    for (const Verdict verdict : pageOrder()) {
        if (verdict == Verdict::passed && !listPassed) {
            continue;
        }
        const std::string name(verdictName(verdict));
        bar += "<label><input type=\"checkbox\" value=\"" + name + "\" checked> ";
        bar += name + " (" + std::to_string(totals.of(verdict)) + ")</label>";
    }
    return bar +
           "<label>Search <input type=\"search\" id=\"search\" placeholder=\"name\" "
           "autocomplete=\"off\"></label></p>\n";
}

// kPageStyle with each status's colour.
std::string styleText() {
    std::string style = kPageStyle;
    for (const Verdict verdict : pageOrder()) {
        const VerdictFacts& facts = factsOf(verdict);
        const std::string status = "[data-status=" + std::string(facts.word) + "]";
        style += ".entry" + status + "{border-left-color:" + std::string(facts.colour) + "}\n";
        style += status + " .badge{background:" + std::string(facts.colour) + "}\n";
    }
    return style;
}

// Nothing but the report folder's own files: no network, no frame, no form, no plug-in. 'self'
// is the page's own scheme and host (file:, or where a CI system serves the folder); the page
// names its pictures by paths below the report folder alone.
constexpr const char* kPolicy =
    "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
    "base-uri 'none'; form-action 'none'";

}  // namespace

// Both kinds of quote are escaped, so the result also fits inside an attribute. Use it once per
// text: "a<b" gives "a&lt;b", and a second pass would show the reader "&lt;" literally. Bytes of
// multi-byte UTF-8 characters match no case and pass unchanged.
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

// Compares path elements only, without touching the disk or resolving symbolic links:
// "/r/out/a.jpg" seen from "/r/rep" gives "../out/a.jpg". Both paths should be of the same kind,
// because an absolute and a relative one have no relative path between them.
std::string relativeUrl(const std::string& target, const std::string& base) {
    const fs::path relative = nativePath(target).lexically_relative(nativePath(base));
    // Also the case for files on different Windows drives, which no relative link can join. A
    // drive path lacks the leading slash that a file URL needs before its path, so one is added.
    // The target must not be empty, as front() reads its first character; imageCell ensures that
    // through isFile.
    if (relative.empty()) {
        std::string absolute = slashed(pathText(nativePath(target)));
        return "file://" + std::string(absolute.front() == '/' ? "" : "/") +
               percentEncoded(absolute);
    }
    return percentEncoded(slashed(pathText(relative)));
}

std::string reportPage(const FolderReport& report, const std::string& reportDir,
                       const PageOptions& options) {
    const std::string base = pathText(fs::absolute(nativePath(reportDir)).lexically_normal());
    const Totals totals = report.totals();
    const ReportPictures placed(report, reportDir, options.passed);
    std::vector<const Json*> pairs;
    for (const Json& pair : report.pairs) {
        if (placed.listed(pair)) {
            pairs.push_back(&pair);
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Json* a, const Json* b) { return rankOf(*a) < rankOf(*b); });

    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kPolicy) + "\">\n";
    page +=
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Duoglance report</title>\n<style>";
    page += styleText();
    page += "</style>\n</head>\n<body>\n<header>\n<h1>Duoglance report</h1>\n";
    page += runHeader(report, options);
    page += incompleteNote(report);
    page += "</header>\n<main id=\"list\">\n";
    page += filterBar(totals, options.passed != ReportPassed::none);
    page += "<ol class=\"entries\">\n";
    std::string passed;
    for (const Json* pair : pairs) {
        if (verdictNamed((*pair)["status"].get<std::string>()) == Verdict::passed) {
            passed += entryHtml(*pair, report, base, placed);
        } else {
            page += entryHtml(*pair, report, base, placed);
        }
    }
    page += "</ol>\n";
    if (!passed.empty()) {
        page += "<details class=\"passed\" id=\"passed\"><summary>" +
                std::to_string(totals.of(Verdict::passed)) +
                " passed</summary>\n<ol class=\"entries\">\n" + passed + "</ol>\n</details>\n";
    }
    page += "</main>\n<script>";
    page += kPageScript;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace duoglance
