#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <optional>
#include <ostream>

#include "cli/terminal_text.hpp"
#include "duoglance_version.hpp"
#include "engine/resize.hpp"
#include "front/comparison_request.hpp"
#include "front/path_split.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"

namespace duoglance {

namespace {

struct Options {
    std::vector<std::string> files;
    std::string method;
    std::string output;
    bool json = false;
    std::optional<double> minSimilarity;
};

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

void printResult(std::ostream& out, const Options& options, const ComparisonResult& result,
                 ResizeMethod method) {
    if (!options.json) {
        out << terminalText(summaryText(result.similarity, options.files[0], options.files[1]))
            << '\n';
        return;
    }
    nlohmann::ordered_json json;
    json["first"] = options.files[0];
    json["second"] = options.files[1];
    json["output"] = result.outputPath;
    json["width"] = result.width;
    json["height"] = result.height;
    json["resized"] = result.resized;
    json["method"] = result.resized ? nlohmann::ordered_json(std::string(methodName(method)))
                                    : nlohmann::ordered_json(nullptr);
    json["ratio"] = result.ratio;
    json["similarity"] = result.similarity;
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
        "0 compared, 1 less similar than --min-similarity, 2 trouble.",
        fileName(program)};
    Options options;
    options.method = std::string(methodName(defaultMethod));
    app.add_option("files", options.files, "FIRST SECOND: the two images to compare")
        ->expected(0, -1);
    app.add_option("--method", options.method,
                   "resampling when the sizes differ; the default is the one the program's "
                   "name begins with, bilinear otherwise")
        ->check(CLI::IsMember({"neighbour", "bilinear", "trilinear", "bicubic"}));
    app.add_option("--output,-o", options.output,
                   "write the difference here instead: .jpg/.jpeg (JPEG, quality 95) or .png "
                   "(lossless colour channels)");
    app.add_flag("--json", options.json, "print one JSON object instead of the summary line");
    app.add_option("--min-similarity", options.minSimilarity,
                   "exit with 1 when the similarity is below PCT (0 to 100)")
        ->check(CLI::Range(0.0, 100.0));
    app.set_version_flag("--version", fileName(program) + " " + kVersion,
                         "print the name and version and exit");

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
        err << name << ": " << terminalText(e.what())
            << "\nRun with --help for more information.\n";
        return kExitTrouble;
    }
    // The range check lets "nan" through, and no similarity is below NaN: a gate that always
    // passed.
    if (options.minSimilarity && std::isnan(*options.minSimilarity)) {
        err << name << ": --min-similarity: Value " << *options.minSimilarity
            << " is not a number from 0 to 100\nRun with --help for more information.\n";
        return kExitTrouble;
    }
    const ResizeMethod method = *parseMethodName(options.method);

    ComparisonSettings settings{method, DifferenceFormat::jpeg};
    if (!options.output.empty()) {
        const auto format = formatFor(options.output);
        if (!format) {
            err << name
                << ": --output must end in .jpg, .jpeg or .png: " << terminalText(options.output)
                << '\n';
            return kExitTrouble;
        }
        settings.format = *format;
    }
    if (const auto refusal = refuseByName(options.files)) {
        err << terminalText(*refusal) << '\n';
        return kExitTrouble;
    }
    const std::string outputPath =
        options.output.empty() ? outputPathFor(options.files[0], options.files[1]) : options.output;
    // Refused before decoding, with the writer's text alone; the writer checks again.
    try {
        refuseReplacingInput(outputPath, options.files);
    } catch (const IOError& e) {
        err << terminalText(e.what()) << '\n';
        return kExitTrouble;
    }

    DecodedPair pair = decodePair(options.files[0], options.files[1]);
    for (const auto& [path, error] : {std::pair{&options.files[0], pair.firstError},
                                      std::pair{&options.files[1], pair.secondError}}) {
        if (error) {
            err << terminalText(loadFailureText(*path, reportOf(error).message)) << '\n';
            return kExitTrouble;
        }
    }
    ComparisonResult result;
    try {
        result =
            compareImages(pair.first, std::move(pair.second), outputPath, settings, options.files);
    } catch (...) {
        err << terminalText(describeError(std::current_exception())) << '\n';
        return kExitTrouble;
    }
    printResult(out, options, result, method);
    // A script that reads the result must not take a lost line for a comparison that passed.
    if (!out.flush()) {
        err << name << ": cannot write the result to standard output\n";
        return kExitTrouble;
    }
    const double similarity = 100.0 - result.ratio * 100.0;
    return options.minSimilarity && similarity < *options.minSimilarity ? kExitBelowMinimum
                                                                        : kExitSimilar;
}

}  // namespace duoglance
