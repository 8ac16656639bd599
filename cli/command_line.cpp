#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

#include "cli/compare_options.hpp"
#include "cli/compare_pair.hpp"
#include "cli/folder_run.hpp"
#include "cli/result_output.hpp"
#include "cli/terminal_text.hpp"
#include "duoglance_version.hpp"
#include "engine/resize.hpp"
#include "front/comparison_request.hpp"
#include "front/path_split.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"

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

constexpr const char* kFolderGroup = "Folders (BASELINE_DIR CURRENT_DIR --output REPORT_DIR)";

// The options of folder mode and of merging, as given.
struct FolderOptions {
    std::string jobs;  // a whole number from 1 to kMaxJobs; empty for the default
    bool quiet = false;
    bool jsonl = false;
    bool allowNew = false;
    bool allowMissing = false;
    std::string shard;
    std::string diffFormat = "jpeg";
    std::vector<std::string> mergeReports;
};

// More threads than this gain nothing on any machine the program runs on, and each one holds a
// pair's images.
constexpr std::uint64_t kMaxJobs = 1024;

// The names of the options that only folder mode and merging take.
constexpr const char* kFolderOnly[] = {"--jobs",          "--quiet", "--jsonl",      "--allow-new",
                                       "--allow-missing", "--shard", "--diff-format"};

void addFolderOptions(CLI::App& app, FolderOptions& options) {
    app.add_option("--jobs,-j", options.jobs,
                   "compare this many pairs at once (default: the cores this process may\n"
                   "use; fewer while big images would not fit the memory)")
        ->type_name("INT")
        ->group(kFolderGroup);
    app.add_flag("--jsonl", options.jsonl,
                 "print each pair's JSON object on one line of standard output as it ends")
        ->group(kFolderGroup);
    app.add_flag("--quiet,-q", options.quiet, "show no progress while the pairs are compared")
        ->group(kFolderGroup);
    app.add_flag("--allow-new", options.allowNew,
                 "files only in CURRENT_DIR do not make the exit status 1")
        ->group(kFolderGroup);
    app.add_flag("--allow-missing", options.allowMissing,
                 "files only in BASELINE_DIR do not make the exit status 1")
        ->group(kFolderGroup);
    app.add_option("--shard", options.shard,
                   "compare only every N-th pair, starting with the I-th, in the byte order\n"
                   "of the relative paths (I from 1 to N)")
        ->type_name("I/N")
        ->group(kFolderGroup);
    app.add_option("--diff-format", options.diffFormat,
                   "the difference files: jpeg (quality 95, the default) or png (lossless)")
        ->check(CLI::IsMember({"jpeg", "png"}))
        ->group(kFolderGroup);
    app.add_option("--merge-reports", options.mergeReports,
                   "merge these report folders (of shards) into the one --output names")
        ->type_name("REPORT_DIR...")
        ->expected(1, -1)
        ->group(kFolderGroup);
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(nativePath(path), error);
}

// A folder beside a path that is none, where the two are no pair of image files by their
// names either: the refusal names the path that is no folder; empty otherwise (a folder named
// like an image file fails to load, as on the window). usage: that path is a file of another
// kind, rather than missing (a link that leads nowhere counts as missing, as a missing image
// file is trouble, not a usage error).
std::string refuseHalfFolders(const std::vector<std::string>& files, bool& usage) {
    if (files.size() != 2 || isFolder(files[0]) == isFolder(files[1]) || !refuseByName(files)) {
        return {};
    }
    const std::string& folder = isFolder(files[0]) ? files[0] : files[1];
    const std::string& other = isFolder(files[0]) ? files[1] : files[0];
    std::error_code error;
    usage = std::filesystem::exists(nativePath(other), error);
    if (!usage) {
        return other + ": no such folder";
    }
    return folder + " is a folder and " + other + " is not: compare two folders or two image files";
}

// The options a merge takes; every other one given with --merge-reports would be ignored.
bool takenByMerge(const CLI::Option& option) {
    for (const char* name : {"--merge-reports", "--output", "--allow-new", "--allow-missing"}) {
        if (option.check_name(name)) {
            return true;
        }
    }
    return false;
}

