/*
 * Carries plain text, font and margins between the neutral control and a Qt text edit. The margins
 * are kept in two fields because replacing the text resets the root frame that shows them;
 * setControlText and setMargins both end in applyMargins, so they can be called in either order.
 */
#include "toolkit/qt/text_box_widget.hpp"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

namespace duoglance::toolkit::qt {

TextBoxWidget::TextBoxWidget(platform::ControlEvents& owner, QWidget* parent, Style style)
    : QTextEdit(parent), platform::Control(owner) {
    setReadOnly(style.has(styles::readOnly));
    setAcceptRichText(style.has(0, styles::richEdit));
    setLineWrapMode(style.has(styles::multiline) ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (style.has(0, styles::staticEdge)) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
    // Qt's own document margin would otherwise add to those that applyMargins sets.
    document()->setDocumentMargin(0);
    setVisible(!style.has(0, styles::hidden));
}

void TextBoxWidget::setControlText(const std::string& text) {
    setPlainText(QString::fromStdString(text));
    // New content comes with a new root frame format: the margins go on it again.
    applyMargins();
}

std::string TextBoxWidget::controlText() {
    return toPlainText().toStdString();
}

void TextBoxWidget::applyFont(const QFont& font) {
    setFont(font);
    document()->setDefaultFont(font);
    setTextColor(Qt::black);
}

void TextBoxWidget::setMargins(int left, int right) {
    leftMargin_ = left;
    rightMargin_ = right;
    applyMargins();
}

// Edits a copy of the frame's present format and sets it back, so that only the left and right
// margins change.
void TextBoxWidget::applyMargins() {
    QTextFrameFormat format = document()->rootFrame()->frameFormat();
    format.setLeftMargin(leftMargin_);
    format.setRightMargin(rightMargin_);
    document()->rootFrame()->setFrameFormat(format);
}

}  // namespace duoglance::toolkit::qt
