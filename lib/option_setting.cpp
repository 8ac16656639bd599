#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <string_view>

#include "cli/option_suggestion.hpp"
#include "cli/trouble.hpp"
#include "engine/resize.hpp"
#include "lib/handles.hpp"

namespace duoglance {

namespace {

// What a single pair takes that a library call has no use for: the result is the JSON, and the
// verdict is its "passed".
constexpr std::array<std::string_view, 3> kNotInLibrary = {"--json", "--report", "--exit-zero"};

// The parser of the command line's pair options over options, which it fills.
void addParserOptions(CLI::App& app, CompareOptions& options) {
    app.set_help_flag();
    app.allow_windows_style_options(false);
    addCompareOptions(app, options);
}

// The option's registration, "--name" as given; throws UsageError for a name that is none of a
// pair's, with the nearest one when the name looks like a slip.
const CLI::Option& optionNamed(const CLI::App& app, const std::string& name) {
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option != nullptr && name.size() > 2 &&
        std::find(kNotInLibrary.begin(), kNotInLibrary.end(), name) == kNotInLibrary.end()) {
        return *option;
    }
    if (option != nullptr) {
        throw UsageError(name +
                         " has no effect in the library: the result holds the JSON object "
                         "and its verdict");
    }
    std::vector<std::string> names;
    for (const CLI::Option* known : app.get_options()) {
        for (const std::string& longName : known->get_lnames()) {
            names.push_back("--" + longName);
        }
    }
    const auto nearest = nearestOption(names, name);
    throw UsageError(name + " is not an option of a comparison" +
                     (nearest ? "; did you mean " + *nearest + "?" : std::string()));
}

// The checks of one value that the command line makes apart from the parser's and
// checkCompareOptions: the paths' and the difference file's format.
void checkPathValue(const std::string& name, const std::string& value) {
    if (name == "--output" || name == "--mask") {
        refuseEmptyPath(name, value);
    }
    if (name == "--output" && !differenceFormatFor(value)) {
        throw UsageError("--output must end in .jpg, .jpeg or .png: " + value);
    }
}

}  // namespace

CompareOptions parseGiven(const std::vector<std::pair<std::string, std::string>>& given) {
    CompareOptions options;
    options.method = std::string(methodName(ResizeMethod::bilinear));
    CLI::App app;
    addParserOptions(app, options);
    // "--name=value" keeps a value that begins with "-" a value; the parser takes the arguments
    // last first.
    std::vector<std::string> arguments;
    for (auto entry = given.rbegin(); entry != given.rend(); ++entry) {
        arguments.push_back(entry->first + "=" + entry->second);
    }
    try {
        app.parse(arguments);
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    return options;
}

void setOption(duoglance_options& options, const std::string& givenName, const std::string& value) {
    const std::string name = givenName.starts_with("--") ? givenName : "--" + givenName;
    CompareOptions scratch;
    CLI::App app;
    addParserOptions(app, scratch);
    const CLI::Option& option = optionNamed(app, name);
    checkPathValue(name, value);
    // The value alone, checked by the command line's checks: with the style that every style
    // option applies to, so that only the value can be refused here.
    std::vector<std::pair<std::string, std::string>> alone{{name, value}};
    if (name != "--style") {
        alone.insert(alone.begin(), {"--style", "highlight"});
    }
    (void)checkCompareOptions(parseGiven(alone));

    std::vector<std::pair<std::string, std::string>> given = options.given;
    const bool repeatable = option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
    const auto same = std::find_if(given.begin(), given.end(),
                                   [&name](const auto& entry) { return entry.first == name; });
    if (repeatable || same == given.end()) {
        given.emplace_back(name, value);
    } else {
        same->second = value;
    }
    CompareOptions parsed = parseGiven(given);
    options.given = std::move(given);
    options.parsed = std::move(parsed);
}

}  // namespace duoglance
