// The text box as a Qt text edit: plain or rich text as the style says, no scroll bars, black on
// white, the margins kept on the document's root frame.
#pragma once

#include <QTextEdit>

#include <string>

#include "toolkit/qt/control.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit::qt {

class TextBoxWidget final : public QTextEdit, public platform::Control {
public:
    TextBoxWidget(platform::ControlEvents& owner, QWidget* parent, Style style);

    QWidget& widget() override { return *this; }
    void setControlText(const std::string& text) override;
    std::string controlText() override;
    // Also the default format of the text: that font, in black.
    void applyFont(const QFont& font) override;

    void setMargins(int left, int right);

private:
    void applyMargins();

    int leftMargin_ = 0;
    int rightMargin_ = 0;
};

}  // namespace duoglance::toolkit::qt
