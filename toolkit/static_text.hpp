// A line of static text; its style word decides the alignment.
#pragma once

#include <QLabel>

#include <string>

#include "toolkit/style.hpp"

namespace duoglance::toolkit {

// Qt alignment for the static-text bits of a style word: right-aligned or left, vertically
// centred or at the top.
Qt::Alignment alignmentOf(Style style);

class StaticText : public QLabel {
public:
    StaticText(QWidget* parent, const std::string& text, Style style);

    std::string text() const { return QLabel::text().toStdString(); }
};

}  // namespace duoglance::toolkit
