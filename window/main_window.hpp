// The main window: a frame with the panel, the help-text box, the visit label, the two links, the
// status bar and the picture control, built once at start-up in a fixed order and kept until the
// program ends.
//
// It is what the comparison front end writes to (the status line) and shows its result in (the
// client size, the picture, the help text hidden for good). Files dropped on the help-text box or
// the picture control go to the comparison request; no other control takes a drop. After a shown
// result its picture viewer holds the run's images (keys 1, 2, 3, Space, H, zoom and pan); Ctrl+O
// opens two files through the same request, Ctrl+C copies the status line.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/resize.hpp"
#include "front/comparison_request.hpp"
#include "front/result_view.hpp"
#include "front/status.hpp"
#include "toolkit/geometry.hpp"

namespace duoglance {

namespace toolkit {
class Frame;
class Hyperlink;
class Panel;
class Picture;
class StaticText;
class StatusBar;
class TextBox;
struct KeyEvent;
}  // namespace toolkit

class PictureViewer;

inline constexpr const char* kHelpText =
    "\n  Drag & drop two images of the same type here\n  such as: a.png and b.png\n\n"
    "  Output file: diff-a.b.jpg\n\n  Supported image formats:\n"
    "  .png .jpg .bmp .tga .webp .gif .tif .avif\n\n";
// The help text while a file waits for the second of its pair: kHelpText with its first two
// lines replaced by kWaitingForSecond and the file's name.
std::string waitingHelpText(const std::string& fileName);
inline constexpr int kWindowWidth = 410;
inline constexpr int kWindowHeight = 320;

struct LayoutResolver;

class MainWindow final : public StatusLineDisplay, public ResultWindow {
public:
    // Builds the window and its controls, hidden, centred on the screen, with the method that
    // selectionText picks for images of different sizes. Needs the application object.
    // Throws wIconError or wFontError when the icon or a font cannot be made.
    explicit MainWindow(const std::string& selectionText);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void show();

    toolkit::Frame& frame() { return *frame_; }
    toolkit::Panel& panel() { return *panel_; }
    toolkit::TextBox& helpText() { return *helpText_; }
    toolkit::StaticText& visitLabel() { return *visitLabel_; }
    toolkit::Hyperlink& homeLink() { return *homeLink_; }
    toolkit::Hyperlink& supportLink() { return *supportLink_; }
    toolkit::StatusBar& statusBar() { return *statusBar_; }
    toolkit::Picture& picture() { return *picture_; }
    ComparisonRequest& request() { return request_; }
    PictureViewer& viewer() { return *viewer_; }
    // The layout's solver and variables, made by the first layout and kept with the window.
    std::unique_ptr<LayoutResolver>& layoutResolver() { return layout_; }
    const std::string& selectionText() const { return selectionText_; }

    // Replaces where the screen size comes from (tests); empty restores the real screen.
    void setScreenSizeSource(std::function<ScreenSize()> source);

    // StatusLineDisplay
    void setStatusText(const std::string& line) override;
    // ResultWindow
    ScreenSize screenSize() const override;
    void setClientSize(int width, int height) override;
    void setPictureFromFile(const std::string& path) override;
    void showPicture() override;
    void hideHelpText() override;
    void keepRunImages(RunImages&& images) override;
    void releaseRunImages() override;
    bool holdsRunImages() const override;
    void showWaitingFirst(const std::optional<std::string>& fileName) override;

    // Ctrl+O: the file dialog's pick goes through the drop's intake and run; a cancel changes
    // nothing.
    void openChosenFiles();
    // Ctrl+C: the status line (the first part, without its leading blank) to the clipboard.
    void copyStatusLine();

private:
    bool onKey(const toolkit::KeyEvent& event);

    std::string selectionText_;
    std::unique_ptr<toolkit::Frame> frame_;
    toolkit::Panel* panel_ = nullptr;
    toolkit::TextBox* helpText_ = nullptr;
    toolkit::StaticText* visitLabel_ = nullptr;
    toolkit::Hyperlink* homeLink_ = nullptr;
    toolkit::Hyperlink* supportLink_ = nullptr;
    toolkit::StatusBar* statusBar_ = nullptr;
    toolkit::Picture* picture_ = nullptr;
    ComparisonRequest request_;
    std::function<ScreenSize()> screenSource_;
    std::unique_ptr<LayoutResolver> layout_;
    std::unique_ptr<PictureViewer> viewer_;
    // The client size the result view asked for last: a panel of another size was resized by
    // the user (or the window manager), not by the program.
    toolkit::Size askedClientSize_;
};

// What the program sets up for its whole process before the window: a write past a file-size
// limit fails with an error instead of ending the process, and SIGINT, SIGTERM and SIGHUP
// remove the scratch file of a write under way before they end it.
void prepareProcess() noexcept;

// The whole program: start-up, the message loop, and exit code 1 with one line on standard error
// when start-up fails.
int runDuoglance(int argc, char** argv);

}  // namespace duoglance
