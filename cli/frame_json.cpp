/*
 * Turns the sizes and row bands of a comparison into JSON, and reads such JSON back into figures.
 * Writing trusts its input and puts out each field; reading checks presence and type before each
 * use, because the object may come from a report on disk. The readers share whole() for their
 * numbers and differ in strictness: sizes come back complete or not at all, while rows keep what
 * is readable.
 */
#include "cli/frame_json.hpp"

#include <cstdint>
#include <string>

namespace duoglance {

namespace {

using Json = nlohmann::ordered_json;

Json sizeJson(std::int32_t width, std::int32_t height) {
    Json json;
    json["width"] = width;
    json["height"] = height;
    return json;
}

Json bandJson(std::int32_t y, std::int32_t height) {
    Json json;
    json["y"] = y;
    json["height"] = height;
    return json;
}

// The whole number at key that fits an int32, or none.
std::optional<std::int32_t> whole(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    // Read as 64 bits so that the range is tested before narrowing: 2147483648 gives none instead
    // of wrapping to a negative number. A number written with a fraction, even 12.0, was already
    // refused above.
    const auto value = found->get<std::int64_t>();
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<PairSizes> sizesOf(const Json& json) {
    if (!json.is_object() || !json.contains("first") || !json.contains("second")) {
        // The const operator[] below must not be given a key that is absent, so both are checked
        // first. Whether they are objects is left to whole().
        return std::nullopt;
    }
    const Json& first = json["first"];
    const Json& second = json["second"];
    const auto fw = whole(first, "width");
    const auto fh = whole(first, "height");
    const auto sw = whole(second, "width");
    const auto sh = whole(second, "height");
    const auto policy = json.find("policy");
    if (!fw || !fh || !sw || !sh || policy == json.end() || !policy->is_string()) {
        return std::nullopt;
    }
    // Starts as resample, so the loop needs to test only the other three names; a word that
    // matches none of them also reads as resample.
    PairSizes sizes{*fw, *fh, *sw, *sh, SizeFit::resample};
    for (const SizeFit fit : {SizeFit::overlap, SizeFit::pad, SizeFit::fail}) {
        if (policy->get<std::string>() == sizeFitName(fit)) {
            sizes.fit = fit;
        }
    }
    return sizes;
}

// The bands of one kind, as far as each reads back.
void bandsOf(const Json& json, const char* key, RowStep step, RowAlignment& rows) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_array()) {
        return;
    }
    for (const Json& band : *found) {
        const bool matched = step == RowStep::matched;
        const auto y = whole(band, matched ? "firstY" : "y");
        const auto secondY = matched ? whole(band, "secondY") : std::optional<std::int32_t>(0);
        const auto height = whole(band, "height");
        // A band without one of its numbers is dropped alone, and the bands after it are still
        // read.
        if (y && secondY && height) {
            rows.bands.push_back({step, *y, *secondY, *height});
        }
    }
}

std::optional<RowAlignment> rowsOf(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    RowAlignment rows;
    // A missing or unreadable count becomes 0, so an empty object gives an alignment without
    // bands, not none.
    rows.insertedRows = whole(json, "insertedRows").value_or(0);
    rows.removedRows = whole(json, "removedRows").value_or(0);
    bandsOf(json, "matched", RowStep::matched, rows);
    bandsOf(json, "inserted", RowStep::inserted, rows);
    bandsOf(json, "removed", RowStep::removed, rows);
    return rows;
}

}  // namespace

Json sizesJson(const PairSizes& sizes) {
    Json json;
    json["first"] = sizeJson(sizes.firstWidth, sizes.firstHeight);
    json["second"] = sizeJson(sizes.secondWidth, sizes.secondHeight);
    json["policy"] = std::string(sizeFitName(sizes.fit));
    return json;
}

Json rowsJson(const RowAlignment& rows) {
    Json json;
    json["insertedRows"] = rows.insertedRows;
    json["removedRows"] = rows.removedRows;
    // Made as arrays from the start, so that a kind without bands is written as [] and not as
    // null.
    Json inserted = Json::array();
    Json removed = Json::array();
    Json matched = Json::array();
    for (const RowBand& band : rows.bands) {
        if (band.step == RowStep::inserted) {
            inserted.push_back(bandJson(band.secondY, band.height));
        } else if (band.step == RowStep::removed) {
            removed.push_back(bandJson(band.firstY, band.height));
        } else {
            Json run;
            run["firstY"] = band.firstY;
            run["secondY"] = band.secondY;
            run["height"] = band.height;
            // Widened before subtracting, since the difference of two int32 values may not fit an
            // int32. A band at row 100 of the first image and 130 of the second has offset 30.
            run["offset"] = std::int64_t{band.secondY} - band.firstY;
            matched.push_back(std::move(run));
        }
    }
    json["inserted"] = std::move(inserted);
    json["removed"] = std::move(removed);
    json["matched"] = std::move(matched);
    return json;
}

DifferenceFigures frameFiguresOf(const Json& pair) {
    DifferenceFigures figures;
    if (!pair.is_object()) {
        return figures;
    }
    if (const auto sizes = pair.find("sizes"); sizes != pair.end()) {
        // Sizes and rows are read independently: unreadable sizes leave that field empty and do
        // not keep the rows from being read.
        figures.sizes = sizesOf(*sizes);
    }
    if (const auto rows = pair.find("rows"); rows != pair.end()) {
        figures.rows = rowsOf(*rows);
    }
    return figures;
}

}  // namespace duoglance
