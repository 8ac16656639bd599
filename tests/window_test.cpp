/*
 * Drives a live MainWindow with Qt events and checks what ends up on its widgets, in its status
 * bar and on disk. The fixtures build on one another: WindowTest shows a fresh window beside a
 * temporary folder, LinkTest adds a record of link events, LayoutTest adds geometry helpers, and
 * ResultViewTest puts a changeable field in the place of the screen size. A comparison is tested
 * by writing images into the folder, handing over their paths by a simulated drag or straight to
 * the request, letting pending events run and then reading the result. Those events have to run
 * before sizes are read, because resizing and layout may still be queued. The tests without a
 * fixture cover the link text cipher, rounding, a very large bitmap and a failing start of the
 * program as a child process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QUrl>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "front/decode_pair.hpp"
#include "front/input_formats.hpp"
#include "front/path_split.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "tests/test_support.hpp"
#include "tests/window_support.hpp"
#include "toolkit/error_box.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/hyperlink.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/qt/native.hpp"
#include "toolkit/static_text.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/layout.hpp"
#include "window/link_texts.hpp"
#include "window/main_window.hpp"
#include "window/picture_viewer.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::dragOnto;
using test::DragOutcome;
using test::dropReceiver;
using test::ErrorBoxes;
using toolkit::qt::widget;

// Reduces a status line to its message so that expectations can name the bare text. Tests that
// expect an empty or untouched bar compare status() itself instead.
std::string messageOf(const std::string& line) {
    return test::statusMessage(line);
}

// GoogleTest builds a new fixture object for each test, so a waiting first file, a resized frame
// or a hidden help text does not carry over from one test to the next.
class WindowTest : public ::testing::Test {
protected:
    MainWindow window_{"duoglance"};
    TempDir dir_;

    // Showing the window queues show and resize events. They are delivered here so that the tests
    // start from a window that is already laid out.
    void SetUp() override {
        window_.show();
        QApplication::processEvents();
    }
    std::string at(const std::string& name) const { return dir_.file(name); }
    std::string status() { return window_.statusBar().text(); }
};

TEST_F(WindowTest, starts_with_its_deciphered_texts_the_help_text_and_an_empty_status_bar) {
    EXPECT_EQ(window_.frame().title(), "Duoglance  (Ver 20.02) - compare images");
    EXPECT_EQ(window_.homeLink().label(), "duoglance.example  ");
    EXPECT_EQ(window_.homeLink().target(), "https://duoglance.example/");
    EXPECT_EQ(window_.supportLink().label(), "help@duoglance.example");
    EXPECT_EQ(window_.supportLink().target(), "mailto:help@duoglance.example");
    EXPECT_EQ(window_.visitLabel().text(), " Visit home:");
    EXPECT_EQ(window_.helpText().text(), kHelpText);
    // The comparison above has the same constant on both sides and would pass after a slip in its
    // wording; the byte count notices a lost space or line break.
    EXPECT_EQ(std::string(kHelpText).size(), 177u);
    // Written out by hand for its line breaks; its formats are the list's.
    EXPECT_THAT(kHelpText,
                ::testing::HasSubstr("Supported image formats:\n  " + usualExtensions() + "\n"));
    EXPECT_TRUE(window_.helpText().isVisible());
    EXPECT_FALSE(window_.picture().isVisible());
    EXPECT_TRUE(window_.picture().bitmap().isNull());
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(widget(window_.frame()).windowIcon().isNull());
    EXPECT_EQ(widget(window_.helpText()).font().pointSizeF(), 13.0);
    EXPECT_EQ(widget(window_.homeLink()).font().pointSizeF(), 9.5);
    // Each line of the help text stands on one line of the 410-pixel window.
    const QTextDocument& help = *widget(window_.helpText()).document();
    for (QTextBlock line = help.begin(); line.isValid(); line = line.next()) {
        SCOPED_TRACE(line.text().toStdString());
        // An assertion, not an expectation, because the next line dereferences the layout.
        ASSERT_NE(line.layout(), nullptr);
        // lineCount() counts visual lines after wrapping, so a 2 would mean that this paragraph is
        // too wide for the window in the font checked above.
        EXPECT_EQ(line.layout()->lineCount(), 1);
    }
}

TEST_F(WindowTest, is_410_by_320_and_centred_on_the_screen) {
    EXPECT_EQ(window_.frame().outerSize(), (toolkit::Size{410, 320}));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint middle = widget(window_.frame()).frameGeometry().center();
    // QRect::center() halves in integers, so one pixel of difference is rounding. On a screen 1921
    // wide the centre is 960; a 410-pixel window with its left edge rounded down to 755 ends at
    // 1164 and has its centre at 959.
    EXPECT_LE(std::abs(middle.x() - area.center().x()), 1);
    EXPECT_LE(std::abs(middle.y() - area.center().y()), 1);
}

TEST_F(WindowTest, only_the_help_text_and_the_picture_take_drops) {
    // The help text is a scrolling text widget, and in such widgets Qt delivers drag events to the
    // viewport. The receiver is therefore looked up instead of taking the outer widget.
    EXPECT_TRUE(dropReceiver(&window_.helpText())->acceptDrops());
    EXPECT_TRUE(widget(window_.picture()).acceptDrops());
    // The list type is spelled out because the pointers belong to different control classes, from
    // which a bare braced list could not deduce one element type.
    for (toolkit::Control* other : std::initializer_list<toolkit::Control*>{
             &window_.visitLabel(), &window_.homeLink(), &window_.supportLink(), &window_.panel(),
             &window_.statusBar(), &window_.frame()}) {
        EXPECT_FALSE(widget(*other).acceptDrops()) << widget(*other).metaObject()->className();
    }
}

TEST_F(WindowTest, a_drag_asks_for_a_copy_until_the_drop) {
    // a.png is not on disk here, so accepting the enter and move events cannot depend on reading
    // the file.
    const DragOutcome outcome = dragOnto(&window_.helpText(), {at("a.png")});
    EXPECT_TRUE(outcome.enterAccepted);
    EXPECT_TRUE(outcome.moveAccepted);
    EXPECT_EQ(outcome.action, Qt::CopyAction);
}

TEST_F(WindowTest, refusals_reach_the_status_bar_from_both_drop_targets) {
    test::writePng(at("a.png"), test::randomImage(50, 50, 1));
    test::writePng(at("b.png"), test::randomImage(50, 50, 2));
    // These two hold PNG data under an unsupported extension, so a refusal of them can only come
    // from the name.
    test::writePng(at("a.xcf"), test::randomImage(5, 5, 1));
    test::writePng(at("b.xcf"), test::randomImage(5, 5, 1));
    // The opposite case: the extension passes the name check, and the content fails only when it
    // is decoded.
    test::writeText(at("x.png"), "hello");
    // 204 bytes of file name make a message far wider than the window, which shows whether a long
    // status text can push the frame wider.
    const std::string longName = at(std::string(200, 'n') + ".png");
    test::writeText(longName, "hello");
    window_.picture().show();  // a hidden control takes no drops; the test drops on it directly
    const QSize size = widget(window_.frame()).size();
    // The rows also fix the order of the checks. a.png with b.xcf is reported as a type mismatch
    // although .xcf is unsupported too, and of two .xcf files the first is the one named. No row
    // leaves a file waiting, so the second target starts from the same state as the first.
    const struct {
        std::vector<std::string> files;
        std::string message;
    } cases[] = {
        {{}, "Please provide exactly two image files"},
        {{at("a.xcf")}, "Invalid file: a.xcf"},
        {{at("a.png"), at("b.png"), at("a.png")}, "Please provide exactly two image files"},
        {{at("a.png"), at("b.xcf")}, "Image types must be the same"},
        {{at("a.xcf"), at("b.xcf")}, "Invalid file: a.xcf"},
        {{at("x.png"), at("b.png")}, "failed to load x.png - unknown image type"},
        {{longName, at("b.png")},
         "failed to load " + std::string(200, 'n') + ".png - unknown image type"},
    };
    for (toolkit::Control* target : {static_cast<toolkit::Control*>(&window_.helpText()),
                                     static_cast<toolkit::Control*>(&window_.picture())}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            dragOnto(target, c.files);
            QApplication::processEvents();
            EXPECT_EQ(messageOf(status()), c.message);
            EXPECT_EQ(widget(window_.frame()).size(),
                      size);  // a refusal changes nothing, however long
        }
    }
    // Three of the rows pair an a with a b, so a comparison run in spite of its refusal would have
    // left this file behind.
    EXPECT_FALSE(fs::exists(at("diff-a.b.jpg")));
}

TEST_F(WindowTest, a_dropped_pair_is_compared_shown_and_reported) {
    // Both pictures come from seed 1 and are equal pixel by pixel, which is what makes the
    // similarity exactly 100.000%.
    test::writePng(at("a.png"), test::randomImage(200, 150, 1));
    test::writePng(at("b.png"), test::randomImage(200, 150, 1));
    dragOnto(&window_.helpText(), {at("a.png"), at("b.png")});
    EXPECT_EQ(messageOf(status()), "100.000% Similarity - a.png b.png");
    EXPECT_EQ(loadImage(at("diff-a.b.jpg")).width, 200);
    QApplication::processEvents();
    // The client area is the picture plus 5 pixels each way: 200 + 5 by 150 + 5.
    EXPECT_EQ(window_.frame().clientSize(), (toolkit::Size{205, 155}));
    EXPECT_TRUE(window_.picture().isVisible());
    EXPECT_FALSE(window_.helpText().isVisible());
    EXPECT_EQ(window_.picture().bitmap().size(), (toolkit::Size{200, 150}));
}

TEST_F(WindowTest, one_dropped_file_waits_in_the_help_area_for_the_second) {
    // The names mix accented Latin, a character outside the 16-bit range and Japanese. They have
    // to come through the drop, the status line, the help text and the output file name unchanged.
    const std::string first = at("première vue 😀.png");
    const std::string second = at("写真 two.png");
    test::writePng(first, test::randomImage(200, 150, 1));
    test::writePng(second, test::randomImage(200, 150, 1));
    const QSize size = widget(window_.frame()).size();
    dragOnto(&window_.helpText(), {first});
    QApplication::processEvents();
    // While one file waits, the output line still shows the general pattern diff-a.b.jpg, because
    // the second name is not known yet.
    EXPECT_EQ(
        window_.helpText().text(),
        "\n  Drop the image to compare with première vue 😀.png\n\n"
        "  Output file: diff-a.b.jpg\n\n  Supported image formats:\n  .png .jpg .bmp .tga .webp "
        ".gif .tif .avif\n\n");
    EXPECT_EQ(messageOf(status()), "Drop the image to compare with première vue 😀.png");
    EXPECT_EQ(widget(window_.frame()).size(), size);
    EXPECT_TRUE(window_.helpText().isVisible());
    // A refused second leaves it waiting; a fitting one completes the pair.
    dragOnto(&window_.helpText(), {at("b.jpg")});
    // b.jpg was never written, so the mismatch is found from the extensions alone, without opening
    // it.
    EXPECT_EQ(messageOf(status()), "Image types must be the same");
    EXPECT_EQ(window_.helpText().text(), waitingHelpText("première vue 😀.png"));
    dragOnto(&window_.helpText(), {second});
    QApplication::processEvents();
    EXPECT_EQ(messageOf(status()), "100.000% Similarity - première vue 😀.png 写真 two.png");
    EXPECT_TRUE(fs::exists(at("diff-première vue 😀.写真 two.jpg")));
    EXPECT_TRUE(window_.picture().isVisible());
    // The waiting text is taken back although the help text is hidden by now, so it cannot name an
    // old file later.
    EXPECT_EQ(window_.helpText().text(), kHelpText);
    EXPECT_FALSE(window_.request().waitingFirst());
}

TEST_F(WindowTest, an_error_of_the_run_is_shown_in_the_error_box_and_the_program_goes_on) {
    // Set up ahead of the drops, so that a box raised by one of them is recorded in shown for the
    // checks below.
    ErrorBoxes boxes;
    test::writePng(at("a.png"), test::randomImage(60, 60, 1));
    test::writePng(at("b.png"), test::randomImage(60, 60, 2));
    dragOnto(&window_.helpText(), {at("a.png")});
    // The line that announces a.png as waiting; the failed run must leave exactly this text in
    // place.
    const std::string before = status();
    fs::create_directory(at("diff-a.b.jpg"));  // a folder where the file should go
    // A complete pair stands by itself although a.png is still waiting. Were the waiting file
    // added to it, there would be three files and a refusal instead of a run.
    dragOnto(&window_.helpText(), {at("a.png"), at("b.png")});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Error: unhandled exception");
    EXPECT_EQ(boxes.shown[0].text,
              "Failed to write the image to " + at("diff-a.b.jpg") + " [IOError]");
    EXPECT_EQ(boxes.shown[0].owner, static_cast<toolkit::Control*>(&window_.helpText()));
    EXPECT_EQ(status(), before);

    fs::remove(at("diff-a.b.jpg"));
    // The same pair succeeds once the folder is out of the way, so the failure has left nothing
    // behind that blocks a later drop.
    dragOnto(&window_.helpText(), {at("a.png"), at("b.png")});
    EXPECT_THAT(messageOf(status()), ::testing::EndsWith("% Similarity - a.png b.png"));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// Drops on the real controls, as the window system delivers them: each reads its pair once,
// whether it shows a result, is resized, fails to decode or fails to write.
TEST_F(WindowTest, each_drop_on_either_control_decodes_its_pair_once) {
    const std::string first = at("Ansicht ü 一.png");
    const std::string second = at("vista ñ 🎨.png");
    test::writePng(first, test::randomImage(200, 150, 1));
    test::writePng(second, test::randomImage(200, 150, 1));
    test::writePng(at("small.png"), test::randomImage(50, 40, 2));
    test::writeText(at("x.png"), "hello");
    std::vector<std::string> decodes;
    // Wraps the real decoder and only records the names, so results stay genuine while calls are
    // counted. The lambda refers to the local vector, but window_ outlives this test body: no drop
    // may follow after the body ends.
    window_.request().setPairDecoder([&](const std::string& a, const std::string& b) {
        decodes.push_back(fileName(a) + " " + fileName(b));
        return decodePair(a, b);
    });
    ErrorBoxes boxes;
    // The order of the rows matters. The first one brings up the picture, which then receives the
    // later drops, and the one that raises the error box comes last, so that exactly one box is
    // expected there.
    const struct {
        std::vector<std::string> files;
        std::string line;  // a summary by its end when it starts with '%'; empty: an error box
    } drops[] = {
        {{first, second}, "100.000% Similarity - Ansicht ü 一.png vista ñ 🎨.png"},
        {{first, at("small.png")}, "% Similarity - Ansicht ü 一.png small.png"},
        {{first, at("x.png")}, "failed to load x.png - unknown image type"},
        {{second, first}, ""},  // diff-vista ñ 🎨.Ansicht ü 一.jpg is a folder
    };
    // The folder has the output name of the reversed pair, so the first row, which uses the same
    // two files the other way round, can still write its result.
    fs::create_directory(nativePath(at("diff-vista ñ 🎨.Ansicht ü 一.jpg")));
    std::vector<std::string> expected;
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.files[1]);
        // After the first result the help text is hidden and the picture takes the drops.
        toolkit::Control* target = window_.picture().isVisible()
                                       ? static_cast<toolkit::Control*>(&window_.picture())
                                       : static_cast<toolkit::Control*>(&window_.helpText());
        // A marker that shows whether the drop wrote to the status bar: a summary or refusal
        // replaces it, an error box leaves it.
        window_.statusBar().setText("earlier line");
        dragOnto(target, drop.files);
        QApplication::processEvents();
        expected.push_back(fileName(drop.files[0]) + " " + fileName(drop.files[1]));
        // Comparing the whole history catches a pair decoded twice as well as one that was not
        // decoded, and also a swapped order of the two files.
        EXPECT_EQ(decodes, expected);
        if (drop.line.empty()) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(status(), "earlier line");
        } else if (drop.line.starts_with('%')) {
            EXPECT_THAT(messageOf(status()), ::testing::EndsWith(drop.line));
            // Both rows that get here show the 200x150 of their first file, even where the second
            // one is only 50x40.
            EXPECT_EQ(window_.picture().bitmap().size(), (toolkit::Size{200, 150}));
        } else {
            EXPECT_EQ(messageOf(status()), drop.line);
        }
    }
    // The images are still held after one drop that failed to decode and one that failed to write.
    EXPECT_TRUE(window_.viewer().holdsImages());
}

// Records what a click sets off, in order, in one list shared by the link handler and the opener.
// That way a single comparison checks both which of them ran and which came first.
class LinkTest : public WindowTest {
protected:
    std::vector<std::string> events_;
    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so the base has to be called by hand or
        // the window would never be shown.
        WindowTest::SetUp();
        // The opener belongs to the class, not to one link, so this replaces it for both links and
        // keeps a test click from launching a browser or mail program.
        toolkit::Hyperlink::setOpener(
            [this](const std::string& target) { events_.push_back("open " + target); });
        window_.homeLink().onLink([this] { events_.push_back("link event"); });
    }
    // The opener captured this fixture and would outlive it. Without the reset, a click in a later
    // test would call into a destroyed object.
    void TearDown() override { toolkit::Hyperlink::setOpener({}); }
};

TEST_F(LinkTest, a_press_and_release_inside_opens_the_target_after_the_link_event) {
    toolkit::Hyperlink& link = window_.homeLink();
    QLabel& label = widget(link);
    EXPECT_EQ(link.currentColour(), (toolkit::Colour{0, 0, 255}));
    const QPoint inside = label.rect().center();
    QTest::mousePress(&label, Qt::LeftButton, {}, inside);
    // The colour changes on the press alone; the target is opened only by the release.
    EXPECT_EQ(link.currentColour(), (toolkit::Colour{255, 0, 0}));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, inside);
    EXPECT_EQ(events_, (std::vector<std::string>{"link event", "open https://duoglance.example/"}));
    EXPECT_TRUE(link.visited());
    EXPECT_EQ(link.currentColour(), (toolkit::Colour{85, 26, 139}));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(LinkTest, a_release_outside_opens_nothing_and_leaves_it_unvisited) {
    toolkit::Hyperlink& link = window_.supportLink();
    QLabel& label = widget(link);
    QTest::mousePress(&label, Qt::LeftButton, {}, label.rect().center());
    // 20 pixels beyond the corner lies outside the label, yet the event still goes to the label,
    // as it does in Qt while a widget holds the mouse after a press.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, label.rect().bottomRight() + QPoint(20, 20));
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(link.visited());
    EXPECT_EQ(link.currentColour(), (toolkit::Colour{0, 0, 255}));
}

TEST_F(LinkTest, an_empty_target_opens_nothing_but_the_link_is_visited) {
    toolkit::Hyperlink& link = window_.homeLink();
    link.setTarget("");
    QTest::mouseClick(&widget(link), Qt::LeftButton, {}, widget(link).rect().center());
    // An empty record means that neither the link handler nor the opener ran, so being visited
    // does not depend on either of them.
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(link.visited());
}

TEST_F(LinkTest, hovering_shows_the_hover_font_without_resizing) {
    QLabel& link = widget(window_.homeLink());
    const QSize size = link.size();
    const QPointF inside = link.rect().center();
    // The enter and leave events are sent directly, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(inside, inside, link.mapToGlobal(inside));
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.font().bold());
    EXPECT_TRUE(link.font().underline());
    // Bold text is usually wider; a label that grew with it would push its neighbours in the row
    // about while the pointer passes over.
    EXPECT_EQ(link.size(), size);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.font().bold());
    EXPECT_FALSE(link.font().underline());
    EXPECT_EQ(link.size(), size);
}

// A test-local RC4, written independently of the program's, to make stored texts.
std::string encipherToHex(const std::string& key, const std::string& text, bool upper) {
    // The state starts as the numbers 0 to 255 in order and is only ever changed by swaps, so it
    // remains a permutation.
    unsigned char s[256];
    for (int k = 0; k < 256; ++k) {
        s[k] = static_cast<unsigned char>(k);
    }
    for (int i = 0, j = 0; i < 256; ++i) {
        // The key repeats when it is shorter than 256 bytes. It must not be empty, since the index
        // is taken modulo its size.
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 255;
        std::swap(s[i], s[j]);
    }
    std::string hex;
    int i = 0, j = 0;
    for (const char c : text) {
        // The index moves before it is used, so the first output byte draws on s[1], not s[0].
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        // The cast matters for bytes above 127. Where char is signed, \xC3 is -61, and the
        // exclusive-or would give a negative int that prints as eight hex digits instead of two.
        const int byte = static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 255];
        // Two digits and the terminating null.
        char digits[3];
        (void)std::snprintf(digits, sizeof digits, upper ? "%02X" : "%02x", byte);
        hex += digits;
    }
    return hex;
}

TEST(link_texts, decipher_what_rc4_enciphered) {
    // The rows cover a key of one byte that repeats, a key longer than its text, and text with
    // bytes above 127 and a percent sign.
    const struct {
        std::string key, text;
    } cases[] = {{"Duoglance-Links", "https://duoglance.example/"},
                 {"k", "a"},
                 {"a much longer key than the text", "\xC3\x84rger \xE2\x82\xAC 100%"},
                 {"Key", "Plaintext"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Stored texts may use either case of hex digits, so each text is deciphered from both.
        EXPECT_EQ(rc4DecipherHex(c.key, encipherToHex(c.key, c.text, true)), c.text);
        EXPECT_EQ(rc4DecipherHex(c.key, encipherToHex(c.key, c.text, false)), c.text);
    }
    // The published test vector: "Plaintext" under "Key".
    EXPECT_EQ(encipherToHex("Key", "Plaintext", true), "BBF316E8D940AF0AD3");
    EXPECT_EQ(rc4DecipherHex("Key", ""), "");
    const auto schedule = rc4Schedule("Key");
    // A set drops duplicates, so 256 members prove that the schedule is still a permutation; a
    // faulty swap would lose a value and leave fewer.
    EXPECT_EQ(std::set<int>(schedule.begin(), schedule.end()).size(), 256u);
}

TEST(link_texts, the_links_keep_the_size_of_their_creation_texts) {
    // This window is not shown. Once laid out, the support link takes up the spare width of its
    // row and would no longer match its size hint.
    MainWindow window("duoglance");
    const LinkTexts texts = decipherLinkTexts();
    // Deciphered and creation texts are the same, so the fitted size fits the shown label.
    EXPECT_EQ(widget(window.homeLink()).size(), widget(window.homeLink()).sizeHint());
    EXPECT_EQ(widget(window.supportLink()).size(), widget(window.supportLink()).sizeHint());
    EXPECT_EQ(window.frame().title(), texts.title);
}

// The program itself, started without a display it can reach.
TEST(startup, a_window_system_failure_is_one_line_and_exit_code_1) {
    // The xcb platform is forced onto a display number where no server is expected. Error output
    // is joined to standard output because popen reads only the latter, and the quotes keep a path
    // with spaces in one piece.
    const std::string command =
        std::string("env QT_QPA_PLATFORM=xcb DISPLAY=:4711 '") + DUOGLANCE_WINDOW_PATH + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    std::size_t got;
    // Reads until the child closes its end. Closing the pipe earlier could stop the child while it
    // is still writing and change its exit status.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not an exit code. After death by a signal it holds no exit
    // code, so this is asserted before the code is taken out.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_THAT(output, ::testing::HasSubstr("Error: unhandled exception: "));
    // With the line break included, this also shows that nothing is printed after the error.
    EXPECT_THAT(output, ::testing::EndsWith(" [wWindowError]\n"));
}

}  // namespace
}  // namespace duoglance

namespace duoglance {
namespace {

class LayoutTest : public WindowTest {
protected:
    QRect rectOf(toolkit::Control& control) { return widget(control).geometry(); }
    QSize panel() { return widget(window_.panel()).size(); }
    // Works from the current size, so calls add up and an opposite call undoes the first. Layout
    // follows from the resize event, so the rectangles are valid only after the events have run.
    void resizeFrameBy(int dx, int dy) {
        const QSize now = widget(window_.frame()).size();
        widget(window_.frame()).resize(now.width() + dx, now.height() + dy);
        QApplication::processEvents();
    }
    // States the whole arrangement relative to the current panel, so it holds at different window
    // sizes. QRect's right() and bottom() name the last pixel inside, hence the + 1: a label at 10
    // with width 70 has right() 79, and its neighbour after a gap of 10 starts at 79 + 1 + 10 =
    // 90.
    void expectArrangement() {
        const QRect help = rectOf(window_.helpText());
        const QRect visit = rectOf(window_.visitLabel());
        const QRect home = rectOf(window_.homeLink());
        const QRect support = rectOf(window_.supportLink());
        // Both lie in the same place because only one of them is shown at a time, so a switch
        // between them needs no new layout.
        EXPECT_EQ(rectOf(window_.picture()), help);
        EXPECT_EQ(help.topLeft(), QPoint(0, 0));
        EXPECT_EQ(help.width(), panel().width());
        for (const QRect& row : {visit, home, support}) {
            EXPECT_EQ(row.top(), help.bottom() + 1);
            EXPECT_EQ(row.bottom() + 1, panel().height());
        }
        EXPECT_EQ(visit.left(), 10);
        EXPECT_EQ(home.left(), visit.right() + 1 + 10);
        EXPECT_EQ(support.left(), home.right() + 1 + 10);
        EXPECT_EQ(support.right() + 1, panel().width() - 10);
    }
};

TEST_F(LayoutTest, the_first_layout_fills_the_panel_and_the_row_is_as_high_as_its_tallest) {
    expectArrangement();
    const int rowHeight = widget(window_.visitLabel()).height();
    EXPECT_EQ(rowHeight, std::max({widget(window_.visitLabel()).sizeHint().height(),
                                   widget(window_.homeLink()).sizeHint().height(),
                                   widget(window_.supportLink()).sizeHint().height()}));
    // The visit label and the home link keep the widths they were created with, and every text
    // of the row shows whole.
    EXPECT_EQ(widget(window_.homeLink()).width(), widget(window_.homeLink()).sizeHint().width());
    for (QLabel* control :
         std::initializer_list<QLabel*>{&widget(window_.visitLabel()), &widget(window_.homeLink()),
                                        &widget(window_.supportLink())}) {
        SCOPED_TRACE(control->text().toStdString());
        EXPECT_GE(control->width(), control->fontMetrics().horizontalAdvance(control->text()));
    }
    EXPECT_EQ(panel().width(), widget(window_.frame()).width());
}

TEST_F(LayoutTest, the_support_link_takes_up_changes_of_width) {
    const QRect visit = rectOf(window_.visitLabel());
    const QRect home = rectOf(window_.homeLink());
    const QRect support = rectOf(window_.supportLink());
    resizeFrameBy(100, 0);
    expectArrangement();
    EXPECT_EQ(rectOf(window_.visitLabel()), visit);
    EXPECT_EQ(rectOf(window_.homeLink()), home);
    // Only the right edge moves; the left edge stays where the home link ends.
    EXPECT_EQ(rectOf(window_.supportLink()), support.adjusted(0, 0, 100, 0));
    // Going back must give exactly the first rectangle, so no rounding error builds up over
    // repeated resizing.
    resizeFrameBy(-100, 0);
    EXPECT_EQ(rectOf(window_.supportLink()), support);
}

TEST_F(LayoutTest, the_upper_area_takes_up_changes_of_height) {
    const QRect help = rectOf(window_.helpText());
    const QRect visit = rectOf(window_.visitLabel());
    const QRect home = rectOf(window_.homeLink());
    resizeFrameBy(0, 50);
    expectArrangement();
    EXPECT_EQ(rectOf(window_.helpText()), help.adjusted(0, 0, 0, 50));
    EXPECT_EQ(rectOf(window_.picture()), help.adjusted(0, 0, 0, 50));
    // The row keeps its height and slides down as a whole, while the upper area above it grows.
    EXPECT_EQ(rectOf(window_.visitLabel()), visit.translated(0, 50));
    EXPECT_EQ(rectOf(window_.homeLink()), home.translated(0, 50));
}

TEST_F(LayoutTest, a_second_layout_of_an_unchanged_panel_moves_nothing) {
    std::vector<QRect> before;
    for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{
             &window_.helpText(), &window_.picture(), &window_.visitLabel(), &window_.homeLink(),
             &window_.supportLink()}) {
        before.push_back(widget(*c).geometry());
    }
    // Kept only to compare addresses later: a rebuilt resolver would normally be found at another
    // one.
    const LayoutResolver* resolver = window_.layoutResolver().get();
    layoutPanel(window_);
    layoutPanel(window_);
    EXPECT_EQ(window_.layoutResolver().get(), resolver);  // built once, kept
    std::size_t k = 0;
    // Same controls in the same order as above, since the saved rectangles are matched by
    // position.
    for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{
             &window_.helpText(), &window_.picture(), &window_.visitLabel(), &window_.homeLink(),
             &window_.supportLink()}) {
        EXPECT_EQ(widget(*c).geometry(), before[k++]);
    }
    EXPECT_EQ(window_.layoutResolver()->objects.size(), 5u);
}

TEST_F(LayoutTest, a_narrow_panel_squeezes_the_support_link_to_nothing) {
    widget(window_.frame()).resize(120, 200);
    QApplication::processEvents();
    // The margins, the gaps and the two labels before it already use up the 120 pixels. The width
    // left over is held at zero instead of turning negative.
    EXPECT_EQ(widget(window_.supportLink()).width(), 0);
    EXPECT_EQ(widget(window_.helpText()).width(), 120);
}

TEST(layout_rounding, halves_go_away_from_zero) {
    // The negative halves tell this rule from adding 0.5 and rounding down, which turns -2.5 into
    // -2. The value 2.5 tells it from rounding to even, which gives 2.
    const struct {
        double value;
        int rounded;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {0.5, 1}, {-0.5, -1}, {2.4999, 2}, {-7.6, -8}, {3.0, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfAwayFromZero(c.value), c.rounded) << c.value;
    }
}

}  // namespace
}  // namespace duoglance

namespace duoglance {
namespace {

class ResultViewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The lambda reads the field at each call, so a test can change the screen between two
        // comparisons by assigning to screen_.
        window_.setScreenSizeSource([this] { return screen_; });
    }
    // Compares two uniform images of the given size, as a drop would.
    void compare(int width, int height, std::uint8_t level = 0) {
        // The size is part of both names, so two calls with the same size overwrite the same
        // inputs and the same output file, which the test on replacing a shown file relies on.
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + ".png";
        const std::string a = at(std::string("a").append(size));
        const std::string b = at(std::string("b").append(size));
        test::writePng(a, test::uniformImage(width, height, {10, 20, 30, 255}));
        // Only blue differs between the two pictures, 30 in the first and level in the second, so
        // a level of 30 makes them equal.
        test::writePng(b, test::uniformImage(width, height, {10, 20, level, 255}));
        // Skips the drag and goes straight to the request, so it works whichever control is
        // visible.
        window_.request().onDrop({a, b});
        QApplication::processEvents();
    }
    ScreenSize screen_{1920, 1080};
};

TEST_F(ResultViewTest, pictures_larger_than_100_pixels_size_the_client_area) {
    // A picture that fits gives its own size plus 5. One that exceeds the screen in either
    // direction gives the screen less 5 in both: 3000x500 is too wide only, yet the height becomes
    // 1080 - 5 = 1075 as well.
    const struct {
        int width, height;
        toolkit::Size client;
    } cases[] = {
        {3000, 500, {1915, 1075}},
        {1920, 1080, {1925, 1085}},  // as large as the screen is not too large
        {1917, 1000, {1922, 1005}},
        {800, 600, {805, 605}},
        {101, 101, {106, 106}},  // narrower than the status line that the last one left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const QPoint corner = widget(window_.frame()).pos();
        compare(c.width, c.height);
        EXPECT_EQ(window_.frame().clientSize(), c.client);
        // Resizing must leave the window where the user put it instead of centring it again.
        EXPECT_EQ(widget(window_.frame()).pos(), corner);
        EXPECT_TRUE(window_.picture().isVisible());
        EXPECT_FALSE(window_.helpText().isVisible());
        EXPECT_EQ(window_.picture().bitmap().size(), (toolkit::Size{c.width, c.height}));
        // The picture fills the upper area that the layout gives it.
        EXPECT_EQ(widget(window_.picture()).geometry(), widget(window_.helpText()).geometry());
        EXPECT_EQ(widget(window_.picture()).width(), c.client.width);
    }
}

TEST_F(ResultViewTest, the_screen_size_is_read_on_every_comparison) {
    compare(800, 600);
    EXPECT_EQ(window_.frame().clientSize(), (toolkit::Size{805, 605}));
    screen_ = {640, 480};
    compare(800, 600, 1);
    // The same picture now exceeds the smaller screen, which gives 640 - 5 by 480 - 5.
    EXPECT_EQ(window_.frame().clientSize(), (toolkit::Size{635, 475}));
}

TEST_F(ResultViewTest, small_pictures_change_nothing_and_the_help_text_never_returns) {
    const toolkit::Size start = window_.frame().clientSize();
    // A width of exactly 100 still counts as small, although the height is 400. The comparison
    // runs and is reported, but nothing is shown.
    compare(100, 400);
    EXPECT_EQ(window_.frame().clientSize(), start);
    EXPECT_TRUE(window_.helpText().isVisible());
    EXPECT_FALSE(window_.picture().isVisible());
    EXPECT_THAT(messageOf(status()),
                ::testing::EndsWith("% Similarity - a100x400.png b100x400.png"));

    compare(800, 600);
    const QImage shown = toolkit::qt::pixmap(window_.picture().bitmap()).toImage();
    compare(50, 50, 200);
    EXPECT_EQ(window_.frame().clientSize(), (toolkit::Size{805, 605}));
    // The earlier picture stays in view, so the status line now speaks of a newer pair than the
    // one on display.
    EXPECT_EQ(toolkit::qt::pixmap(window_.picture().bitmap()).toImage(), shown);
    EXPECT_TRUE(window_.picture().isVisible());
    EXPECT_FALSE(window_.helpText().isVisible());
    EXPECT_THAT(messageOf(status()), ::testing::EndsWith("% Similarity - a50x50.png b50x50.png"));
}

TEST_F(ResultViewTest, the_shown_file_can_be_replaced_by_the_next_run_of_the_pair) {
    ErrorBoxes boxes;
    compare(300, 200, 30);
    const QImage first = toolkit::qt::pixmap(window_.picture().bitmap()).toImage();
    compare(300, 200, 230);  // the same names, a different second picture
    // Writing over the file succeeds while its earlier content is on display, so the shown bitmap
    // does not keep the file from being replaced.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_NE(toolkit::qt::pixmap(window_.picture().bitmap()).toImage(), first);
    // What is shown is the file on disk, JPEG noise and all.
    const Image onDisk = loadImage(at("diff-a300x200.b300x200.jpg"));
    const QImage shown = toolkit::qt::pixmap(window_.picture().bitmap())
                             .toImage()
                             .convertToFormat(QImage::Format_RGBA8888);
    const QColor middle = shown.pixelColor(150, 100);
    // Pixels are stored row by row: row 100 of a picture 300 wide, column 150, is index 100 * 300
    // + 150 = 30150, the same point as above.
    const Pixel& pixel = onDisk.data[100 * 300 + 150];
    EXPECT_EQ(middle.red(), pixel[0]);
    EXPECT_EQ(middle.blue(), pixel[2]);
}

TEST(read_bitmap, reads_pictures_beyond_qts_default_allocation_limit) {
    TempDir dir;
    // At 4 bytes a pixel this takes 6000 * 5600 * 4 = 134,400,000 bytes, just above the limit of
    // 134,217,728.
    QImage large(6000, 5600, QImage::Format_RGB32);  // 134 MB decoded, over Qt's 128 MiB
    large.fill(QColor(40, 80, 120));
    const std::string path = dir.file("large.jpg");
    ASSERT_TRUE(large.save(QString::fromStdString(path), "JPG", 10));
    EXPECT_EQ(toolkit::readBitmap(path).size(), (toolkit::Size{6000, 5600}));
}

TEST_F(ResultViewTest, a_picture_that_cannot_be_read_back_reaches_the_error_box) {
    ErrorBoxes boxes;
    test::writePng(at("a.png"), test::uniformImage(300, 200, {1, 2, 3, 255}));
    test::writePng(at("b.png"), test::uniformImage(300, 200, {1, 2, 3, 255}));
    // The screen is asked for after the file is written and before it is read back: spoil the
    // file right then.
    window_.setScreenSizeSource([&] {
        // The name has to be the output name of a.png and b.png, so that this replaces the JPEG
        // just written and the read that follows meets plain text.
        test::writeText(at("diff-a.b.jpg"), "not a picture any more");
        return screen_;
    });
    dragOnto(&window_.helpText(), {at("a.png"), at("b.png")});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_THAT(boxes.shown[0].text, ::testing::StartsWith("wBitmap creation failed"));
    EXPECT_THAT(boxes.shown[0].text, ::testing::EndsWith(" [wBitmapError]"));
    EXPECT_EQ(window_.frame().clientSize(), (toolkit::Size{305, 205}));  // already resized
    // The picture takes the help text's place only after it has been read, so a failed read leaves
    // the help text on screen.
    EXPECT_TRUE(window_.helpText().isVisible());
    // The summary is not set either: the error ends the run before the result is reported.
    EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace duoglance
