// The dialog that picks files to open: the platform's own, modal over its owner.
//
// Tests replace what the dialog does with a chooser of their own, as they replace the error box.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace duoglance::toolkit {

class Control;

struct FileFilter {
    std::string name;      // "Images"
    std::string patterns;  // "*.png *.jpg", blank-separated
};

using FileChooser = std::function<std::vector<std::string>(
    Control* owner, const std::string& caption, const FileFilter& filter)>;

// The existing files the user picked, as UTF-8 paths in the dialog's order; empty when the
// dialog was cancelled.
std::vector<std::string> chooseFiles(Control* owner, const std::string& caption,
                                     const FileFilter& filter);

// Installs chooser for every later dialog; an empty one restores the platform's dialog.
void setFileChooser(FileChooser chooser);

}  // namespace duoglance::toolkit
