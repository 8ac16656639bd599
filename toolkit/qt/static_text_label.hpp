// The static text as a Qt label of plain text, aligned as its style word says.
#pragma once

#include <QLabel>

#include <string>

#include "toolkit/qt/control.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit::qt {

// Qt alignment for the static-text bits of a style word: right-aligned or left, vertically
// centred or at the top. Links are aligned the same way.
Qt::Alignment alignmentOf(Style style);

class StaticTextLabel final : public QLabel, public platform::Control {
public:
    StaticTextLabel(platform::ControlEvents& owner, QWidget* parent, const std::string& text,
                    Style style);

    QWidget& widget() override { return *this; }
    void setControlText(const std::string& text) override;
    std::string controlText() override;
};

}  // namespace duoglance::toolkit::qt
