#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

#include "cli/accept_report.hpp"
#include "cli/compare_options.hpp"
#include "cli/compare_pair.hpp"
#include "cli/folder_run.hpp"
#include "cli/folder_status.hpp"
#include "cli/option_suggestion.hpp"
#include "cli/result_output.hpp"
#include "cli/terminal_text.hpp"
#include "cli/trouble.hpp"
#include "duoglance_version.hpp"
#include "engine/resize.hpp"
#include "front/comparison_settings.hpp"
#include "front/input_formats.hpp"
#include "front/name_checks.hpp"
#include "front/path_split.hpp"
#include "front/run_texts.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"

namespace duoglance {

namespace {

constexpr const char* kFolderGroup = "Folders (BASELINE_DIR CURRENT_DIR --output REPORT_DIR)";

// The options of folder mode and of merging, as given.
struct FolderOptions {
    std::string jobs;  // a whole number from 1 to kMaxJobs; empty for the default
    bool quiet = false;
    bool jsonl = false;
    Allowances allowed;
    std::string shard;
    std::string diffFormat = "jpeg";
    std::string reportPassed = "list";
    std::vector<std::string> mergeReports;
};

// More threads than this gain nothing on any machine the program runs on, and each one holds a
// pair's images.
constexpr std::uint64_t kMaxJobs = 1024;

// The names of the options that only folder mode and merging take.
constexpr const char* kFolderOnly[] = {"--jobs",          "--jsonl", "--allow-new",
                                       "--allow-missing", "--shard", "--diff-format",
                                       "--report-passed"};

void addFolderOptions(CLI::App& app, FolderOptions& options) {
    app.add_option("--jobs,-j", options.jobs,
                   "compare this many pairs at once (default: the cores this process may\n"
                   "use; fewer while big images would not fit the memory)")
        ->type_name("INT")
        ->group(kFolderGroup);
    app.add_flag("--jsonl", options.jsonl,
                 "print each pair's JSON object on one line of standard output as it ends")
        ->group(kFolderGroup);
    app.add_flag("--quiet,-q", options.quiet,
                 "show no progress while the pairs are compared; with one pair, no\n"
                 "note of what was resampled")
        ->group(kFolderGroup);
    app.add_flag(std::string(factsOf(Verdict::added).waiverOption), options.allowed.added,
                 "files only in CURRENT_DIR do not make the exit status 1")
        ->group(kFolderGroup);
    app.add_flag(std::string(factsOf(Verdict::missing).waiverOption), options.allowed.missing,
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
    app.add_option("--report-passed", options.reportPassed,
                   "passed pairs on the page: list (name and figures, the default), copy\n"
                   "(their inputs copied into REPORT_DIR too) or none (left out)")
        ->check(CLI::IsMember(
            std::vector<std::string>(std::begin(kReportPassedWords), std::end(kReportPassedWords))))
        ->group(kFolderGroup);
    app.add_option("--merge-reports", options.mergeReports,
                   "merge these report folders (of shards) into the one --output names")
        ->type_name("REPORT_DIR")
        ->expected(1, -1)
        ->group(kFolderGroup);
}

constexpr const char* kAcceptGroup = "Accepting (--accept REPORT_DIR)";

// The options that only --accept takes.
constexpr const char* kAcceptOnly[] = {"--accept-missing", "--only", "--dry-run", "--force"};

void addAcceptOptions(CLI::App& app, AcceptRequest& request) {
    app.add_option("--accept", request.report,
                   "make what the report in REPORT_DIR found the baseline: each failed\n"
                   "and new pair's current file replaces or joins the baseline file")
        ->type_name("REPORT_DIR")
        ->group(kAcceptGroup);
    app.add_flag("--accept-missing", request.acceptMissing,
                 "with --accept, also remove the baseline files of missing pairs")
        ->group(kAcceptGroup);
    app.add_option("--only", request.only,
                   "with --accept, only the pairs whose relative path matches (* ? [...]\n"
                   "within a folder, ** across folders); repeatable")
        ->type_name("PATTERN")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all()
        ->group(kAcceptGroup);
    app.add_flag("--dry-run", request.dryRun,
                 "with --accept, list what would change and change nothing")
        ->group(kAcceptGroup);
    app.add_flag("--force", request.force, "with --accept, take the report of an interrupted run")
        ->group(kAcceptGroup);
}

// The error_code overload does not throw: a missing path or one that cannot be examined simply
// counts as no folder.
bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(nativePath(path), error);
}

// A folder beside a path that is none, where the two are no pair of image files by their
// names either, is refused naming the path that is no folder (a folder named like an image file
// fails to load, as on the window): a UsageError when that path is a file of another kind,
// Trouble when it is missing (a link that leads nowhere counts as missing, as a missing image
// file is trouble, not a usage error).
void refuseHalfFolders(const std::vector<std::string>& files) {
    if (files.size() != 2 || isFolder(files[0]) == isFolder(files[1]) || !refuseByName(files)) {
        return;
    }
    const std::string& folder = isFolder(files[0]) ? files[0] : files[1];
    const std::string& other = isFolder(files[0]) ? files[1] : files[0];
    std::error_code error;
    if (!std::filesystem::exists(nativePath(other), error)) {
        throw Trouble(other + ": no such folder");
    }
    throw UsageError(folder + " is a folder and " + other +
                     " is not: compare two folders or two image files");
}

// The options a merge takes; every other one given with --merge-reports would be ignored.
bool takenByMerge(const CLI::Option& option) {
    for (const char* name : {"--merge-reports", "--output", "--allow-new", "--allow-missing",
                             "--exit-zero", "--report-passed"}) {
        if (option.check_name(name)) {
            return true;
        }
    }
    return false;
}

void printJson(std::ostream& out, const nlohmann::ordered_json& json) {
    out << jsonText(json) << '\n';
}

// The arguments as given, and the parser that took them, which still knows which were.
struct Arguments {
    CLI::App app;
    std::vector<std::string> files;
    CompareOptions options;
    FolderOptions folder;
    AcceptRequest accept;

