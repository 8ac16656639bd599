// The JSON of a comparison's frame: the inputs' sizes under a size policy ("sizes") and the row
// alignment ("rows"), and the same read back from a pair's object for the folder page.
//
// "sizes": {"first": {"width", "height"}, "second": {...}, "policy"}; "rows": {"insertedRows",
// "removedRows", "inserted": [{"y", "height"}] (rows of SECOND), "removed": [{"y", "height"}]
// (rows of FIRST), "matched": [{"firstY", "secondY", "height", "offset"}]} with offset
// secondY - firstY. Reading never throws: a field that is not as written is left out.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/figures.hpp"

namespace duoglance {

nlohmann::ordered_json sizesJson(const PairSizes& sizes);
nlohmann::ordered_json rowsJson(const RowAlignment& rows);

// Figures holding only the sizes and rows that a pair's object has, as far as they read back.
DifferenceFigures frameFiguresOf(const nlohmann::ordered_json& pair);

}  // namespace duoglance
