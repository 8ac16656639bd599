// The table of figures against itself and against what names its rows outside the code: the
// command line's --help, the manual page and the README. A row added or renamed without the
// others fails here, not in a user's CI.
#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compare_options.hpp"
#include "cli/result_output.hpp"
#include "front/figure_table.hpp"
#include "front/gates.hpp"

namespace duoglance {
namespace {

std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(DUOGLANCE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(figure_table, keys_gate_names_options_and_limit_keys_are_each_used_once) {
    std::set<std::string_view> keys;
    std::set<std::string_view> gateNames{"size"};  // the size policy's, added by the caller
    std::set<std::string_view> options;
    std::set<std::string_view> limitKeys;
    for (const Figure& figure : kFigures) {
        SCOPED_TRACE(figure.key);
        EXPECT_TRUE(keys.insert(figure.key).second);
        if (figure.gate) {
            EXPECT_TRUE(gateNames.insert(figure.gate->name).second);
            EXPECT_TRUE(options.insert(figure.gate->option).second);
            EXPECT_TRUE(limitKeys.insert(figure.gate->limitKey).second);
        }
    }
}

// A --min- option on a gate that fails above its limit would pass what it should fail.
TEST(figure_table, a_gate_is_named_for_its_direction_and_takes_a_range_it_can_hold) {
    for (const Figure* figure : kGatedFigures) {
        const FigureGate& gate = *figure->gate;
        SCOPED_TRACE(gate.name);
        const bool atLeast = gate.direction == GateDirection::atLeast;
        EXPECT_TRUE(gate.option.starts_with(atLeast ? "--min-" : "--max-"));
        EXPECT_TRUE(gate.limitKey.starts_with(atLeast ? "min" : "max"));
        if (gate.limit == LimitKind::range) {
            EXPECT_LT(gate.low, gate.high);
        }
        EXPECT_TRUE(figure->value != nullptr) << "a gate needs a scalar figure";
        if (gate.limit == LimitKind::count) {
            EXPECT_TRUE(figure->shape == FigureShape::count ||
                        figure->shape == FigureShape::changedCount);
        }
    }
}

// Every row a face shows must be one the face can write, and every --report line must have a
// place of its own among them.
TEST(figure_table, every_face_can_write_the_rows_it_names) {
    std::set<int> places;
    for (const Figure& figure : kFigures) {
        SCOPED_TRACE(figure.key);
        const bool scalar = figure.value != nullptr;
        EXPECT_EQ(scalar, figure.shape == FigureShape::count || figure.shape == FigureShape::real ||
                              figure.shape == FigureShape::changedCount ||
                              figure.shape == FigureShape::similarityText);
        EXPECT_EQ(figure.shape == FigureShape::changedCount, !figure.share.empty());
        if (!figure.share.empty()) {
            EXPECT_EQ(figureNamed(figure.share).shape, FigureShape::real);
        }
        EXPECT_EQ(figure.text.label.empty(), figure.textOrder == 0);
        if (figure.textOrder != 0) {
            EXPECT_TRUE(places.insert(figure.textOrder).second) << figure.textOrder;
            EXPECT_GT(figure.textOrder, 0);
            EXPECT_LT(static_cast<std::size_t>(figure.textOrder), kFigures.size());
            EXPECT_TRUE(figure.measured) << "the report lines show measured figures only";
        }
        EXPECT_EQ(figure.textLine == TextLine::whenAsked, figure.askedBy != nullptr);
        if (figure.keyWhen != nullptr) {
            EXPECT_FALSE(figure.keyWhen(MeasureOptions{})) << "a key of an option is off by default";
        }
        // A figure of a shape of its own is written in its summary's words, and only so.
        const bool summarised = figure.summary != nullptr;
        EXPECT_EQ(summarised,
                  figure.shape == FigureShape::sizes || figure.shape == FigureShape::rows);
        EXPECT_FALSE(scalar && summarised);
        if (!figure.window.label.empty()) {
            EXPECT_TRUE((scalar || summarised) && figure.measured)
                << "the window writes measured scalars and summaries";
        }
        if (!figure.page.label.empty()) {
            EXPECT_TRUE(scalar || summarised) << "the folder page writes scalars and summaries";
        }
    }
}

// The JSON object has a field for every row, in the table's order, figures measured or not; a
// row with keyWhen only when its option asks for it, so that a run without the option writes
// schema 2's fields alone, and a summarised figure only where the comparison has it.
TEST(figure_table, the_json_object_has_every_key_in_table_order) {
    ComparePlan asking;
    for (const Figure& figure : kFigures) {
        if (figure.askedBy != nullptr) {
            asking.measures.*figure.askedBy = true;
        }
    }
    asking.measures.shiftTolerance = 1;
    PairOutcome refused;
    PairOutcome compared;
    compared.result = ComparisonResult{};
    compared.result->figures = DifferenceFigures{};
    PairOutcome framed = compared;
    framed.result->figures->sizes = PairSizes{};
    framed.result->figures->rows = RowAlignment{};
    for (const bool everyMeasure : {false, true}) {
        const ComparePlan plan = everyMeasure ? asking : ComparePlan{};
        for (const PairOutcome* outcome : {&refused, &compared, &framed}) {
            SCOPED_TRACE(everyMeasure ? "every measure asked for" : "the defaults");
            const nlohmann::ordered_json json = comparisonJson("a.png", "b.png", *outcome, plan);
            std::vector<std::string> keys;
            for (const auto& item : json.items()) {
                keys.push_back(item.key());
            }
            auto next = keys.begin();
            for (const Figure& figure : kFigures) {
                SCOPED_TRACE(figure.key);
                const bool present = (figure.keyWhen == nullptr || everyMeasure) &&
                                     (figure.summary == nullptr || outcome == &framed);
                EXPECT_EQ(json.contains(std::string(figure.key)), present);
                if (present) {
                    next = std::find(next, keys.end(), figure.key);
                    EXPECT_NE(next, keys.end());
                }
            }
        }
    }
}

// CLI11's --help, the manual page's exit status and the README name every gate's option; the
// README's list of failed gates is kGateOrder.
TEST(figure_table, help_manual_page_and_readme_name_every_gate) {
    CLI::App app;
    CompareOptions options;
    addCompareOptions(app, options);
    const std::string help = app.help();
    const std::string manual = readSource("packaging/duoglance-cli.h2m");
    const std::size_t from = manual.find("[EXIT STATUS]");
    const std::string exitStatus = manual.substr(from, manual.find("[FILES]") - from);
    const std::string readme = readSource("README.md");
    for (const Figure* figure : kGatedFigures) {
        const FigureGate& gate = *figure->gate;
        SCOPED_TRACE(gate.option);
        const std::string option(gate.option);
        const char* type = gate.limit == LimitKind::count ? " INT" : " FLOAT";
        EXPECT_NE(help.find(option + type), std::string::npos);
        std::string roff;
        for (const char c : option) {
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(exitStatus.find("\\fB" + roff + "\\fR"), std::string::npos);
        EXPECT_NE(readme.find("`" + option), std::string::npos);
    }
    std::string failedOrder;
    for (const std::string_view name : kGateOrder) {
        failedOrder += (failedOrder.empty() ? "" : ", ") + ("`\"" + std::string(name) + "\"`");
    }
    EXPECT_NE(readme.find("in this order: " + failedOrder + " |"), std::string::npos)
        << failedOrder;
    for (const Figure& figure : kFigures) {
        EXPECT_NE(readme.find("`" + std::string(figure.key) + "`"), std::string::npos)
            << figure.key;
    }
}

TEST(figure_table, fixed_writes_full_stops_and_a_question_mark_for_what_does_not_fit) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.0 / 3.0, 6, "0.666667"},
        {100.0, 3, "100.000"},
        {1e300, 2, "?"},  // 301 digits: longer than any figure's text may be
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixed(c.value, c.decimals), c.text);
    }
}

}  // namespace
}  // namespace duoglance
