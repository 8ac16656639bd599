/*
 * Wires the controls' events to the comparison request and the picture viewer. Dropped files and
 * those chosen with Ctrl+O both reach request_.onDrop; the request holds this window through its
 * two base interfaces and answers with the status line, client size, picture and run images. Keys
 * pass through onKey first and go on to the viewer when it has no use for them. A new panel size
 * runs the layout and then the viewer, which reads the picture control's size as the layout left
 * it.
 */
#include "window/main_window.hpp"

#include "duoglance_version.hpp"
#include "front/input_formats.hpp"
#include "toolkit/clipboard.hpp"
#include "toolkit/drop_target.hpp"
#include "toolkit/file_dialog.hpp"
#include "toolkit/font.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/hyperlink.hpp"
#include "toolkit/icon.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/screen.hpp"
#include "toolkit/static_text.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/layout.hpp"
#include "window/link_texts.hpp"
#include "window/picture_viewer.hpp"

namespace duoglance {

namespace {

namespace ts = toolkit::styles;

// The creation texts of the links; start-up replaces them with the deciphered ones, which are
// the same, so that each link keeps the size fitted to its label.
constexpr const char* kHomeLabel = "duoglance.example  ";
constexpr const char* kHomeTarget = "https://duoglance.example/";
constexpr const char* kSupportLabel = "help@duoglance.example";
constexpr const char* kSupportTarget = "mailto:help@duoglance.example";

constexpr double kHelpPoints = 13.0;
constexpr double kLinkPoints = 9.5;
constexpr int kNormalWeight = 400;
constexpr int kBoldWeight = 700;
constexpr int kTextMargin = 10;  // pixels left and right of the help text

toolkit::Font linkFont() {
    return toolkit::makeFont(kLinkPoints, kNormalWeight, false);
}
toolkit::Font linkHoverFont() {
    return toolkit::makeFont(kLinkPoints, kBoldWeight, true);
}

// The enter handler gets its answer as a DropEffect and passes on the enumerator's bare number, so
// the enumerators must be numbered as the toolkit numbers its effects. The drop handler keeps a
// reference: request must live as long as target can still deliver drops.
void connectDrops(toolkit::DropTarget* target, ComparisonRequest& request) {
    target->onDragEnter([](std::uint32_t& effect) {
        DropEffect asked = DropEffect::none;
        ComparisonRequest::onDragEnter(asked);
        effect = static_cast<std::uint32_t>(asked);
    });
    target->onDrop([&request](const std::vector<std::string>& paths) { request.onDrop(paths); });
}

// "Duoglance  (Ver 20.02)": the version of the one version string in CMakeLists.txt, as both
// programs' --version prints it.
std::string creationTitle() {
    return std::string("Duoglance  (Ver ") + kVersion + ")";
}

}  // namespace

std::string waitingHelpText(const std::string& fileName) {
    const std::string usual = kHelpText;
    // The first two lines end where the help text's first empty line begins.
    const std::size_t rest = usual.find("\n\n", 1);
    // For "a.png" this gives an empty line, the waiting words with " a.png" after them, then the
    // usual text from its first empty line on. kHelpText must keep an empty line: without one,
    // find returns npos and substr throws std::out_of_range.
    return "\n  " + std::string(kWaitingForSecond) + " " + fileName + usual.substr(rest);
}

// request_ is given this window while the controls are still null, so it may keep the two
// references but must not call through them before the constructor has finished.
MainWindow::MainWindow(const std::string& selectionText)
    : selectionText_(selectionText),
      frame_(std::make_unique<toolkit::Frame>(
          creationTitle(), toolkit::Style{ts::overlappedWindow, ts::composited})),
      request_(selectResizeMethod(selectionText), *this, *this) {
    frame_->setOuterSize(kWindowWidth, kWindowHeight);
    frame_->setSmallIcon(toolkit::loadProgramIcon());
    panel_ = new toolkit::Panel(frame_.get());

    helpText_ =
        new toolkit::TextBox(panel_, {ts::multiline | ts::readOnly, ts::staticEdge | ts::richEdit});
    // Both drop targets are only enabled here and connected at the end of the constructor, when
    // everything a drop can lead to has been built.
    toolkit::DropTarget* helpDrops = toolkit::enableDropTarget(helpText_);
    helpText_->setMargins(kTextMargin, kTextMargin);
    helpText_->setFont(toolkit::makeFont(kHelpPoints, kNormalWeight, false));
    helpText_->setText(kHelpText);

    visitLabel_ =
        new toolkit::StaticText(panel_, " Visit home:", {ts::alignRight | ts::centreVertically, 0});
    homeLink_ = new toolkit::Hyperlink(panel_, kHomeLabel, kHomeTarget, {ts::centreVertically, 0});
    supportLink_ = new toolkit::Hyperlink(panel_, kSupportLabel, kSupportTarget,
                                          {ts::alignRight | ts::centreVertically, 0});
    visitLabel_->setFont(linkFont());
    homeLink_->setNormalFont(linkFont());
    homeLink_->setHoverFont(linkHoverFont());
    supportLink_->setNormalFont(linkFont());
    supportLink_->setHoverFont(linkHoverFont());

    statusBar_ = new toolkit::StatusBar(frame_.get());
    picture_ = new toolkit::Picture(panel_, {ts::stretchBitmap, ts::hidden});
    toolkit::DropTarget* pictureDrops = toolkit::enableDropTarget(picture_);

    // The viewer keeps references to both controls, so it comes after them, and before the
    // handlers below, which use viewer_ without a null test.
    viewer_ = std::make_unique<PictureViewer>(*picture_, *statusBar_);
    picture_->onPointer([this](const toolkit::PointerEvent& event) { viewer_->pointer(event); });
    frame_->onKey([this](const toolkit::KeyEvent& event) { return onKey(event); });

    // With 800 x 600 asked for, a panel of just that size counts as the program's own resize and
    // leaves the stretched view alone; 900 x 600 counts as the user's, and the viewer then keeps
    // the aspect ratio.
    panel_->onSize([this] {
        layoutPanel(*this);
        viewer_->controlResized(panel_->size() != askedClientSize_);
    });
    applyLinkTexts(*this);
    connectDrops(helpDrops, request_);
    connectDrops(pictureDrops, request_);
    frame_->centre();
}

// Defined here because the header only declares PictureViewer and LayoutResolver, and unique_ptr
// needs the complete types to delete them. Members go in reverse order of declaration, so the
// viewer ends before the frame.
MainWindow::~MainWindow() = default;

void MainWindow::show() {
    frame_->show();
}

void MainWindow::setScreenSizeSource(std::function<ScreenSize()> source) {
    screenSource_ = std::move(source);
}

// A new line makes the viewer drop the figures shown beside the old one. A run must therefore set
// its line before it calls keepRunImages, or its own figures would be blanked.
void MainWindow::setStatusText(const std::string& line) {
    statusBar_->setText(line);
    viewer_->statusLineChanged();
}

ScreenSize MainWindow::screenSize() const {
    if (screenSource_) {
        return screenSource_();
    }
    const toolkit::Size size = toolkit::primaryScreenSize();
    return {size.width, size.height};
}

void MainWindow::setClientSize(int width, int height) {
    // Stored before the frame changes, since the size handler may run inside setClientSize and
    // compares the panel with this value.
    askedClientSize_ = {width, height};
    frame_->setClientSize(width, height);
}

void MainWindow::setPictureFromFile(const std::string& path) {
    picture_->setBitmap(toolkit::readBitmap(path));
}

void MainWindow::showPicture() {
    picture_->show();
}

void MainWindow::hideHelpText() {
    helpText_->hide();
}

void MainWindow::keepRunImages(RunImages&& images) {
    viewer_->keep(std::move(images));
}

void MainWindow::releaseRunImages() {
    viewer_->release();
}

bool MainWindow::holdsRunImages() const {
    return viewer_->holdsImages();
}

// No name puts the usual help text back.
void MainWindow::showWaitingFirst(const std::optional<std::string>& fileName) {
    helpText_->setText(fileName ? waitingHelpText(*fileName) : kHelpText);
}

// The result says whether the key was used up here. Ctrl+C is the only key that depends on the
// help text; Ctrl+O works in either state.
bool MainWindow::onKey(const toolkit::KeyEvent& event) {
    // While the help text is up, Ctrl+C goes on to it, which copies what is selected in it.
    if (event.control && event.key == 'C' && helpText_->isVisible()) {
        return false;
    }
    if (event.control && (event.key == 'O' || event.key == 'C')) {
        // Repeats and the release are used up without acting, so holding Ctrl+O opens one dialog,
        // not a row of them.
        if (event.pressed && !event.repeated) {
            if (event.key == 'O') {
                openChosenFiles();
            } else {
                copyStatusLine();
            }
        }
        return true;
    }
    return viewer_->key(event);
}

void MainWindow::openChosenFiles() {
    // Upper-case names too: a file dialog may match patterns by case.
    const std::vector<std::string> chosen = toolkit::chooseFiles(
        frame_.get(), "Open two images of the same type", {"Images", fileDialogPatterns()});
    if (!chosen.empty()) {
        request_.onDrop(chosen);
    }
}

// Takes off one leading blank at most: " Done" is copied as "Done". A line that is empty, or only
// that blank, leaves the clipboard as it was.
void MainWindow::copyStatusLine() {
    std::string line = statusBar_->text();
    if (!line.empty() && line.front() == ' ') {
        line.erase(0, 1);
    }
    if (!line.empty()) {
        toolkit::copyText(line);
    }
}

}  // namespace duoglance
