#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <ostream>

#include "cli/compare_options.hpp"
#include "cli/compare_pair.hpp"
#include "cli/result_output.hpp"
#include "cli/terminal_text.hpp"
#include "duoglance_version.hpp"
#include "engine/resize.hpp"
#include "front/comparison_request.hpp"
#include "front/path_split.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"

namespace duoglance {

namespace {

std::optional<DifferenceFormat> formatFor(const std::string& path) {
    const std::string ext = lowerAscii(splitPath(path).ext);
    if (ext == ".png") {
        return DifferenceFormat::png;
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return DifferenceFormat::jpeg;
    }
    return std::nullopt;
}

void printJson(std::ostream& out, const nlohmann::ordered_json& json) {
    // A path that is not UTF-8 is printed with replacement characters rather than not at all.
    out << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string program = args.empty() ? std::string("duoglance-cli") : args[0];
    // Everything written to a terminal from outside (names, the decoder's texts) goes through
    // terminalText; the JSON's encoder escapes control characters itself.
    const std::string name = terminalText(fileName(program));
    const ResizeMethod defaultMethod = selectResizeMethod(selectionTextOf(program));

    CLI::App app{
        "Compares two image files of one type (.png, .jpg, .jpeg, .bmp, .tga) and writes their\n"
        "difference as diff-FIRSTNAME.SECONDNAME.jpg beside FIRST (the names without their\n"
        "extensions; JPEG, quality 95). Prints the similarity in percent, alpha counted.\n"
        "When the sizes differ, SECOND is resampled to FIRST's size first. Exit status:\n"
        "0 compared, 1 compared but a gate failed, 2 trouble.",
        fileName(program)};
    // Paths may start with "/" (under Wine, too): "/x" is a path, never the option "x".
    app.allow_windows_style_options(false);
    std::vector<std::string> files;
    CompareOptions options;
    options.method = std::string(methodName(defaultMethod));
    app.add_option("files", files, "FIRST SECOND: the two images to compare")->expected(0, -1);
    app.get_formatter()->column_width(30);
    app.set_version_flag("--version", fileName(program) + " " + kVersion,
                         "print the name and version and exit");
    addCompareOptions(app, options);

    auto usageError = [&](const std::string& text) {
        err << name << ": " << terminalText(text) << "\nRun with --help for more information.\n";
        return kExitTrouble;
    };
    std::vector<std::string> rest(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
    try {
        app.parse(rest);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitSimilar;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        if (!out.flush()) {
            err << name << ": cannot write to standard output\n";
            return kExitTrouble;
        }
        return kExitSimilar;
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    const CheckedOptions checked = checkCompareOptions(options);
    if (!checked.plan) {
        return usageError(checked.error);
    }
    const ComparePlan& plan = *checked.plan;

    DifferenceFormat format = DifferenceFormat::jpeg;
    if (!options.output.empty()) {
        const auto chosen = formatFor(options.output);
        if (!chosen) {
            err << name
                << ": --output must end in .jpg, .jpeg or .png: " << terminalText(options.output)
                << '\n';
            return kExitTrouble;
        }
        format = *chosen;
    }
    if (const auto refusal = refuseByName(files)) {
        err << terminalText(*refusal) << '\n';
        return kExitTrouble;
    }
    const std::string outputPath =
        options.output.empty() ? outputPathFor(files[0], files[1]) : options.output;
    // The mask is an input too.
    std::vector<std::string> inputs = files;
    if (!options.mask.empty()) {
        inputs.push_back(options.mask);
    }
    // Refused before decoding, with the writer's text alone; the writer checks again.
    try {
        refuseReplacingInput(outputPath, inputs);
    } catch (const IOError& e) {
        err << terminalText(e.what()) << '\n';
        return kExitTrouble;
    }

    const PairOutcome outcome = comparePair(files[0], files[1], outputPath, format, plan);
    switch (outcome.status) {
        case PairStatus::usageError:
            return usageError(outcome.error);
        case PairStatus::trouble:
            err << terminalText(outcome.error) << '\n';
            return kExitTrouble;
        case PairStatus::sizeRefused:
            if (options.json) {
                printJson(out, comparisonJson(files[0], files[1], outcome, plan));
            } else {
                out << terminalText(sizeRefusalLine(files[0], files[1], outcome)) << '\n';
            }
            break;
        case PairStatus::compared:
            if (options.json) {
                printJson(out, comparisonJson(files[0], files[1], outcome, plan));
            } else {
                out << terminalText(summaryText(outcome.result->similarity, files[0], files[1]))
                    << '\n';
                if (options.report) {
                    out << reportLines(outcome, plan);
                }
            }
            break;
    }
    // A script that reads the result must not take a lost line for a comparison that passed.
    if (!out.flush()) {
        err << name << ": cannot write the result to standard output\n";
        return kExitTrouble;
    }
    return outcome.exitStatus();
}

}  // namespace duoglance
