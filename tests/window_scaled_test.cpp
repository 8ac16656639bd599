// The window on a scaled screen: run with QT_SCALE_FACTOR at 1.5 and 2 (tests/CMakeLists.txt),
// on Qt's offscreen platform. Qt scales the toolkit's pixels; the window is its 410 x 320 times
// the scale in device pixels, nothing of the row of links is cut, and the viewer's 100 % puts
// one image pixel on one device pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/test_support.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/hyperlink.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/qt/native.hpp"
#include "toolkit/static_text.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/main_window.hpp"
#include "window/picture_viewer.hpp"

namespace duoglance {
namespace {

using toolkit::qt::widget;

double wantedScale() {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    return factor != nullptr ? std::strtod(factor, nullptr) : 1.0;
}

// An image whose every pixel differs from its neighbours, so that a pixel drawn twice, left out
// or blended shows.
Image patterned(int width, int height) {
    Image image = test::uniformImage(width, height, Pixel{0, 0, 0, 255});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.data[static_cast<std::size_t>(y) * width + x] = Pixel{
                static_cast<std::uint8_t>(x * 37 % 256), static_cast<std::uint8_t>(y * 59 % 256),
                static_cast<std::uint8_t>((x * 11 + y * 13) % 256), 255};
        }
    }
    return image;
}

class ScaledWindowTest : public ::testing::Test {
protected:
    MainWindow window_{"duoglance"};
    test::TempDir dir_;
    double scale_ = wantedScale();

    void SetUp() override {
        window_.setScreenSizeSource([] { return ScreenSize{1920, 1080}; });
        window_.show();
        QApplication::processEvents();
    }
    QWidget& frame() { return widget(window_.frame()); }
};

TEST_F(ScaledWindowTest, the_window_is_its_size_times_the_scale_and_the_row_of_links_is_whole) {
    ASSERT_GT(scale_, 1.0) << "run with QT_SCALE_FACTOR set";
    EXPECT_DOUBLE_EQ(window_.picture().pixelRatio(), scale_);
    EXPECT_DOUBLE_EQ(window_.frame().pixelRatio(), scale_);
    // The toolkit's pixels stay what they are at 96 dots per inch; the device has more.
    // caption and borders included: 615 x 480 or 820 x 640 device pixels.
    const toolkit::Size outer = window_.frame().outerSize();
    EXPECT_EQ(outer, (toolkit::Size{kWindowWidth, kWindowHeight}));
    EXPECT_EQ(
        QSize(int(std::lround(outer.width * scale_)), int(std::lround(outer.height * scale_))),
        QSize(int(std::lround(kWindowWidth * scale_)), int(std::lround(kWindowHeight * scale_))));
    // What the window draws has the device's pixels.
    EXPECT_EQ(frame().grab().size(), frame().size() * scale_);
    const toolkit::Rect help = window_.helpText().rectangle();
    const toolkit::Size panel = window_.panel().size();
    EXPECT_EQ(help.width, panel.width);
    int left = 0;
    for (toolkit::Control* control : {static_cast<toolkit::Control*>(&window_.visitLabel()),
                                      static_cast<toolkit::Control*>(&window_.homeLink()),
                                      static_cast<toolkit::Control*>(&window_.supportLink())}) {
        auto& label = dynamic_cast<QLabel&>(widget(*control));
        SCOPED_TRACE(label.text().toStdString());
        const toolkit::Rect r = control->rectangle();
        EXPECT_EQ(r.left, left + 10);
        EXPECT_EQ(r.top, help.top + help.height);
        EXPECT_EQ(r.top + r.height, panel.height);
        // In the fractions of a pixel the scaled font really takes.
        const QFontMetricsF metrics(label.font(), &label);
        EXPECT_GE(r.width, metrics.horizontalAdvance(label.text()));
        EXPECT_GE(r.height, metrics.height());
        left = r.left + r.width;
    }
    EXPECT_EQ(left, panel.width - 10);
}

TEST_F(ScaledWindowTest, one_hundred_percent_puts_one_image_pixel_on_one_device_pixel) {
    const std::string first = dir_.file("première 😀.png");
    const std::string second = dir_.file("写真 two.png");
    const Image image = patterned(300, 200);
    test::writePng(first, image);
    test::writePng(second, patterned(300, 200));
    window_.request().onDrop({first, second});
    QApplication::processEvents();
    ASSERT_TRUE(window_.viewer().holdsImages());
    for (const Qt::Key key : {Qt::Key_1, Qt::Key_F}) {
        QTest::keyClick(&frame(), key);
        QApplication::processEvents();
    }
    const ViewGeometry view = window_.viewer().geometry();
    EXPECT_NEAR(deviceScale(view), 1.0, 1e-12);
    EXPECT_EQ(window_.statusBar().partText(kViewPart), "1 first: première 😀.png, 100%");
    // The picture's corner on a device pixel, and every device pixel one image pixel.
    const double left = view.left * scale_;
    const double top = view.top * scale_;
    ASSERT_NEAR(left, std::round(left), 1e-9);
    ASSERT_NEAR(top, std::round(top), 1e-9);
    const QImage shot = widget(window_.picture()).grab().toImage();
    ASSERT_NEAR(shot.width(), widget(window_.picture()).width() * scale_, 1.0);
    int checked = 0;
    for (int y = 0; y < image.height; y += 3) {
        for (int x = 0; x < image.width; x += 1) {
            const int dx = x + int(std::lround(left));
            const int dy = y + int(std::lround(top));
            if (dx < 0 || dy < 0 || dx >= shot.width() || dy >= shot.height()) {
                continue;
            }
            const Pixel& want = image.data[static_cast<std::size_t>(y) * image.width + x];
            const QRgb got = shot.pixel(dx, dy);
            ASSERT_EQ(qRed(got), want[0]) << x << "," << y;
            ASSERT_EQ(qGreen(got), want[1]) << x << "," << y;
            ASSERT_EQ(qBlue(got), want[2]) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace duoglance
