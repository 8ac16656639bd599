// For tests and benchmarks only: the Qt widgets behind the toolkit's controls, so that they can
// be driven with Qt's own events and inspected as Qt draws them. The program never includes
// this header; nothing here changes a control.
#pragma once

class QLabel;
class QMainWindow;
class QImage;
class QPixmap;
class QStatusBar;
class QTextEdit;
class QWidget;

namespace duoglance::toolkit {

class Bitmap;
class Control;
class Frame;
class Hyperlink;
class StaticText;
class StatusBar;
class TextBox;

namespace qt {

QWidget& widget(Control& control);
QMainWindow& widget(Frame& frame);
QTextEdit& widget(TextBox& box);
QLabel& widget(StaticText& text);
QLabel& widget(Hyperlink& link);
QStatusBar& widget(StatusBar& bar);

// The pixmap a bitmap holds; a null pixmap for a null bitmap.
const QPixmap& pixmap(const Bitmap& bitmap);
// The image a bitmap of the program's pixels holds; a null image for any other.
const QImage& image(const Bitmap& bitmap);

}  // namespace qt
}  // namespace duoglance::toolkit
