// Fonts by point size, weight (100 to 900; 400 normal, 700 bold) and underline, in the default
// face of the desktop. Each call makes a font of its own.
#pragma once

#include <QFont>

namespace duoglance::toolkit {

// Throws wFontError ("wFont creation failed") for a size or weight no font can have.
QFont makeFont(double pointSize, int weight, bool underline);

}  // namespace duoglance::toolkit
