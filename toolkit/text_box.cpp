#include "toolkit/text_box.hpp"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

namespace duoglance::toolkit {

TextBox::TextBox(QWidget* parent, Style style) : QTextEdit(parent) {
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
    document()->setDocumentMargin(0);
    setVisible(!style.has(0, styles::hidden));
}

void TextBox::setText(const std::string& text) {
    setPlainText(QString::fromStdString(text));
    applyMargins();
}

std::string TextBox::text() const {
    return toPlainText().toStdString();
}

void TextBox::setMargins(int left, int right) {
    leftMargin_ = left;
    rightMargin_ = right;
    applyMargins();
}

void TextBox::setBoxFont(const QFont& font) {
    setFont(font);
    document()->setDefaultFont(font);
    setTextColor(Qt::black);
}

void TextBox::applyMargins() {
    QTextFrameFormat format = document()->rootFrame()->frameFormat();
    format.setLeftMargin(leftMargin_);
    format.setRightMargin(rightMargin_);
    document()->rootFrame()->setFrameFormat(format);
}

}  // namespace duoglance::toolkit
