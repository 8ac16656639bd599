/*
 * Turns the program's argument list into either an immediate answer or a comparison.
 * answerInformationOptions looks for the first help or version option and returns an exit code, or
 * nullopt when start-up is to carry on; openArguments sorts what is left into files and hands them
 * over in one call. The two share no state, and both stop seeing options at the first "--".
 */
#include "window/arguments.hpp"

#include "duoglance_version.hpp"
#include "front/comparison_request.hpp"
#include "front/status.hpp"

namespace duoglance {

namespace {

// help2man turns this into the manual page: "Usage:" the synopsis, the paragraph the
// description, "Options:" the option list. Lines stay within 80 columns.
constexpr const char* kHelpBody =
    " [OPTION]... [FIRST SECOND]\n"
    "Compares two images. Drag and drop two image files of one type (.png, .jpg, .jpeg,\n"
    ".bmp, .tga, .webp, .gif, .tif, .tiff, .avif) from a file manager onto the window,\n"
    "name them on the command line or pick them with Ctrl+O: it writes their difference\n"
    "as diff-FIRSTNAME.SECONDNAME.jpg beside the first file (JPEG, quality 95), shows\n"
    "the difference picture and puts the similarity in percent into the status bar.\n"
    "Then keys 1, 2 and 3 show the first image, the second and the difference, H its\n"
    "highlight, the wheel zooms.\n"
    "When the sizes differ, the second image is resampled to the first one's size with\n"
    "the method the program's name begins with (neighbour, trilinear or bicubic),\n"
    "bilinear otherwise.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the name and version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME and -display DISPLAY, are taken as well.\n";

}  // namespace

// The first of these options decides: with --version before --help only the version is printed.
// Other arguments, unknown options included, are passed over here and left to openArguments.
std::optional<int> answerInformationOptions(const std::string& programName,
                                            const std::vector<std::string>& args, std::ostream& out,
                                            std::ostream& err) {
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        const bool help = arg == "--help" || arg == "-h";
        if (!help && arg != "--version") {
            continue;
        }
        if (help) {
            out << "Usage: " << programName << kHelpBody;
        } else {
            out << programName << ' ' << kVersion << '\n';
        }
        // A script that reads the version must not take a lost line for an answer.
        if (!out.flush()) {
            err << programName << ": cannot write to standard output\n";
            return 1;
        }
        return 0;
    }
    return std::nullopt;
}

void openArguments(StatusLineDisplay& display, ComparisonRequest& request,
                   const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            // Only the first "--" is swallowed: "a.png -- -b.png" gives the files a.png and
            // -b.png, and a second "--" counts as a file.
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            // A lone "-" is too short for this test and counts as a file. The return leaves the
            // files collected so far unused and later arguments unread.
            showStatus(display, {kUnknownOption, arg});
            return;
        } else {
            files.push_back(arg);
        }
    }
    if (!args.empty()) {
        request.onDrop(files);
    }
}

}  // namespace duoglance
