// The table of the Qt backend: each operation on one of our widgets, and the few services of the
// system (screen, links, the modal error box).
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

#include "toolkit/platform.hpp"
#include "toolkit/qt/application.hpp"
#include "toolkit/qt/control.hpp"
#include "toolkit/qt/drop_filter.hpp"
#include "toolkit/qt/frame_window.hpp"
#include "toolkit/qt/hyperlink_label.hpp"
#include "toolkit/qt/panel_widget.hpp"
#include "toolkit/qt/picture_widget.hpp"
#include "toolkit/qt/resources.hpp"
#include "toolkit/qt/static_text_label.hpp"
#include "toolkit/qt/status_bar_widget.hpp"
#include "toolkit/qt/text_box_widget.hpp"
#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit::qt {

namespace {

using platform::Control;
using platform::ControlKind;

// The neutral part has checked that a panel's or status bar's parent is a frame and that every
// other child has a parent.
FrameWindow& frameOf(Control* parent) {
    // A parent of another kind makes the reference cast throw std::bad_cast; a null parent is not
    // caught here.
    return dynamic_cast<FrameWindow&>(*parent);
}

QWidget* widgetOf(Control* parent) {
    return &parent->widget();
}

// Returns a bare pointer that destroyControl later deletes. Except for a frame, each widget is
// built with its parent's widget, and a Qt parent deletes the children it still has, so a child
// must be destroyed before its parent. The text is used only for frames, static texts and
// hyperlinks, and the style only for text boxes, static texts, hyperlinks and pictures.
Control* createControl(ControlKind kind, platform::ControlEvents& events, Control* parent,
                       const std::string& text, Style style) {
    switch (kind) {
        case ControlKind::frame:
            return new FrameWindow(events, text);
        case ControlKind::panel: {
            FrameWindow& frame = frameOf(parent);
            auto* panel = new PanelWidget(events, &frame);
            // Being a Qt child of the frame is not enough: the frame is also told which widget is
            // its panel, as it is for the status bar below.
            frame.setPanel(panel);
            return panel;
        }
        case ControlKind::statusBar: {
            FrameWindow& frame = frameOf(parent);
            auto* bar = new StatusBarWidget(events, &frame);
            frame.setStatusBarWidget(bar);
            return bar;
        }
        case ControlKind::textBox:
            return new TextBoxWidget(events, widgetOf(parent), style);
        case ControlKind::staticText:
            return new StaticTextLabel(events, widgetOf(parent), text, style);
        case ControlKind::hyperlink:
            return new HyperlinkLabel(events, widgetOf(parent), text, style);
        case ControlKind::picture:
            return new PictureWidget(events, widgetOf(parent), style);
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    throw wWindowError("wWindow creation failed: unknown kind of control");
}

void destroyControl(Control* control) noexcept {
    // Cleared first, since tearing down a widget can still deliver events, and these must not
    // reach an owner that may be going away itself.
    control->events = nullptr;
    delete control;
}

void setVisible(Control& control, bool visible) {
    control.widget().setVisible(visible);
}

// Qt answers for the whole chain of parents: a control set visible inside a window not yet shown
// still reads as false.
bool isVisible(Control& control) {
    return control.widget().isVisible();
}

// The position is relative to the parent widget, and for a top-level window the rectangle leaves
// out the title bar and borders.
Rect rectangle(Control& control) {
    const QRect now = control.widget().geometry();
    return {now.x(), now.y(), now.width(), now.height()};
}

// Qt keeps the size within the widget's minimum and maximum, so rectangle may read back something
// other than what was set.
void setRectangle(Control& control, const Rect& rectangle) {
    control.widget().setGeometry(rectangle.left, rectangle.top, rectangle.width, rectangle.height);
}

void setText(Control& control, const std::string& text) {
    control.setControlText(text);
}

std::string text(Control& control) {
    return control.controlText();
}

void setFont(Control& control, const platform::Font& font) {
    control.applyFont(font.font);
}

// Wraps a fresh copy of the font in force on the widget, so the pointer differs from the one given
// to setFont, and later font changes do not show in it.
std::shared_ptr<const platform::Font> fontOf(Control& control) {
    return std::make_shared<const platform::Font>(platform::Font{control.widget().font()});
}

// A single resize that keeps the top left corner; a text or font set afterwards needs another
// call.
void fitToText(Control& control) {
    QWidget& widget = control.widget();
    widget.resize(widget.sizeHint());
}

void setTextColour(Control& control, Colour colour) {
    QWidget& widget = control.widget();
    // Works on a copy so that the other colours stay as they are. WindowText is the role a label
    // draws its text in; a text edit uses another one, so this does not colour a text box's text.
    QPalette colours = widget.palette();
    colours.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    widget.setPalette(colours);
    widget.update();
}

// Here and in the other operations for one kind of control, the cast throws std::bad_cast when the
// control is of a different kind.
void setMargins(Control& textBox, int left, int right) {
    dynamic_cast<TextBoxWidget&>(textBox).setMargins(left, right);
}

// A null bitmap clears the picture, as paintEvent draws nothing for a null pixmap. Only the pixmap
// is handed over; a bitmap over the program's pixels holds an image instead and is shown through
// setView.
void setBitmap(Control& picture, const platform::Bitmap* bitmap) {
    dynamic_cast<PictureWidget&>(picture).setPixmap(bitmap != nullptr ? bitmap->pixmap : QPixmap());
}

// With a null bitmap both values are null, which PictureWidget takes as a request to place the
// pixmap from setBitmap.
void setView(Control& picture, const platform::Bitmap* bitmap, const Placement& placement) {
    dynamic_cast<PictureWidget&>(picture).setView(bitmap != nullptr ? bitmap->pixmap : QPixmap(),
                                                  bitmap != nullptr ? bitmap->image : QImage(),
                                                  placement);
}

void clearView(Control& picture) {
    dynamic_cast<PictureWidget&>(picture).clearView();
}

// Parts count from 1, and the status line itself goes through setText. Setting part 3 on a bar
// without further parts also makes parts 1 and 2, empty.
void setPartText(Control& statusBar, int part, const std::string& text) {
    dynamic_cast<StatusBarWidget&>(statusBar).setPartText(part, text);
}

// Unlike setPartText this makes no labels: a part that does not exist reads as empty text.
std::string partText(Control& statusBar, int part) {
    return dynamic_cast<StatusBarWidget&>(statusBar).partText(part);
}

// Qt takes a tool tip that looks like markup for rich text: the text goes escaped, its lines
// kept whole, and the plain text is kept beside it for toolTip.
constexpr const char* kPlainToolTip = "duoglancePlainToolTip";

void setToolTip(Control& control, const std::string& text) {
    const QString plain = QString::fromStdString(text);
    control.widget().setProperty(kPlainToolTip, plain);
    // An empty text must give an empty tip, since the paragraph wrapped around nothing would still
    // count as a tip to show. Line breaks are put in after the escaping; the other way round,
    // their tags would be escaped too and appear as text.
    control.widget().setToolTip(plain.isEmpty()
                                    ? QString()
                                    : "<p style='white-space:pre'>" +
                                          plain.toHtmlEscaped().replace('\n', "<br>") + "</p>");
}

// A control that never had a tip has no such property, which converts to empty text.
std::string toolTip(Control& control) {
    return control.widget().property(kPlainToolTip).toString().toStdString();
}

void enableDrops(Control& control, platform::DropEvents& events) {
    DropFilter::install(control.widget(), events);
}

// Qt lays out and paints in device-independent pixels, the toolkit's own, and scales them itself
// (QT_SCALE_FACTOR, the screen's scale): its ratio is the toolkit's.
double pixelRatio(Control& control) {
    return control.widget().devicePixelRatioF();
}

void setIcon(Control& frame, const platform::Icon& icon) {
    frame.widget().setWindowIcon(icon.icon);
}

void setOuterSize(Control& frame, Size size) {
    dynamic_cast<FrameWindow&>(frame).setOuterSize(size);
}

Size outerSize(Control& frame) {
    return dynamic_cast<FrameWindow&>(frame).outerSize();
}

void setClientSize(Control& frame, Size size) {
    dynamic_cast<FrameWindow&>(frame).setClientSize(size);
}

Size clientSize(Control& frame) {
    return dynamic_cast<FrameWindow&>(frame).clientSize();
}

void centre(Control& frame) {
    dynamic_cast<FrameWindow&>(frame).centre();
}

// The whole screen in device-independent pixels, including what task bars or docks cover.
Size primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? Size{screen->size().width(), screen->size().height()} : Size{};
}

// Strict parsing leaves a malformed address invalid, where Qt's default mode would try to mend it.
void openLink(const std::string& target) {
    // Qt hands the address to the desktop's handler for its scheme, never to a command shell.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(target), QUrl::StrictMode));
}

void showErrorBox(Control* owner, const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok,
                    owner != nullptr ? &owner->widget() : nullptr);
    // The text holds paths and the decoder's words: a name like <h1>x</h1> is shown as it is.
    box.setTextFormat(Qt::PlainText);
    // Blocks until the box is closed while running an event loop of its own, so other events are
    // handled meanwhile. The owner must stay alive until then, as the box on the stack is its Qt
    // child.
    box.exec();
}

void copyText(const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(QString::fromStdString(text));
    }
}

// Qt reads the patterns from the parentheses, separated by spaces: "Images" and "*.png *.jpg"
// become "Images (*.png *.jpg)". Cancelling the dialog gives an empty list.
std::vector<std::string> chooseFiles(Control* owner, const std::string& caption,
                                     const std::string& filterName, const std::string& patterns) {
    const QString filter =
        QString::fromStdString(filterName) + " (" + QString::fromStdString(patterns) + ")";
    const QStringList chosen =
        QFileDialog::getOpenFileNames(owner != nullptr ? &owner->widget() : nullptr,
                                      QString::fromStdString(caption), QString(), filter);
    std::vector<std::string> paths;
    for (const QString& path : chosen) {
        // The file system's own bytes, as a drop delivers them.
        paths.push_back(QFile::encodeName(path).toStdString());
    }
    return paths;
}

// A constant expression, so the table is ready before any code runs, static initialisers of other
// sources included.
constexpr platform::Operations kOperations DUOGLANCE_PLATFORM_TABLE();

}  // namespace

}  // namespace duoglance::toolkit::qt

namespace duoglance::toolkit::platform {

const Operations& operations() {
    return qt::kOperations;
}

}  // namespace duoglance::toolkit::platform
