/*
 * Gives code that knows Qt direct access to the widgets and images behind the neutral objects. The
 * widget overloads go through the control's native object and narrow the result to the Qt class of
 * that kind; the bitmap ones return a reference to the stored picture. Nothing is copied, so a
 * reference is good only while its object lives.
 */
#include "toolkit/qt/native.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>
#include <QTextEdit>

#include "toolkit/bitmap.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/hyperlink.hpp"
#include "toolkit/qt/control.hpp"
#include "toolkit/qt/resources.hpp"
#include "toolkit/static_text.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"

namespace duoglance::toolkit::qt {

QWidget& widget(Control& control) {
    return control.native()->widget();
}

QMainWindow& widget(Frame& frame) {
    // A reference cast throws std::bad_cast if the widget is of another class, rather than
    // yielding null.
    return dynamic_cast<QMainWindow&>(frame.native()->widget());
}

QTextEdit& widget(TextBox& box) {
    return dynamic_cast<QTextEdit&>(box.native()->widget());
}

QLabel& widget(StaticText& text) {
    return dynamic_cast<QLabel&>(text.native()->widget());
}

QLabel& widget(Hyperlink& link) {
    return dynamic_cast<QLabel&>(link.native()->widget());
}

QStatusBar& widget(StatusBar& bar) {
    return dynamic_cast<QStatusBar&>(bar.native()->widget());
}

const QPixmap& pixmap(const Bitmap& bitmap) {
    // Static, so that the reference returned for a bitmap without a native part stays valid after
    // the call.
    static const QPixmap none;
    return bitmap.native() != nullptr ? bitmap.native()->pixmap : none;
}

const QImage& image(const Bitmap& bitmap) {
    static const QImage none;
    return bitmap.native() != nullptr ? bitmap.native()->image : none;
}

}  // namespace duoglance::toolkit::qt