void printJson(std::ostream& out, const nlohmann::ordered_json& json) {
    out << jsonText(json) << '\n';
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal) {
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
        "0 compared, 1 compared but a gate failed, 2 trouble.\n\n"
        "With two folders, compares every image file in BASELINE_DIR (recursively) with the\n"
        "file of the same relative path in CURRENT_DIR, on several threads, and writes the\n"
        "differences, REPORT_DIR/report.json and REPORT_DIR/index.html. Exit status: 0 every\n"
        "pair passed, 1 a pair failed or a file is missing or new, 2 trouble.",
        fileName(program)};
    // Paths may start with "/" (under Wine, too): "/x" is a path, never the option "x".
    app.allow_windows_style_options(false);
    std::vector<std::string> files;
    CompareOptions options;
    options.method = std::string(methodName(defaultMethod));
    app.add_option("files", files,
                   "FIRST SECOND: the two images to compare, or BASELINE_DIR CURRENT_DIR")
        ->expected(0, -1);
    app.get_formatter()->column_width(30);
    app.set_version_flag("--version", fileName(program) + " " + kVersion,
                         "print the name and version and exit");
    addCompareOptions(app, options);
    FolderOptions folderOptions;
    addFolderOptions(app, folderOptions);

    // Every line on err begins with the program's name, so that a script's log says who spoke.
    auto trouble = [&](const std::string& text) {
        err << name << ": " << terminalText(text) << '\n';
        return kExitTrouble;
    };
    auto usageError = [&](const std::string& text) {
        trouble(text);
        err << "Run with --help for more information.\n";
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
            return trouble("cannot write to standard output");
        }
        return kExitSimilar;
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    // An empty path would mean the option was not given: the default file, or no mask.
    for (const auto& [option, path] :
         {std::pair{"--output", &options.output}, std::pair{"--mask", &options.mask}}) {
        if (app.count(option) > 0 && path->empty()) {
            return usageError(std::string(option) + ": the path is empty");
        }
    }
    if (!folderOptions.mergeReports.empty()) {
        for (const CLI::Option* given : app.parse_order()) {
            if (!given->get_positional() && !takenByMerge(*given)) {
                return usageError(given->get_name() + " has no effect on --merge-reports");
            }
        }
        if (!files.empty()) {
            return usageError("--merge-reports takes report folders, not " + files[0]);
        }
        if (options.output.empty()) {
            return usageError("--merge-reports needs --output REPORT_DIR");
        }
        return mergeFolderReports(folderOptions.mergeReports, options.output,
                                  folderOptions.allowNew, folderOptions.allowMissing, name, out,
                                  err);
    }
    bool usage = false;
    if (const std::string refusal = refuseHalfFolders(files, usage); !refusal.empty()) {
        if (usage) {
            return usageError(refusal);
        }
        return trouble(refusal);
    }
    const bool folders = files.size() == 2 && isFolder(files[0]) && isFolder(files[1]);
    if (folders) {
        for (const char* single : {"--json", "--report"}) {
            if (app.count(single) > 0) {
                return usageError(std::string(single) +
                                  " is for one pair; folders give report.json, and --jsonl");
            }
        }
        if (options.output.empty()) {
            return usageError("comparing folders needs --output REPORT_DIR");
        }
        if (std::filesystem::exists(nativePath(options.output)) && !isFolder(options.output)) {
            return usageError("--output: " + options.output + " is not a folder");
        }
        // Every pair's figures go into the report.
        options.json = true;
    } else {
        for (const char* only : kFolderOnly) {
            if (app.count(only) > 0) {
                return usageError(std::string(only) +
                                  " applies when comparing folders: BASELINE_DIR CURRENT_DIR");
            }
        }
    }
    const CheckedOptions checked = checkCompareOptions(options);
    if (!checked.plan) {
        return usageError(checked.error);
    }
    ComparePlan plan = *checked.plan;
    if (folders) {
        // A folder of screenshots passes where nothing changed, unless the gates say otherwise.
        if (!plan.gates.anyGiven()) {
            plan.gates.limits[gateIndex("changedPixels")] = std::uint64_t{0};
        }
        FolderRun run;
        run.baseline = files[0];
        run.current = files[1];
        run.report = options.output;
        if (app.count("--jobs") > 0) {
            std::uint64_t jobs = 0;
            if (std::string refusal =
                    checkWholeNumber("--jobs", folderOptions.jobs, 1, kMaxJobs, jobs);
                !refusal.empty()) {
                return usageError(refusal);
            }
            run.jobs = static_cast<unsigned>(jobs);
        }
        run.quiet = folderOptions.quiet;
        run.jsonl = folderOptions.jsonl;
        run.errIsTerminal = errIsTerminal;
        run.allowNew = folderOptions.allowNew;
        run.allowMissing = folderOptions.allowMissing;
        if (app.count("--shard") > 0) {
            run.shard = parseShard(folderOptions.shard);
            if (!run.shard) {
                return usageError("--shard: " + valueAsGiven(folderOptions.shard) +
                                  " is not I/N with whole numbers, 1 <= I <= N");
            }
        }
        run.format =
            folderOptions.diffFormat == "png" ? DifferenceFormat::png : DifferenceFormat::jpeg;
        return runFolders(run, plan, name, out, err);
    }

    DifferenceFormat format = DifferenceFormat::jpeg;
    if (!options.output.empty()) {
        const auto chosen = formatFor(options.output);
        if (!chosen) {
            return trouble("--output must end in .jpg, .jpeg or .png: " + options.output);
        }
        format = *chosen;
    }
    if (const auto refusal = refuseByName(files)) {
        return trouble(*refusal);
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
        return trouble(e.what());
    }

    const PairOutcome outcome = comparePair(files[0], files[1], outputPath, format, plan);
    switch (outcome.status) {
        case PairStatus::usageError:
            return usageError(outcome.error);
        case PairStatus::trouble:
            return trouble(outcome.error);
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
        return trouble("cannot write the result to standard output");
    }
    return outcome.exitStatus();
}

}  // namespace duoglance
