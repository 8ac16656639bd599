// The hyperlink as a Qt label of plain text with the hand cursor. It reports the pointer
// entering and leaving and the left button's press and release; the neutral Hyperlink decides
// what they do. Qt holds the mouse for the pressed widget until the release, as the link needs.
#pragma once

#include <QLabel>

#include <string>

#include "toolkit/qt/control.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit::qt {

class HyperlinkLabel final : public QLabel, public platform::Control {
public:
    HyperlinkLabel(platform::ControlEvents& owner, QWidget* parent, const std::string& label,
                   Style style);

    QWidget& widget() override { return *this; }
    void setControlText(const std::string& label) override;
    std::string controlText() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace duoglance::toolkit::qt