    explicit Arguments(const std::string& program);
    bool given(const std::string& option) const { return app.count(option) > 0; }
};

Arguments::Arguments(const std::string& program)
    : app("Compares two image files of one type\n(" + extensionList(", ") +
              ") and writes their\n"
              "difference as diff-FIRSTNAME.SECONDNAME.jpg beside FIRST (the names without their\n"
              "extensions; JPEG, quality 95). Prints the similarity in percent, alpha counted.\n"
              "When the sizes differ, SECOND is resampled to FIRST's size first. Exit status:\n"
              "0 compared and every gate kept, 1 compared but a gate failed, 2 trouble; with no\n"
              "gate given, 1 when a pixel changed beyond the threshold.\n\n"
              "With two folders, compares every image file in BASELINE_DIR (recursively) with the\n"
              "file of the same relative path in CURRENT_DIR, on several threads, and writes the\n"
              "differences, REPORT_DIR/report.json and REPORT_DIR/index.html. Exit status: 0 "
              "every\n"
              "pair passed, 1 a pair failed or a file is missing or new, 2 trouble.",
          fileName(program)) {
    // Paths may start with "/" (under Wine, too): "/x" is a path, never the option "x".
    app.allow_windows_style_options(false);
    options.method = std::string(methodName(selectResizeMethod(selectionTextOf(program))));
    app.add_option("files", files,
                   "FIRST SECOND: the two images to compare, or BASELINE_DIR CURRENT_DIR")
        ->expected(0, -1);
    // Two blanks at least between the longest name that fits and its text, where help2man looks
    // for the text of an option in the manual page.
    app.get_formatter()->column_width(31);
    app.set_version_flag("--version", fileName(program) + " " + kVersion,
                         "print the name and version and exit");
    addCompareOptions(app, options);
    addFolderOptions(app, folder);
    addAcceptOptions(app, accept);
}

// "; did you mean --threshold?" after the parser's text when an argument it did not expect is a
// slip of an option's name ("--treshold"); with several such arguments, which is meant for which.
std::string suggestionsFor(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    const std::vector<std::string> unexpected = app.remaining();
    std::vector<std::pair<std::string, std::string>> meant;
    for (const std::string& given : unexpected) {
        if (const auto nearest = nearestOption(names, given)) {
            meant.emplace_back(given, *nearest);
        }
    }
    if (meant.empty()) {
        return {};
    }
    if (unexpected.size() == 1) {
        return "; did you mean " + meant[0].second + "?";
    }
    std::string text = "; did you mean ";
    for (std::size_t k = 0; k < meant.size(); ++k) {
        text.append(k == 0 ? "" : ", ").append(meant[k].second).append(" for ");
        text.append(meant[k].first);
    }
    return text + "?";
}

// False when the arguments asked for the help or the version, which are then on out. Throws
// UsageError for arguments the parser refuses.
bool parseArguments(Arguments& arguments, const std::vector<std::string>& args, std::ostream& out) {
    std::vector<std::string> rest(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
    try {
        arguments.app.parse(rest);
    } catch (const CLI::CallForHelp&) {
        out << arguments.app.help();
        return false;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        if (!out.flush()) {
            throw Trouble("cannot write to standard output");
        }
        return false;
    } catch (const CLI::ExtrasError& e) {
        throw UsageError(e.what() + suggestionsFor(arguments.app));
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    // An empty path would mean the option was not given: the default file, or no mask.
    for (const auto& [option, path] : {std::pair{"--output", &arguments.options.output},
                                       std::pair{"--mask", &arguments.options.mask}}) {
        if (arguments.given(option)) {
            refuseEmptyPath(option, *path);
        }
    }
    return true;
}

int runMerge(const Arguments& arguments, std::ostream& out) {
    for (const CLI::Option* given : arguments.app.parse_order()) {
        if (!given->get_positional() && !takenByMerge(*given)) {
            throw UsageError(given->get_name() + " has no effect on --merge-reports");
        }
    }
    if (!arguments.files.empty()) {
        throw UsageError("--merge-reports takes report folders, not " + arguments.files[0]);
    }
    if (arguments.options.output.empty()) {
        throw UsageError("--merge-reports needs --output REPORT_DIR");
    }
    return mergeFolderReports(arguments.folder.mergeReports, arguments.options.output,
                              arguments.folder.allowed, out,
                              *reportPassedNamed(arguments.folder.reportPassed));
}

// --accept with the options it takes alone.
int runAccept(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    for (const CLI::Option* given : arguments.app.parse_order()) {
        const bool taken =
            given->check_name("--accept") ||
            std::any_of(std::begin(kAcceptOnly), std::end(kAcceptOnly),
                        [given](const char* name) { return given->check_name(name); });
        if (!given->get_positional() && !taken) {
            throw UsageError(given->get_name() + " has no effect on --accept");
        }
    }
    if (!arguments.files.empty()) {
        throw UsageError("--accept takes one report folder, not " + arguments.files[0]);
    }
    if (arguments.accept.report.empty()) {
        throw UsageError("--accept: the path is empty");
    }
    return acceptReport(arguments.accept, terminalText(arguments.app.get_name()), out, err);
}

// The options that do not fit folder mode, or the single pair's, refused.
void checkModeOptions(const Arguments& arguments, bool folders) {
    if (!folders) {
        for (const char* only : kFolderOnly) {
            if (arguments.given(only)) {
                throw UsageError(std::string(only) +
                                 " applies when comparing folders: BASELINE_DIR CURRENT_DIR");
            }
        }
        return;
    }
    for (const char* single : {"--json", "--report"}) {
        if (arguments.given(single)) {
            throw UsageError(std::string(single) +
                             " is for one pair; folders give report.json, and --jsonl");
        }
    }
    const std::string& output = arguments.options.output;
    if (output.empty()) {
        throw UsageError("comparing folders needs --output REPORT_DIR");
    }
    if (std::filesystem::exists(nativePath(output)) && !isFolder(output)) {
        throw UsageError("--output: " + output + " is not a folder");
    }
}

FolderRun folderRunFor(const Arguments& arguments, bool errIsTerminal) {
    const FolderOptions& given = arguments.folder;
    FolderRun run;
    run.baseline = arguments.files[0];
    run.current = arguments.files[1];
    run.report = arguments.options.output;
    if (arguments.given("--jobs")) {
        run.jobs = static_cast<unsigned>(checkWholeNumber("--jobs", given.jobs, 1, kMaxJobs));
    }
    run.quiet = given.quiet;
    run.jsonl = given.jsonl;
    run.errIsTerminal = errIsTerminal;
    run.allowed = given.allowed;
    if (arguments.given("--shard")) {
        run.shard = parseShard(given.shard);
        if (!run.shard) {
            throw UsageError("--shard: " + valueAsGiven(given.shard) +
                             " is not I/N with whole numbers, 1 <= I <= N");
        }
    }
    run.format = given.diffFormat == "png" ? DifferenceFormat::png : DifferenceFormat::jpeg;
    run.passed = *reportPassedNamed(given.reportPassed);
    return run;
}

// The difference file's path and format for the pair, refused (Trouble) before anything is
// decoded when it is of no format we write, or would replace an input.
std::pair<std::string, DifferenceFormat> outputFor(const Arguments& arguments) {
    const std::string& given = arguments.options.output;
    const std::vector<std::string>& files = arguments.files;
    DifferenceFormat format = DifferenceFormat::jpeg;
    if (!given.empty()) {
        const auto chosen = differenceFormatFor(given);
        if (!chosen) {
            throw Trouble("--output must end in .jpg, .jpeg or .png: " + given);
        }
        format = *chosen;
    }
    if (const auto refusal = pairRefusalByName(files)) {
        throw Trouble(*refusal);
    }
    const std::string path = given.empty() ? outputPathFor(files[0], files[1]) : given;
    // The mask is an input too.
    std::vector<std::string> inputs = files;
    if (!arguments.options.mask.empty()) {
        inputs.push_back(arguments.options.mask);
    }
    // Refused before decoding, with the writer's text alone; the writer checks again.
    try {
        refuseReplacingInput(path, inputs);
    } catch (const IOError& e) {
        throw Trouble(e.what());
    }
    return {path, format};
}

// The lines on err that say what the summary does not: what was resampled (unless --quiet) and
// which gates failed.
void printPairNotes(const Arguments& arguments, const PairOutcome& outcome, const ComparePlan& plan,
                    std::ostream& err) {
    const std::string name = terminalText(arguments.app.get_name());
    const std::string resampling = resamplingText(resampledJson(outcome, plan), "\u00d7");
    if (!resampling.empty() && !arguments.folder.quiet) {
        err << name << ": note: second image resampled " << resampling << '\n';
    }
    for (const std::string& line : failedGateLines(outcome, plan)) {
        err << name << ": " << line << '\n';
    }
}

int compareOnePair(const Arguments& arguments, const ComparePlan& plan, std::ostream& out,
                   std::ostream& err) {
    const auto [outputPath, format] = outputFor(arguments);
    const std::string& first = arguments.files[0];
    const std::string& second = arguments.files[1];
    const PairOutcome outcome = comparePair(first, second, outputPath, format, plan);
    if (arguments.options.json) {
        printJson(out, comparisonJson(first, second, outcome, plan));
    } else if (outcome.status == PairStatus::sizeRefused) {
        out << terminalText(sizeRefusalLine(first, second, outcome)) << '\n';
    } else {
        out << terminalText(summaryText(outcome.result->similarity, first, second)) << '\n';
        if (arguments.options.report) {
            out << reportLines(outcome, plan);
            for (const std::string& line : inputNoteLines(first, second, outcome, plan)) {
                out << terminalText(line) << '\n';
            }
        }
    }
    // A script that reads the result must not take a lost line for a comparison that passed.
    if (!out.flush()) {
        throw Trouble("cannot write the result to standard output");
    }
    printPairNotes(arguments, outcome, plan, err);
    return exitStatusOf(outcome.verdict());
}

int runParsed(Arguments& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    if (arguments.given("--accept")) {
        return runAccept(arguments, out, err);
    }
    for (const char* only : kAcceptOnly) {
        if (arguments.given(only)) {
            throw UsageError(std::string(only) + " applies with --accept REPORT_DIR");
        }
    }
    if (!arguments.folder.mergeReports.empty()) {
        return runMerge(arguments, out);
    }
    refuseHalfFolders(arguments.files);
    const std::vector<std::string>& files = arguments.files;
    const bool folders = files.size() == 2 && isFolder(files[0]) && isFolder(files[1]);
    checkModeOptions(arguments, folders);
    if (folders) {
        // Every pair's figures go into the report.
        arguments.options.json = true;
    }
    const ComparePlan plan = checkCompareOptions(arguments.options);
    if (!folders) {
        return compareOnePair(arguments, plan, out, err);
    }
    return runFolders(folderRunFor(arguments, errIsTerminal), plan, out, err);
}

int runArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 bool errIsTerminal) {
    Arguments arguments(args.empty() ? std::string("duoglance-cli") : args[0]);
    if (!parseArguments(arguments, args, out)) {
        return kExitSimilar;
    }
    const int status = runParsed(arguments, out, err, errIsTerminal);
    // What failed is still on the outputs; only trouble makes the exit status other than 0.
    return arguments.options.exitZero && status == kExitBelowMinimum ? kExitSimilar : status;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal) {
    // Everything written to a terminal from outside (names, the decoder's texts) goes through
    // terminalText; the JSON's encoder escapes control characters itself.
    const std::string name =
        terminalText(fileName(args.empty() ? std::string("duoglance-cli") : args[0]));
    // Every line on err begins with the program's name, so that a script's log says who spoke.
    try {
        return runArguments(args, out, err, errIsTerminal);
    } catch (const UsageError& e) {
        err << name << ": " << terminalText(e.what()) << '\n';
        err << "Run with --help for more information.\n";
    } catch (const Trouble& e) {
        err << name << ": " << terminalText(e.what()) << '\n';
    }
    return kExitTrouble;
}

}  // namespace duoglance
