/*
 * Tests the picture viewer in two layers. The first tests work on plain ViewGeometry values,
 * without a widget: fit, zoom, pan, letterbox and the way back from a control point to an image
 * pixel. The others drive a real MainWindow through Qt events: a drop of two written PNG files
 * starts a comparison, then keys, wheel and mouse change the view, and the outcome is read from
 * the viewer, the status bar parts, the tool tip and the drawn control. A fresh drop leaves the
 * view stretched until a view key or a resize letterboxes it, and many expectations depend on that
 * order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/figures.hpp"
#include "engine/picture_style.hpp"
#include "tests/test_support.hpp"
#include "tests/window_support.hpp"
#include "toolkit/file_dialog.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/qt/native.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/main_window.hpp"
#include "window/picture_viewer.hpp"
#include "window/view_geometry.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using toolkit::qt::widget;

// ---- The arithmetic of zoom and pan -------------------------------------------------------

void expectNear(ViewPoint got, ViewPoint wanted) {
    // Points are mapped to the image and back in floating point, so they are compared with a small
    // tolerance and not for equality.
    EXPECT_NEAR(got.x, wanted.x, 1e-9);
    EXPECT_NEAR(got.y, wanted.y, 1e-9);
}

TEST(view_geometry, zooming_keeps_the_image_point_under_the_pointer) {
    const ViewGeometry fit = fittedGeometry(800, 600, 805, 605);
    // Three times the fitted scale, so the picture is larger than the control on both axes and the
    // rows that start here have room to move before an edge holds them.
    const ViewGeometry placed = zoomedAt(fit, {100.0, 100.0}, 3.0);
    const struct {
        const char* label;
        ViewGeometry from;
        ViewPoint at;
        double factor;
    } rows[] = {
        {"in from fitted, near a corner", fit, {3.5, 2.5}, kZoomStep},
        {"in from fitted, the middle", fit, {402.0, 301.0}, 2.0},
        {"in from fitted, far corner", fit, {804.0, 604.0}, kZoomStep},
        {"further in", placed, {640.25, 77.75}, kZoomStep},
        {"out, staying larger than the control", placed, {300.0, 300.0}, 1.0 / kZoomStep},
        {"three notches at once", placed, {10.0, 590.0}, std::pow(kZoomStep, 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The image point has to be taken from the view before the zoom. Afterwards it is checked
        // in both directions, which also shows that controlPointOf() and imagePointAt() undo each
        // other.
        const ViewPoint under = imagePointAt(row.from, row.at);
        const ViewGeometry zoomed = zoomedAt(row.from, row.at, row.factor);
        EXPECT_FALSE(zoomed.fitted);
        expectNear(controlPointOf(zoomed, under), row.at);
        expectNear(imagePointAt(zoomed, row.at), under);
    }
    // A fitted view starts from the scale that shows the whole image on both axes.
    EXPECT_DOUBLE_EQ(zoomedAt(fit, {0, 0}, 2.0).scale, 2.0 * 805.0 / 800.0);
    // Scales outside the limits are cut to the limit itself, so a huge or tiny factor still leaves
    // a usable view.
    EXPECT_DOUBLE_EQ(zoomedAt(placed, {0, 0}, 1e9).scale, kMaxZoom);
    EXPECT_DOUBLE_EQ(zoomedAt(placed, {0, 0}, 1e-9).scale, kMinZoom);
}

TEST(view_geometry, the_picture_is_held_against_the_controls_edges) {
    // Fitted, the scale is 0.5, and four times that is 2. Zooming around the middle puts image
    // point (400, 300) at (200, 150), so left is 200 - 800 = -600 and top is 150 - 600 = -450.
    const ViewGeometry big = zoomedAt(fittedGeometry(800, 600, 400, 300), {200, 150}, 4.0);
    ASSERT_EQ(big.scale, 2.0);  // 1600 x 1200 in a 400 x 300 control
    const ViewGeometry right = panned(big, 1e6, 1e6);
    EXPECT_EQ(right.left, 0.0);
    EXPECT_EQ(right.top, 0.0);
    // A larger picture may move until its far edge meets the control's: left stays within 400 -
    // 1600 = -1200 and 0, top within 300 - 1200 = -900 and 0.
    const ViewGeometry left = panned(big, -1e6, -1e6);
    EXPECT_EQ(left.left, 400.0 - 1600.0);
    EXPECT_EQ(left.top, 300.0 - 1200.0);
    // Both moves end inside the range, at -590 and -470, so they are applied in full.
    const ViewGeometry some = panned(big, 10.0, -20.0);
    EXPECT_EQ(some.left, big.left + 10.0);
    EXPECT_EQ(some.top, big.top - 20.0);
    // Smaller than the control: it stays wholly inside.
    const ViewGeometry small = zoomedAt(fittedGeometry(100, 100, 400, 300), {0, 0}, 0.25);
    EXPECT_EQ(panned(small, -50, -50).left, 0.0);
    // The fitted scale of 3 times 0.25 is 0.75, so the picture is 75 wide and its left edge stops
    // at 400 - 75 = 325.
    EXPECT_EQ(panned(small, 1e6, 1e6).left, 400.0 - 100.0 * small.scale);
    // A fitted view does not pan; a new control size keeps it fitted.
    const ViewGeometry fit = fittedGeometry(800, 600, 400, 300);
    EXPECT_EQ(panned(fit, 30, 30), fit);
    EXPECT_EQ(resizedControl(fit, 500, 500), fittedGeometry(800, 600, 500, 500));
    // In a control grown to 1000 the old left of -1200 would leave a gap of 600 at the right, so
    // the picture is pulled back until its right edge touches the control's.
    EXPECT_EQ(resizedControl(left, 1000, 300).left, 1000.0 - 1600.0);
}

TEST(view_geometry, a_control_without_pixels_keeps_the_view_and_finds_no_pixel) {
    // A side of 0 makes a scale of 0, and dividing by it gives infinities or NaN. Zoom and
    // pixel-for-pixel therefore have to leave such a view fitted, or the bad numbers would survive
    // into the next real size.
    for (const auto& [width, height] : {std::pair{300, 0}, std::pair{0, 200}, std::pair{0, 0}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const ViewGeometry fit = fittedGeometry(200, 150, width, height);
        for (const ViewGeometry& view :
             {zoomedAt(fit, {width / 2.0, height / 2.0}, kZoomStep), pixelForPixel(fit)}) {
            EXPECT_TRUE(view.fitted);
            const ViewGeometry grown = resizedControl(view, 600, 500);
            EXPECT_TRUE(std::isfinite(grown.left) && std::isfinite(grown.top));
            EXPECT_EQ(pixelAt(view, {150.0, 0.0}), std::nullopt);
        }
    }
}

TEST(view_geometry, a_letterboxed_fit_keeps_the_aspect_ratio_centred_in_the_control) {
    const struct {
        const char* label;
        int imageWidth, imageHeight, controlWidth, controlHeight;
        ViewRect drawn;
    } rows[] = {
        {"a wider control: bars left and right", 600, 400, 905, 405, {148.75, 0.0, 607.5, 405.0}},
        {"a higher control: bars above and below",
         600,
         400,
         605,
         800,
         {0.0, 198.333333333, 605.0, 403.333333333}},
        {"the picture's own shape: no bars", 200, 100, 400, 200, {0.0, 0.0, 400.0, 200.0}},
        {"smaller than the picture", 800, 200, 400, 400, {0.0, 150.0, 400.0, 100.0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // For the first row the scales are 905 / 600 = 1.508 and 405 / 400 = 1.0125. Letterboxing
        // takes the smaller for both axes: the width is 600 * 1.0125 = 607.5, and each bar is (905
        // - 607.5) / 2 = 148.75.
        const ViewGeometry stretched =
            fittedGeometry(row.imageWidth, row.imageHeight, row.controlWidth, row.controlHeight);
        const ViewRect whole = drawnRect(stretched);
        EXPECT_EQ(whole.width, row.controlWidth);  // the drop's own view fills the control
        EXPECT_EQ(whole.height, row.controlHeight);
        const ViewGeometry boxed = letterboxed(stretched);
        const ViewRect drawn = drawnRect(boxed);
        // The table's endless fractions are cut at nine decimals, hence a wider tolerance than
        // expectNear() has.
        EXPECT_NEAR(drawn.left, row.drawn.left, 1e-6);
        EXPECT_NEAR(drawn.top, row.drawn.top, 1e-6);
        EXPECT_NEAR(drawn.width, row.drawn.width, 1e-6);
        EXPECT_NEAR(drawn.height, row.drawn.height, 1e-6);
        EXPECT_NEAR(drawn.width / drawn.height, double(row.imageWidth) / row.imageHeight, 1e-9);
        // The corners map back to the image's, a bar holds no pixel.
        expectNear(imagePointAt(boxed, {drawn.left, drawn.top}), {0.0, 0.0});
        expectNear(imagePointAt(boxed, {drawn.left + drawn.width, drawn.top + drawn.height}),
                   {double(row.imageWidth), double(row.imageHeight)});
        // Rows without a bar on this side are passed over, as there is no point inside the control
        // to ask about.
        if (drawn.left >= 1.0) {
            EXPECT_EQ(pixelAt(boxed, {drawn.left - 0.5, drawn.top + 1.0}), std::nullopt);
        }
        if (drawn.top >= 1.0) {
            EXPECT_EQ(pixelAt(boxed, {drawn.left + 1.0, drawn.top - 0.5}), std::nullopt);
        }
        // Fitting again after a zoom, or in a resized control, stays letterboxed.
        const ViewGeometry refit = fitted(zoomedAt(boxed, {10.0, 10.0}, 2.0));
        // The whole geometry has to come back, so the zoomed view must have kept both sizes and
        // the letterbox flag although it was not fitted any more.
        EXPECT_EQ(refit, boxed);
        EXPECT_TRUE(resizedControl(boxed, 300, 900).letterboxed);
        // Zooming starts from the scale drawn.
        EXPECT_NEAR(zoomedAt(boxed, {drawn.left, drawn.top}, 1.0).scale,
                    drawn.width / row.imageWidth, 1e-9);
    }
}

TEST(view_geometry, pixel_for_pixel_keeps_the_middle_and_pixels_are_found_under_points) {
    const ViewGeometry fit = fittedGeometry(800, 600, 400, 300);
    const ViewGeometry one = pixelForPixel(fit);
    EXPECT_EQ(one.scale, 1.0);
    expectNear(imagePointAt(one, {200, 150}), imagePointAt(fit, {200, 150}));
    // The view began stretched, so fitting it again must give the stretched view and not a
    // letterboxed one.
    EXPECT_EQ(fitted(one), fit);
    // Points are divided by the scale and rounded down: 399.9 / 0.5 = 799.8 is pixel 799, and 9.9
    // / 4 = 2.475 is pixel 2. The far edge is outside, as 400 / 0.5 = 800 is one past the last
    // pixel. -0.1 must not be truncated to pixel 0.
    const struct {
        ViewGeometry view;
        ViewPoint at;
        std::optional<ImagePixel> pixel;
    } rows[] = {
        {fit, {0.5, 0.5}, ImagePixel{1, 1}},  // two image pixels per control pixel
        {fit, {399.9, 299.9}, ImagePixel{799, 599}},
        {fit, {400.0, 10.0}, std::nullopt},
        {fit, {-0.1, 10.0}, std::nullopt},
        {zoomedAt(fit, {0, 0}, 8.0), {9.9, 4.1}, ImagePixel{2, 1}},  // 4 control pixels each
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.at.x) + ", " + std::to_string(row.at.y));
        EXPECT_EQ(pixelAt(row.view, row.at), row.pixel);
    }
    EXPECT_TRUE(drawnSmooth(fit));
    EXPECT_TRUE(drawnSmooth(zoomedAt(fit, {0, 0}, 3.9)));   // 1.95 x
    EXPECT_FALSE(drawnSmooth(zoomedAt(fit, {0, 0}, 4.0)));  // 2 x: sharp blocks
}

// ---- The viewer in the window -------------------------------------------------------------

constexpr int kWidth = 200;
constexpr int kHeight = 150;
// The two colours differ by (190, 20, 0), which is the colour the difference view is expected to
// show inside the block.
constexpr Pixel kBackground{10, 20, 30, 255};
constexpr Pixel kChanged{200, 40, 30, 255};

// The second image: the first with a block of changed pixels at (50..99, 40..79).
Image secondImage() {
    // The block has 50 * 40 = 2000 of the 30000 pixels, the 6.667% the status bar tests expect.
    Image image = test::uniformImage(kWidth, kHeight, kBackground);
    for (int y = 40; y < 80; ++y) {
        for (int x = 50; x < 100; ++x) {
            image.data[static_cast<std::size_t>(y) * kWidth + x] = kChanged;
        }
    }
    return image;
}

// Grabbed pictures and view bitmaps can have different formats, so both are brought to one before
// a pixel is read.
QColor colourAt(const QImage& image, int x, int y) {
    return image.convertToFormat(QImage::Format_RGBA8888).pixelColor(x, y);
}

QColor colourOf(const Pixel& pixel) {
    return QColor(pixel[0], pixel[1], pixel[2], pixel[3]);
}

// Gives each test a shown window that already holds the result of dropping first_ and second_.
// Tests start in the stretched difference view, with highlight off, and change it through key,
// wheel and mouse events sent to the frame or the picture control.
class ViewerTest : public ::testing::Test {
protected:
    MainWindow window_{"duoglance"};
    // Must be declared before the two paths: members are initialised in this order, and the paths
    // call dir_.file().
    test::TempDir dir_;
    std::string first_ = dir_.file("première 😀.png");
    std::string second_ = dir_.file("写真 two.png");

    void SetUp() override {
        // A fixed screen size keeps the window's size after a drop independent of the machine the
        // test runs on.
        window_.setScreenSizeSource([] { return ScreenSize{1920, 1080}; });
        window_.show();
        QApplication::processEvents();
        test::writePng(first_, test::uniformImage(kWidth, kHeight, kBackground));
        test::writePng(second_, secondImage());
        window_.request().onDrop({first_, second_});
        QApplication::processEvents();
        // A fatal failure in SetUp() skips the test body, so the tests may take the images for
        // granted.
        ASSERT_TRUE(window_.viewer().holdsImages());
    }
    // The chooser is set by a free function and outlives the test, while the one set below refers
    // to local variables of its test. It has to be reset before another test can open the dialog.
    void TearDown() override { toolkit::setFileChooser({}); }

    QWidget& frame() { return widget(window_.frame()); }
    QWidget& picture() { return widget(window_.picture()); }
    // Keys go to the frame, not to the picture control. The events are processed before returning,
    // so layout and repaints are done when the caller looks.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&frame(), static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    std::string part(int k) { return window_.statusBar().partText(k); }
    // The picture control as drawn on screen.
    QImage drawn() { return picture().grab().toImage(); }
    // The bitmap the viewer handed to the control, at image size and before any scaling. It is
    // null while the control shows the difference file, so views with pixels of their own can be
    // told apart.
    QImage viewImage() { return toolkit::qt::image(window_.picture().viewBitmap()); }
    // Control pixels per image pixel of the fitted view, on the smaller axis.
    double fitScale() {
        return std::min(picture().width() / double(kWidth), picture().height() / double(kHeight));
    }
    // The control point where image point (x, y) lies in the fitted view.
    QPoint fittedPoint(double x, double y) {
        // Uses a scale per axis, so it is exact for the stretched view alone. In a letterboxed
        // view it is slightly off, which does no harm where the point lies well inside a block of
        // one colour.
        return QPoint(int(x * picture().width() / kWidth), int(y * picture().height() / kHeight));
    }
    void wheel(QPoint at, int units) {
        // The angle is in eighths of a degree, 120 for one notch of a usual wheel. sendEvent()
        // delivers at once, so the geometry can be read right after the call.
        QWheelEvent event(QPointF(at), QPointF(picture().mapToGlobal(at)), QPoint(),
                          QPoint(0, units), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&picture(), &event);
    }
};

TEST_F(ViewerTest, the_drop_opens_the_difference_file_as_before_and_names_the_view) {
    EXPECT_FALSE(window_.picture().hasView());  // the control's own stretched picture
    EXPECT_EQ(window_.viewer().view(), ViewKind::difference);
    EXPECT_EQ(part(kViewPart), "3 difference, fitted");
    // The part has the short text, the tool tip the full one. The PSNR follows from the block:
    // (190² + 20²) / 3 channels * 2000 / 30000 = 811.1 mean squared error, and 10 * log10(255² /
    // 811.1) = 19.04.
    EXPECT_EQ(part(kFiguresPart), "Changed: 2000 (6.667%)");
    EXPECT_EQ(window_.statusBar().toolTip(),
              "3 difference, fitted\nChanged: 2000 (6.667%), PSNR 19.04 dB");
    // Agrees with a mean absolute difference over four channels: (190 + 20) / 1020 * 2000 / 30000
    // = 1.373%, which leaves 98.627%.
    EXPECT_EQ(test::statusMessage(window_.statusBar().text()),
              "98.627% Similarity - première 😀.png 写真 two.png");
}

// A figure of a measure of its own joins the tool tip's figures only where the run measured
// it: the window's own runs do not, so their texts stay as they are.
TEST_F(ViewerTest, a_measured_gmsd_joins_the_figures_and_an_unmeasured_one_does_not) {
    DifferenceFigures figures;
    figures.changedPixels = 12;
    figures.changedPercent = 0.5;
    figures.psnr = 30.0;
    // Captures by reference, so the second call passes on the gmsd set in between. The figures are
    // made up and need not fit the images.
    const auto keep = [&] {
        window_.keepRunImages(RunImages{
            std::make_shared<const Image>(test::uniformImage(kWidth, kHeight, kBackground)),
            std::make_shared<const Image>(secondImage()), false, figures, first_, second_});
        QApplication::processEvents();
    };
    keep();
    EXPECT_EQ(window_.viewer().figuresText(), "Changed: 12 (0.500%), PSNR 30.00 dB");
    // Shown with four decimals, so 0.04106 becomes 0.0411.
    figures.gmsd = 0.04106;
    keep();
    EXPECT_EQ(window_.viewer().figuresText(), "Changed: 12 (0.500%), PSNR 30.00 dB, GMSD 0.0411");
    EXPECT_EQ(part(kFiguresPart), "Changed: 12 (0.500%)");
}

TEST_F(ViewerTest, a_view_key_or_a_resize_by_the_user_keeps_the_aspect_ratio) {
    // The program's own resize for the drop left the view stretched.
    ASSERT_FALSE(window_.viewer().geometry().letterboxed);
    const struct {
        const char* label;
        std::function<void()> act;
    } rows[] = {
        {"key 3", [&] { press(Qt::Key_3); }},
        {"key 1", [&] { press(Qt::Key_1); }},
        {"key H", [&] { press(Qt::Key_H); }},
        {"a resize",
         [&] {
             frame().resize(frame().width() + 300, frame().height());
             QApplication::processEvents();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row needs its own drop, because the action of the row before has left the view
        // letterboxed.
        window_.request().onDrop({first_, second_});  // a fresh result: stretched
        QApplication::processEvents();
        ASSERT_FALSE(window_.viewer().geometry().letterboxed);
        EXPECT_FALSE(window_.picture().hasView());
        row.act();
        const ViewGeometry view = window_.viewer().geometry();
        EXPECT_TRUE(view.fitted);
        EXPECT_TRUE(view.letterboxed);
        ASSERT_TRUE(window_.picture().hasView());
        const toolkit::Placement placed = window_.picture().placement();
        EXPECT_NEAR(placed.width / placed.height, double(kWidth) / kHeight, 1e-9);
        // Twice the left bar plus the picture gives the control's width when both bars are equally
        // wide.
        EXPECT_NEAR(placed.left * 2 + placed.width, picture().width(), 1e-6);  // centred
        EXPECT_NEAR(placed.top * 2 + placed.height, picture().height(), 1e-6);
        // ", fitted" has eight characters. The text before it differs from row to row.
        EXPECT_EQ(part(kViewPart).substr(part(kViewPart).size() - 8), ", fitted");
    }
    // Wider than the picture: a bar on each side, which holds no pixel.
    EXPECT_GT(window_.picture().placement().left, 100.0);
    // Relies on the loop ending with the resize row: the window is still 300 pixels wider than the
    // drop made it, so x = 10 lies in the left bar.
    QTest::mouseMove(&picture(), QPoint(10, picture().height() / 2));
    EXPECT_EQ(part(kPixelPart), "");
}

TEST_F(ViewerTest, the_parts_after_the_first_give_way_to_the_status_line) {
    const QList<QLabel*> parts = widget(window_.statusBar()).findChildren<QLabel*>();
    // findChildren() lists the labels in the order they were added, so the first is the status
    // line and 1 to 3 are the view, figures and pixel parts.
    ASSERT_EQ(parts.size(), 4);
    QLabel* line = parts[0];
    ASSERT_EQ(line->text().toStdString(), window_.statusBar().text());
    // 205 pixels wide: the status line takes them all.
    EXPECT_GE(line->width(), frame().width() - 60);  // less the grip and the gaps
    for (int k = 1; k < 4; ++k) {
        EXPECT_LE(parts[k]->width(), 1) << parts[k]->text().toStdString();
    }
    frame().resize(1600, frame().height());
    QApplication::processEvents();
    // With room enough each label is at least as wide as its text, so nothing is cut.
    for (QLabel* part : parts) {
        EXPECT_GE(part->width(), part->fontMetrics().horizontalAdvance(part->text()))
            << part->text().toStdString();
    }
    frame().resize(205, frame().height());  // and back
    QApplication::processEvents();
    EXPECT_GE(line->width(), frame().width() - 60);  // less the grip and the gaps
}

TEST_F(ViewerTest, the_tool_tip_follows_the_parts_it_holds_whole) {
    const std::string figures = "Changed: 2000 (6.667%), PSNR 19.04 dB";
    // The half keeps the truncation in fittedPoint() inside the wanted pixel. In a control 205
    // wide, 75.5 gives 77 and 77 / 1.025 = 75.1; a plain 75 would give 76 and so pixel 74.
    QTest::mouseMove(&picture(), fittedPoint(75.5, 60.5));
    const std::string readout = "x 75, y 60  1: 10,20,30,255  2: 200,40,30,255";
    EXPECT_EQ(window_.statusBar().toolTip(), "3 difference, fitted\n" + figures + "\n" + readout);
    press(Qt::Key_2);  // letterboxed: the same point of the control reads another pixel
    ASSERT_NE(part(kPixelPart), readout);
    EXPECT_EQ(window_.statusBar().toolTip(),
              "2 second: 写真 two.png, fitted\n" + figures + "\n" + part(kPixelPart));
    // The pointer leaving the picture ends the readout, and its line goes from the tip while the
    // other two stay.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&picture(), &leave);
    EXPECT_EQ(window_.statusBar().toolTip(), "2 second: 写真 two.png, fitted\n" + figures);
    // A result too small to be shown lets go of the images, and the tip with them.
    test::writePng(dir_.file("s1.png"), test::uniformImage(50, 50, kBackground));
    test::writePng(dir_.file("s2.png"), test::uniformImage(50, 50, kChanged));
    window_.request().onDrop({dir_.file("s1.png"), dir_.file("s2.png")});
    ASSERT_FALSE(window_.viewer().holdsImages());
    EXPECT_EQ(window_.statusBar().toolTip(), "");
}

// A 600 x 400 pair sizes the window to 605 pixels: every part after the summary line is either
// whole on the bar or whole in its tip, and the changed pixels keep a part of their own.
TEST(viewer_natural_size, every_part_is_readable_whole_at_the_size_a_drop_gives) {
    MainWindow window("duoglance");
    window.setScreenSizeSource([] { return ScreenSize{1920, 1080}; });
    window.show();
    QApplication::processEvents();
    test::TempDir dir;
    const std::string first = dir.file("vue générale 🌍 一.png");
    const std::string second = dir.file("vue générale 🌍 二.png");
    test::writePng(first, test::uniformImage(600, 400, kBackground));
    Image changed = test::uniformImage(600, 400, kBackground);
    // The first 87 pixels of the top row, so the changed share is 87 / 240000, small enough to
    // test the text of a nearly equal pair.
    for (int x = 0; x < 87; ++x) {
        changed.data[static_cast<std::size_t>(x)] = kChanged;
    }
    test::writePng(second, changed);
    window.request().onDrop({first, second});
    QApplication::processEvents();
    ASSERT_TRUE(window.viewer().holdsImages());
    QWidget& frame = widget(window.frame());
    ASSERT_EQ(frame.width(), 605);
    EXPECT_EQ(test::statusMessage(window.statusBar().text()),
              "99.993% Similarity - vue générale 🌍 一.png vue générale 🌍 二.png");
    // rfind() with position 0 can match at the very start alone, so this tests the beginning of
    // the text.
    EXPECT_EQ(window.statusBar().partText(kFiguresPart).rfind("Changed: 87 (", 0), 0u);

    auto& picture = widget(window.picture());
    QTest::mouseMove(&picture, QPoint(picture.width() / 2, picture.height() / 2));
    const QList<QLabel*> parts = widget(window.statusBar()).findChildren<QLabel*>();
    ASSERT_EQ(parts.size(), 4);
    std::vector<std::string> tipLines;
    std::string tip = window.statusBar().toolTip();
    // Cuts the tip into lines. The last one has no line break after it, so it is added when the
    // loop is done.
    for (std::size_t end = tip.find('\n'); end != std::string::npos; end = tip.find('\n')) {
        tipLines.push_back(tip.substr(0, end));
        tip.erase(0, end + 1);
    }
    tipLines.push_back(tip);
    // The part constants index the labels as well as partText(), which holds while the labels keep
    // the order in which the bar made them.
    for (int k = kViewPart; k <= kPixelPart; ++k) {
        const QLabel* label = parts[k];
        const std::string text = window.statusBar().partText(k);
        SCOPED_TRACE(text);
        // An empty text would fit any label and pass without having shown anything.
        ASSERT_FALSE(text.empty());
        const bool whole = label->width() >= label->fontMetrics().horizontalAdvance(label->text());
        // The figures may also count as readable through their longer form, since the tip holds
        // that one and not the part's short text.
        const bool inTip =
            std::find(tipLines.begin(), tipLines.end(), text) != tipLines.end() ||
            (k == kFiguresPart && std::find(tipLines.begin(), tipLines.end(),
                                            window.viewer().figuresText()) != tipLines.end());
        EXPECT_TRUE(whole || inTip);
    }
    // The whole figures, cut from the part, are in the tip.
    EXPECT_NE(std::find(tipLines.begin(), tipLines.end(), window.viewer().figuresText()),
              tipLines.end());
    // Makes sure the part really is the shorter text, or the check before it would say nothing
    // about a cut.
    EXPECT_GT(window.viewer().figuresText().size(),
              window.statusBar().partText(kFiguresPart).size());
    // The tip's tool tip markup is Qt's business: what Qt shows is the text, escaped.
    EXPECT_FALSE(widget(window.statusBar()).toolTip().isEmpty());
}

TEST_F(ViewerTest, keys_1_2_3_show_the_first_the_second_and_the_difference) {
    const Image secondPixels = secondImage();
    const struct {
        int key;
        ViewKind view;
        std::string name;
        QColor middle;  // of the block that changed
    } rows[] = {
        {Qt::Key_1, ViewKind::first, "1 first: première 😀.png, fitted", colourOf(kBackground)},
        {Qt::Key_2, ViewKind::second, "2 second: 写真 two.png, fitted", colourOf(kChanged)},
        {Qt::Key_3, ViewKind::difference, "3 difference, fitted", QColor(190, 20, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        press(row.key);
        EXPECT_EQ(window_.viewer().view(), row.view);
        EXPECT_EQ(part(kViewPart), row.name);
        const QPoint middle = fittedPoint(75, 60);  // of the block
        const QColor got = colourAt(drawn(), middle.x(), middle.y());
        // The tolerance allows for the scaling on screen and for the difference file, which is a
        // JPEG and so not exact. The colour is |200 - 10|, |40 - 20|, |30 - 30|.
        EXPECT_NEAR(got.red(), row.middle.red(), 12);
        EXPECT_NEAR(got.green(), row.middle.green(), 12);
        EXPECT_NEAR(got.blue(), row.middle.blue(), 12);
    }
    // A view is set but has no bitmap of its own: the control places the file it has already
    // loaded.
    EXPECT_TRUE(window_.picture().hasView());  // the difference file, letterboxed
    EXPECT_TRUE(window_.picture().viewBitmap().isNull());
    press(Qt::Key_2);
    EXPECT_EQ(colourAt(viewImage(), 75, 60), colourOf(kChanged));  // the pixels themselves
    EXPECT_EQ(colourAt(viewImage(), 10, 10), colourOf(kBackground));
}

TEST_F(ViewerTest, a_held_space_shows_the_other_image_until_it_comes_up) {
    press(Qt::Key_1);
    // A press without its release leaves the key held, and shownView() tells what is on display
    // meanwhile.
    QTest::keyPress(&frame(), Qt::Key_Space);
    EXPECT_EQ(window_.viewer().shownView(), ViewKind::second);
    EXPECT_EQ(part(kViewPart), "2 second: 写真 two.png, fitted");
    // The repeats of a held key change nothing.
    QTest::keyRelease(&frame(), Qt::Key_Space, Qt::NoModifier, -1);
    // Key repeat arrives as pairs of release and press marked as automatic. After the real release
    // such a pair must not bring the other image back.
    QTest::simulateEvent(&frame(), false, Qt::Key_Space, Qt::NoModifier, " ", true);
    QTest::simulateEvent(&frame(), true, Qt::Key_Space, Qt::NoModifier, " ", true);
    EXPECT_EQ(window_.viewer().shownView(), ViewKind::first);
    QTest::keyPress(&frame(), Qt::Key_Space);
    // The opposite case: an automatic release while the key is still down must not end the peek.
    QTest::simulateEvent(&frame(), false, Qt::Key_Space, Qt::NoModifier, " ", true);
    EXPECT_EQ(window_.viewer().shownView(), ViewKind::second);
    QTest::keyRelease(&frame(), Qt::Key_Space);
    EXPECT_EQ(window_.viewer().shownView(), ViewKind::first);
    // From the difference, Space shows the first image.
    press(Qt::Key_3);
    QTest::keyPress(&frame(), Qt::Key_Space);
    EXPECT_EQ(window_.viewer().shownView(), ViewKind::first);
    QTest::keyRelease(&frame(), Qt::Key_Space);
    EXPECT_EQ(window_.viewer().shownView(), ViewKind::difference);
    EXPECT_TRUE(window_.picture().hasView());  // the difference file, letterboxed
    EXPECT_TRUE(window_.picture().viewBitmap().isNull());
}

TEST_F(ViewerTest, h_switches_the_difference_between_the_file_and_the_highlight) {
    press(Qt::Key_1);
    // H pressed in another view goes to the difference and turns the highlight on in one step.
    press(Qt::Key_H);
    EXPECT_TRUE(window_.viewer().highlighted());
    EXPECT_EQ(window_.viewer().view(), ViewKind::difference);
    EXPECT_EQ(part(kViewPart), "3 difference: highlight, fitted");
    const QImage highlight = viewImage();
    ASSERT_EQ(highlight.size(), QSize(kWidth, kHeight));
    // Changed pixels red; the rest the first image's luma (18) faded 10 % towards white.
    EXPECT_EQ(colourAt(highlight, 75, 60), QColor(255, 0, 0));
    // Luma (2990 + 11740 + 3420 + 500) / 1000 = 18, then 18 + 237 * 0.1 = 41.7 rounds to 42. The
    // next check reads the pixel just left of the block, so the border is sharp in the bitmap.
    EXPECT_EQ(colourAt(highlight, 10, 10), QColor(42, 42, 42));
    EXPECT_EQ(colourAt(highlight, 49, 60), QColor(42, 42, 42));
    const QColor shown = colourAt(drawn(), fittedPoint(75, 60).x(), fittedPoint(75, 60).y());
    // Read from the screen, where scaling may blend neighbours, so the colour is tested by limits
    // and not exactly.
    EXPECT_GT(shown.red(), 240);
    EXPECT_LT(shown.green(), 15);
    press(Qt::Key_H);
    EXPECT_FALSE(window_.viewer().highlighted());
    EXPECT_TRUE(window_.picture().hasView());  // the difference file, letterboxed
    EXPECT_TRUE(window_.picture().viewBitmap().isNull());
}

TEST_F(ViewerTest, zoom_keys_change_the_scale_and_hold_it_across_views) {
    const double fit = fitScale();
    press(Qt::Key_Plus);
    // The zoom starts from the smaller axis scale although the view was stretched until now.
    EXPECT_DOUBLE_EQ(window_.viewer().geometry().scale, fit * kZoomStep);
    press(Qt::Key_Plus);
    press(Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(window_.viewer().geometry().scale, fit * kZoomStep);
    EXPECT_TRUE(window_.picture().hasView());  // the difference file, placed
    EXPECT_TRUE(window_.viewer().geometry().scale < 2.0 && window_.picture().placement().smooth);
    // 125 is the zoom step of 1.25 in percent: one step up from the fitted scale.
    EXPECT_EQ(part(kViewPart), "3 difference, " + std::to_string(std::lround(fit * 125)) + "%");
    // The whole placement is compared, position included, so a switch of view cannot shift the
    // picture by a fraction.
    const toolkit::Placement zoomed = window_.picture().placement();
    for (const int key : {Qt::Key_1, Qt::Key_2, Qt::Key_H}) {
        press(key);
        EXPECT_EQ(window_.picture().placement(), zoomed);
    }
    press(Qt::Key_F);
    EXPECT_EQ(window_.viewer().geometry().scale, 1.0);
    press(Qt::Key_0);
    EXPECT_TRUE(window_.viewer().geometry().fitted);
    EXPECT_NEAR(window_.picture().placement().width, fitScale() * kWidth, 1e-9);  // letterboxed
    EXPECT_NEAR(window_.picture().placement().height, fitScale() * kHeight, 1e-9);
    press(Qt::Key_Equal);  // Plus without Shift
    EXPECT_FALSE(window_.viewer().geometry().fitted);
}

TEST_F(ViewerTest, the_wheel_zooms_around_the_pointer_and_a_drag_pans) {
    press(Qt::Key_1);
    const QPoint at(60, 45);
    // A mouse position names a control pixel, and the point kept in place is the middle of that
    // pixel, half a pixel further on both axes.
    const ViewPoint pointer{60.5, 45.5};
    const ViewPoint under = imagePointAt(window_.viewer().geometry(), pointer);
    wheel(at, 3 * 120);
    const ViewGeometry zoomed = window_.viewer().geometry();
    EXPECT_NEAR(zoomed.scale, fitScale() * std::pow(kZoomStep, 3), 1e-9);
    expectNear(imagePointAt(zoomed, pointer), under);
    // Five notches in all, 1.25 to the fifth or about 3.05 times the fitted scale, which is past
    // the limit for smooth drawing.
    wheel(at, 2 * 120);
    EXPECT_FALSE(window_.picture().placement().smooth);  // above 2 x: sharp
    // Sharp blocks: the image's pixels (49, 40) and (50, 40) side by side, unblended.
    const ViewGeometry sharp = window_.viewer().geometry();
    // The column where image pixel 50, the first of the block, begins, at the middle of row 40.
    // The checks stand two to the left and one to the right of it, clear of the rounding.
    const QPoint edge = QPoint(int(std::lround(sharp.left + 50 * sharp.scale)),
                               int(std::lround(sharp.top + 40.5 * sharp.scale)));
    press(Qt::Key_2);
    const QImage shot = drawn();
    EXPECT_EQ(colourAt(shot, edge.x() - 2, edge.y()), colourOf(kBackground));
    EXPECT_EQ(colourAt(shot, edge.x() + 1, edge.y()), colourOf(kChanged));

    const ViewGeometry before = window_.viewer().geometry();
    QTest::mousePress(&picture(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&picture(), QPoint(90, 80));
    QTest::mouseRelease(&picture(), Qt::LeftButton, {}, QPoint(90, 80));
    // The pointer moved by (-10, -20) and the picture follows one to one. This holds because the
    // picture is larger than the control and no edge stops it here.
    EXPECT_DOUBLE_EQ(window_.viewer().geometry().left, before.left - 10);
    EXPECT_DOUBLE_EQ(window_.viewer().geometry().top, before.top - 20);
    const toolkit::Placement placement = window_.picture().placement();
    EXPECT_DOUBLE_EQ(placement.left, before.left - 10);
    EXPECT_DOUBLE_EQ(placement.width, kWidth * before.scale);
}

TEST_F(ViewerTest, the_pixel_under_the_pointer_is_read_out_from_both_images) {
    QTest::mouseMove(&picture(), fittedPoint(75.5, 60.5));
    EXPECT_EQ(part(kPixelPart), "x 75, y 60  1: 10,20,30,255  2: 200,40,30,255");
    QTest::mouseMove(&picture(), fittedPoint(3.5, 140.5));
    EXPECT_EQ(part(kPixelPart), "x 3, y 140  1: 10,20,30,255  2: 10,20,30,255");
    press(Qt::Key_F);  // pixel for pixel: the control is wider than the picture
    ASSERT_GT(picture().width(), kWidth);
    const ViewGeometry one = window_.viewer().geometry();
    // Pixel for pixel the picture is centred, so left ends in .0 or .5, and the half added to a
    // mouse position makes up for the truncation: with left 2.5, 2 + 50 + 0.5 - 2.5 = 50.
    QTest::mouseMove(&picture(), QPoint(int(one.left) + 50, int(one.top) + 40));
    EXPECT_EQ(part(kPixelPart), "x 50, y 40  1: 10,20,30,255  2: 200,40,30,255");
    QTest::mouseMove(&picture(), QPoint(int(one.left) + kWidth + 1, int(one.top) + 40));
    EXPECT_EQ(part(kPixelPart), "");  // beside the picture
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&picture(), &leave);
    EXPECT_EQ(part(kPixelPart), "");
}

TEST_F(ViewerTest, a_failed_drop_leaves_the_last_result_viewable_without_its_figures) {
    // A view other than the one a drop opens, and zoomed, so a drop that wrongly reset either
    // would show in the part's text.
    press(Qt::Key_2);
    press(Qt::Key_Plus);
    const std::string view = part(kViewPart);
    ASSERT_FALSE(part(kFiguresPart).empty());
    test::writeText(dir_.file("broken 壊れた.png"), "not a picture");
    const struct {
        const char* label;
        std::vector<std::string> drop;
        std::string message;
    } rows[] = {
        {"refused by name", {first_, second_, first_}, "Please provide exactly two image files"},
        {"types that differ", {first_, dir_.file("b.jpg")}, "Image types must be the same"},
        {"a file that does not decode",
         {dir_.file("broken 壊れた.png"), second_},
         "failed to load broken 壊れた.png - unknown image type"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The row before ended in the difference view. Zoom is kept across views, so going back to
        // the second image gives the same text again.
        press(Qt::Key_2);
        window_.request().onDrop(row.drop);
        EXPECT_EQ(test::statusMessage(window_.statusBar().text()), row.message);
        ASSERT_TRUE(window_.viewer().holdsImages());
        EXPECT_EQ(window_.viewer().view(), ViewKind::second);
        EXPECT_EQ(part(kViewPart), view);
        EXPECT_EQ(part(kFiguresPart), "");               // they were the last summary's
        EXPECT_EQ(window_.statusBar().toolTip(), view);  // and leave the tip too
        // The keys still show the last pair.
        press(Qt::Key_1);
        EXPECT_EQ(window_.viewer().view(), ViewKind::first);
        EXPECT_TRUE(window_.picture().hasView());
        press(Qt::Key_H);
        EXPECT_TRUE(window_.viewer().highlighted());
        // Turns the highlight off again, so the next row starts from the same state.
        press(Qt::Key_H);
    }
    // The next shown result replaces the images and brings its own figures.
    window_.request().onDrop({second_, first_});
    EXPECT_TRUE(window_.viewer().holdsImages());
    EXPECT_EQ(window_.viewer().view(), ViewKind::difference);
    EXPECT_EQ(part(kFiguresPart), window_.viewer().figuresPartText());
    EXPECT_FALSE(part(kFiguresPart).empty());
    EXPECT_EQ(window_.statusBar().toolTip(),
              window_.viewer().viewText() + "\n" + window_.viewer().figuresText());
    // A small result is not shown, and keeps nothing.
    test::writePng(dir_.file("s1.png"), test::uniformImage(50, 50, kBackground));
    test::writePng(dir_.file("s2.png"), test::uniformImage(50, 50, kChanged));
    window_.request().onDrop({dir_.file("s1.png"), dir_.file("s2.png")});
    EXPECT_FALSE(window_.viewer().holdsImages());
}

TEST_F(ViewerTest, ctrl_c_copies_the_status_line_and_ctrl_o_opens_what_the_dialog_picks) {
    press(Qt::Key_C, Qt::ControlModifier);
    const std::string line = window_.statusBar().text();
    // The copied text leaves out the first character of the status line.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), line.substr(1));

    // What the dialog returns, one entry for each Ctrl+O in order: cancelled, one file, two files.
    std::vector<std::vector<std::string>> picks{{}, {first_}, {second_, first_}};
    std::vector<std::string> captions;
    toolkit::setFileChooser(
        [&](toolkit::Control*, const std::string& caption, const toolkit::FileFilter& filter) {
            captions.push_back(caption);
            EXPECT_THAT(filter.patterns, ::testing::HasSubstr("*.png"));
            // Copied before the erase, which would end the life of the element.
            auto pick = picks.front();
            picks.erase(picks.begin());
            return pick;
        });
    press(Qt::Key_O, Qt::ControlModifier);  // cancelled: nothing changes
    EXPECT_EQ(window_.statusBar().text(), line);
    EXPECT_TRUE(window_.viewer().holdsImages());
    press(Qt::Key_O, Qt::ControlModifier);  // one file picked waits for its second
    EXPECT_EQ(test::statusMessage(window_.statusBar().text()),
              "Drop the image to compare with première 😀.png");
    press(Qt::Key_O, Qt::ControlModifier);
    // The two picked files make a pair of their own, in the order picked, and the file that was
    // waiting is not added as a third. The similarity is that of the first drop, as swapping the
    // images changes no distance.
    EXPECT_EQ(test::statusMessage(window_.statusBar().text()),
              "98.627% Similarity - 写真 two.png première 😀.png");
    EXPECT_TRUE(fs::exists(dir_.file("diff-写真 two.première 😀.jpg")));
    EXPECT_EQ(captions.size(), 3u);
}

TEST(viewer_keys, before_a_result_keys_are_left_to_the_focused_control) {
    MainWindow window("duoglance");
    window.show();
    QApplication::processEvents();
    // Sent to the help text, which has no result behind it yet: none of these keys may open the
    // picture or change the text.
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_H, Qt::Key_Plus, Qt::Key_Space}) {
        QTest::keyClick(static_cast<QWidget*>(&widget(window.helpText())), key);
    }
    EXPECT_FALSE(window.picture().isVisible());
    EXPECT_TRUE(window.helpText().isVisible());
    EXPECT_EQ(window.helpText().text(), kHelpText);  // read-only: the keys typed nothing
    EXPECT_EQ(window.statusBar().partText(kViewPart), "");

    // Ctrl+C copies the help text's selection, not the status line.
    auto& edit = static_cast<QTextEdit&>(widget(window.helpText()));
    edit.setFocus();
    edit.selectAll();
    // A known text first, so a copy that never happened cannot pass on what the clipboard held
    // from an earlier test.
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), edit.toPlainText());
}

}  // namespace
}  // namespace duoglance
