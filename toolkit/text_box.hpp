// A read-only, multi-line text box on a white background, without scroll bars.
#pragma once

#include <QTextEdit>

#include <string>

#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class TextBox : public QTextEdit {
public:
    TextBox(QWidget* parent, Style style);

    // The whole content becomes text, drawn in the box's font.
    void setText(const std::string& text);
    std::string text() const;

    // Blank pixels between the box's edges and the text on the left and the right.
    void setMargins(int left, int right);
    int leftMargin() const { return leftMargin_; }
    int rightMargin() const { return rightMargin_; }

    // Also the default format of the text: that font, in black.
    void setBoxFont(const QFont& font);

private:
    void applyMargins();

    int leftMargin_ = 0;
    int rightMargin_ = 0;
};

}  // namespace duoglance::toolkit
