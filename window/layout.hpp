// The window layout: the help-text box and the picture control fill the upper part of the panel,
// the visit label and the two links sit side by side in a row along its bottom edge.
#pragma once

namespace duoglance {

class MainWindow;

// Lays the controls out for the panel's current size. Runs on every size event of the panel.
void layoutPanel(MainWindow& window);

}  // namespace duoglance
