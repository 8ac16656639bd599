/*
 * Sends a request for files either to an installed chooser or to the platform's dialog. Both
 * functions share one chooser, and whether it is empty decides the route at each call.
 */
#include "toolkit/file_dialog.hpp"

#include "toolkit/control.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

namespace {

// A local static is constructed on first use, so the chooser can be installed even during another
// file's static initialisation.
FileChooser& installed() {
    static FileChooser chooser;
    return chooser;
}

}  // namespace

std::vector<std::string> chooseFiles(Control* owner, const std::string& caption,
                                     const FileFilter& filter) {
    if (installed()) {
        return installed()(owner, caption, filter);
    }
    return platform::operations().chooseFiles(owner != nullptr ? owner->native() : nullptr, caption,
                                              filter.name, filter.patterns);
}

void setFileChooser(FileChooser chooser) {
    installed() = std::move(chooser);
}

}  // namespace duoglance::toolkit
