// A status bar with one part of text along the frame's bottom edge.
#pragma once

#include <QStatusBar>

#include <string>

class QLabel;

namespace duoglance::toolkit {

class Frame;

class StatusBar : public QStatusBar {
public:
    explicit StatusBar(Frame* frame);

    // Replaces the text of the first (only) part.
    void setText(const std::string& text);
    std::string text() const;

private:
    QLabel* part_;
};

}  // namespace duoglance::toolkit
