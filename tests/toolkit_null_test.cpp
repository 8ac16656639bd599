// The neutral toolkit and the window's logic on the null backend: what both real backends share
// (parent checks, bitmap failures, the pixels a view draws, refused drags), checked once without
// a display, and the window's main paths run through the platform's own error box, link opener
// and clipboard, which the Qt tests replace. It builds and runs in the Windows build too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front/result_view.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "tests/test_support.hpp"
#include "toolkit/application.hpp"
#include "toolkit/bitmap.hpp"
#include "toolkit/drop_target.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/hyperlink.hpp"
#include "toolkit/null/null_backend.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/static_text.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "toolkit/toolkit_errors.hpp"
#include "window/arguments.hpp"
#include "window/main_window.hpp"
#include "window/picture_viewer.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using toolkit::kDropCopy;
using toolkit::kDropNone;

// The message of a status line: without its leading blank and its " - hh:mm:ss".
std::string messageOf(const std::string& line) {
    // The last " - " is taken because the message may hold one itself, as "100.000% Similarity -
    // a.png b.png" does. For " Hi - 12:00:00" the dash is at 3, so two characters from position 1
    // are kept: "Hi". A line without a time is kept to its end.
    const std::size_t dash = line.rfind(" - ");
    return line.substr(1, dash == std::string::npos ? std::string::npos : dash - 1);
}

// The members' order matters: application_ is built from argc_ and argv_, so they are declared
// before it, and argv_ points into name_.
class toolkit_null : public ::testing::Test {
protected:
    int argc_ = 1;
    char name_[10] = "duoglance";
    char* argv_[2] = {name_, nullptr};
    toolkit::Application application_{argc_, argv_};

    // The null backend's records are reached through free functions, not through the fixture, so
    // they are reset here lest one test see the calls of another.
    void SetUp() override { toolkit::null::reset(); }
};

// Checks that the neutral constructors throw on a null parent before they call the backend: the
// message must match and the list of backend calls must stay empty.
TEST_F(toolkit_null, a_control_without_the_parent_its_kind_needs_is_refused_before_the_platform) {
    const struct {
        const char* what;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"panel", [] { toolkit::Panel panel(nullptr); },
         "wWindow creation failed: a panel or status bar needs a frame"},
        {"status bar", [] { toolkit::StatusBar bar(nullptr); },
         "wWindow creation failed: a panel or status bar needs a frame"},
        {"text box", [] { toolkit::TextBox box(nullptr, {}); },
         "wWindow creation failed: a child control needs a parent"},
        {"static text", [] { toolkit::StaticText text(nullptr, "x", {}); },
         "wWindow creation failed: a child control needs a parent"},
        {"hyperlink", [] { toolkit::Hyperlink link(nullptr, "x", "https://x.example/", {}); },
         "wWindow creation failed: a child control needs a parent"},
        {"picture", [] { toolkit::Picture picture(nullptr, {}); },
         "wWindow creation failed: a child control needs a parent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so that the empty list of calls below speaks of this control alone.
        toolkit::null::reset();
        try {
            c.make();
            ADD_FAILURE() << "made without its parent";
        } catch (const toolkit::wWindowError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_THAT(toolkit::null::calls(), ::testing::IsEmpty());
    }
    // With their parents they are made, each on its parent's native control.
    toolkit::Frame frame("t", {});
    // The panel serves as parent of the picture further down, so it has to be made first; the
    // expected calls follow the order of construction.
    auto* panel = new toolkit::Panel(&frame);
    new toolkit::StatusBar(&frame);
    new toolkit::Picture(panel, {});
    EXPECT_THAT(toolkit::null::calls(),
                ::testing::ElementsAre("createControl frame", "createControl panel",
                                       "createControl status bar", "createControl picture"));
}

// Line feeds between the given lines stay, while one inside a line becomes U+FFFD (the bytes ef bf
// bd). The two can be told apart only before the lines are joined, which is why setToolTip takes a
// list.
TEST_F(toolkit_null, a_status_bar_tool_tip_keeps_its_lines_and_shows_names_as_the_parts_do) {
    toolkit::Frame frame("frame", {});
    auto* bar = new toolkit::StatusBar(&frame);
    const struct {
        const char* label;
        std::vector<std::string> lines;
        std::string tip;
    } rows[] = {
        {"one line", {"3 difference, fitted"}, "3 difference, fitted"},
        {"lines joined by line feeds",
         {"2 second: 写真 two.png, 377%", "Changed: 87 (0.036%), PSNR 40.1 dB"},
         "2 second: 写真 two.png, 377%\nChanged: 87 (0.036%), PSNR 40.1 dB"},
        {"a line feed inside a name starts no line",
         {"1 first: été\n😀.png, fitted", "x 1, y 2"},
         "1 first: été\xef\xbf\xbd😀.png, fitted\nx 1, y 2"},
        {"an empty line keeps its place", {"", "b"}, "\nb"},
        {"no lines: no tip", {}, ""},
    };
    // The rows share one bar, so the last one, without lines, also shows that an earlier tip is
    // cleared.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        bar->setToolTip(row.lines);
        EXPECT_EQ(bar->toolTip(), row.tip);
    }
}

TEST_F(toolkit_null, bitmap_failures_are_worded_by_the_neutral_part_with_their_kind) {
    TempDir dir;
    test::writeText(dir.file("x.jpg"), "not a picture");
    // 3 x 2 pixels of 4 bytes make 24. The array needs the array deleter, since shared_ptr of a
    // plain element type would call delete instead of delete[].
    const auto pixels = std::shared_ptr<const std::uint8_t>(new std::uint8_t[24](),
                                                            std::default_delete<std::uint8_t[]>());
    // The refusal is in force for the whole table; the rows for a missing file and for a text file
    // must still give their own reasons.
    toolkit::null::refuseBitmaps(true);
    const struct {
        const char* what;
        std::function<void()> make;
        std::string text;
    } cases[] = {
        {"no pixels",
         [] {
             toolkit::bitmapOfPixels({0, 2}, nullptr);
         },
         "wBitmap creation failed: no pixels [wBitmapError]"},
        {"refused by the platform",
         [&] {
             toolkit::bitmapOfPixels({3, 2}, pixels);
         },
         "wBitmap creation failed: 3 x 2 pixels [wBitmapError]"},
        {"missing file", [&] { toolkit::readBitmap(dir.file("none.jpg")); },
         "wBitmap creation failed: cannot open: " + dir.file("none.jpg") + " [wBitmapError]"},
        {"not a picture", [&] { toolkit::readBitmap(dir.file("x.jpg")); },
         "wBitmap creation failed: cannot decode: " + dir.file("x.jpg") + " [wBitmapError]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.make();
            ADD_FAILURE() << "no error";
        } catch (...) {
            // Catching everything lets describeError add the kind in brackets, so an exception of
            // a wrong type fails on its text as well.
            EXPECT_EQ(describeError(std::current_exception()), c.text);
        }
    }
    // The same size and pixels are accepted once the refusal is lifted, so the refusal alone
    // caused the failure in the table.
    toolkit::null::refuseBitmaps(false);
    EXPECT_EQ(toolkit::bitmapOfPixels({3, 2}, pixels).size(), (toolkit::Size{3, 2}));
}

TEST(toolkit_reaching_pixels, only_whole_bitmap_pixels_inside_the_area_are_drawn) {
    using toolkit::Placement;
    // A worked row, the 4x zoom: the placement starts at -10, -6 and a bitmap pixel takes 4
    // control pixels. The area's columns 0 to 21 are bitmap columns 2.5 to 7.75, widened to 2 and
    // 8; its rows 0 to 10 are 1.5 to 4, widened to 1 and 4.
    const struct {
        const char* what;
        toolkit::Size bitmap;
        Placement placement;
        toolkit::Rect area;
        // right and bottom are one past the last pixel: a whole 10 x 8 bitmap gives 10 and 8.
        int left, top, right, bottom;  // all zero: nothing
    } cases[] = {
        {"pixel for pixel, all inside", {10, 8}, {0, 0, 10, 8}, {0, 0, 50, 50}, 0, 0, 10, 8},
        {"zoomed 4x, the area cuts inside pixels",
         {100, 100},
         {-10, -6, 400, 400},
         {0, 0, 21, 10},
         2,
         1,
         8,
         4},
        {"a dirty part in the middle",
         {100, 100},
         {0, 0, 200, 200},
         {51, 40, 10, 3},
         25,
         20,
         31,
         22},
        {"shrunk 2x: a pixel is half a control pixel",
         {100, 50},
         {0, 0, 50, 25},
         {0, 0, 10, 10},
         0,
         0,
         20,
         20},
        {"past the right edge", {10, 10}, {30, 0, 10, 10}, {0, 0, 30, 30}, 0, 0, 0, 0},
        {"touching the edge only", {10, 10}, {-10, 0, 10, 10}, {0, 0, 30, 30}, 0, 0, 0, 0},
        {"an empty bitmap", {0, 10}, {0, 0, 10, 10}, {0, 0, 30, 30}, 0, 0, 0, 0},
        {"a placement of no width", {10, 10}, {0, 0, 0, 10}, {0, 0, 30, 30}, 0, 0, 0, 0},
        {"an empty area", {10, 10}, {0, 0, 10, 10}, {5, 5, 0, 3}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const toolkit::ReachingPixels pixels =
            toolkit::reachingPixels(c.bitmap, c.placement, c.area);
        // As right is exclusive, a result with any pixel in it has at least 1 there, so 0 can mark
        // the rows that expect nothing.
        if (c.right == 0) {
            EXPECT_TRUE(pixels.empty());
            continue;
        }
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(pixels.left, c.left);
        EXPECT_EQ(pixels.top, c.top);
        EXPECT_EQ(pixels.right, c.right);
        EXPECT_EQ(pixels.bottom, c.bottom);
        // The drawn columns and rows cover the area's part of the placement, and no more than
        // one pixel past each side.
        const double areaRight = c.area.left + c.area.width;
        // In the 4x zoom column 2 starts at -10 + 2 x 4 = -2, at or before the area's left edge 0,
        // and ends at 2, inside the area: column 1 would be one too many.
        EXPECT_LE(pixels.x(pixels.left), std::max<double>(c.area.left, c.placement.left));
        EXPECT_GT(pixels.x(pixels.left) + pixels.perX, c.area.left);
        EXPECT_GE(pixels.x(pixels.right),
                  std::min(areaRight, c.placement.left + c.placement.width));
        // The same on the right: columns end at -10 + 8 x 4 = 22, which covers the edge at 21, and
        // the last one starts at 18, still inside.
        EXPECT_LT(pixels.x(pixels.right) - pixels.perX, areaRight);
    }
}

// The drag-enter handler's effect decides whether a drop reaches the drop handler. The cases go
// from no handler, over one that refuses, to one that accepts, all on the same target.
TEST_F(toolkit_null, a_refused_drag_drops_nothing_even_when_the_platform_delivers_its_drop) {
    toolkit::Frame frame("t", {});
    auto* panel = new toolkit::Panel(&frame);
    auto* box = new toolkit::TextBox(panel, {});
    auto* other = new toolkit::TextBox(panel, {});
    toolkit::DropTarget* target = toolkit::enableDropTarget(box);
    // Enabling a control twice gives back the first target, so handlers set on it stay in use.
    EXPECT_EQ(toolkit::enableDropTarget(box), target);
    std::vector<std::vector<std::string>> dropped;
    target->onDrop([&](const std::vector<std::string>& paths) { dropped.push_back(paths); });

    // No drag-enter handler: refused.
    EXPECT_EQ(toolkit::null::dragAndDrop(*box, {"a.png", "b.png"}), kDropNone);
    std::uint32_t asked = kDropNone;
    // The handler reads asked through a reference, so changing the variable later changes its
    // answer without setting a new handler.
    target->onDragEnter([&](std::uint32_t& effect) { effect = asked; });
    EXPECT_EQ(toolkit::null::dragAndDrop(*box, {"a.png", "b.png"}), kDropNone);
    EXPECT_THAT(dropped, ::testing::IsEmpty());

    asked = kDropCopy;
    // The paths are given out of alphabetical order to show that they arrive as dropped, unsorted.
    EXPECT_EQ(toolkit::null::dragAndDrop(*box, {"b.png", "a.png"}), kDropCopy);
    EXPECT_THAT(dropped, ::testing::ElementsAre(std::vector<std::string>{"b.png", "a.png"}));
    // A control not enabled takes no drag at all.
    EXPECT_FALSE(toolkit::null::acceptsDrops(*other));
    EXPECT_EQ(toolkit::null::dragAndDrop(*other, {"a.png", "b.png"}), kDropNone);
    // Still the one accepted drop: the drag onto the other box added nothing.
    EXPECT_EQ(dropped.size(), 1u);
}

// Adds a shown main window and a folder for its pictures. As a member of the derived class,
// window_ is destroyed before the base's application_, which has to outlive it.
class window_null : public toolkit_null {
protected:
    std::unique_ptr<MainWindow> window_;
    TempDir dir_;

    void SetUp() override {
        // The reset must come before the window is made, or it would wipe what the backend
        // recorded about the window's controls.
        toolkit_null::SetUp();
        window_ = std::make_unique<MainWindow>("duoglance");
        window_->show();
    }
    std::string at(const std::string& file) const { return dir_.file(file); }
    std::string status() { return window_->statusBar().text(); }
    // The first picture has seed 1, so a secondSeed of 1 gives two equal pictures and another seed
    // two different ones. A second call overwrites the pair under the same names.
    void writePair(int width, int height, std::uint32_t secondSeed) {
        test::writePng(at("a.png"), test::randomImage(width, height, 1));
        test::writePng(at("b.png"), test::randomImage(width, height, secondSeed));
    }
};

// Follows one drop through the whole window: the status line, the difference file next to the
// inputs, the frame's new size, the swap of help text for picture, and the view's name.
TEST_F(window_null, a_dropped_pair_is_compared_shown_and_described_in_the_status_bar) {
    writePair(200, 150, 1);
    EXPECT_EQ(toolkit::null::dragAndDrop(window_->helpText(), {at("a.png"), at("b.png")}),
              kDropCopy);
    EXPECT_EQ(messageOf(status()), "100.000% Similarity - a.png b.png");
    EXPECT_EQ(loadImage(at("diff-a.b.jpg")).width, 200);
    // The client area is the 200 x 150 picture plus 5 in both directions.
    EXPECT_EQ(window_->frame().clientSize(), (toolkit::Size{205, 155}));
    EXPECT_TRUE(window_->picture().isVisible());
    EXPECT_FALSE(window_->helpText().isVisible());
    EXPECT_EQ(toolkit::null::bitmapSize(window_->picture()), (toolkit::Size{200, 150}));
    // The viewer names the view it opened in the part after the status line.
    EXPECT_EQ(toolkit::null::partText(window_->statusBar(), kViewPart),
              window_->viewer().viewText());
    // Without this the comparison above would also pass with two empty texts.
    EXPECT_FALSE(window_->viewer().viewText().empty());
    // The picture takes drops as well: the next pair replaces the shown one.
    writePair(120, 110, 2);
    // Dropped on the picture, since the help text is hidden by now. The seeds differ, so only the
    // end of the message is checked, not the percentage.
    toolkit::null::dragAndDrop(window_->picture(), {at("a.png"), at("b.png")});
    EXPECT_THAT(messageOf(status()), ::testing::EndsWith("% Similarity - a.png b.png"));
    EXPECT_EQ(toolkit::null::bitmapSize(window_->picture()), (toolkit::Size{120, 110}));
    EXPECT_THAT(toolkit::null::errorBoxes(), ::testing::IsEmpty());
}

// The window compares as it always has (resampling), but its figures part writes every figure
// a run's figures hold, the sizes of a canvas and the rows of an alignment among them.
TEST_F(window_null, the_figures_show_the_sizes_and_rows_a_run_has) {
    // The figures are filled in by hand and no comparison runs, so both pictures can be the same
    // object.
    RunImages images;
    images.first = std::make_shared<const Image>(test::randomImage(120, 110, 1));
    images.second = images.first;
    images.figures.pixels = std::uint64_t{120} * 110;
    images.figures.changedPixels = 1200;
    // 1200 of 13200 pixels is 9.0909 percent, shown below as 9.091%.
    images.figures.changedPercent = 100.0 * 1200 / (120 * 110);
    window_->viewer().keep(images);
    const std::string plain = window_->viewer().figuresText();
    // Sizes and rows are left unset at first and must then not be mentioned at all; the text from
    // this stage is the start of the longer one expected later.
    EXPECT_EQ(plain.find("Sizes:"), std::string::npos);
    EXPECT_EQ(plain.find("Rows:"), std::string::npos);
    // The two additions agree with each other: 100 matched rows and 10 inserted ones make the
    // second picture's height of 110, against 100 for the first.
    images.figures.sizes = PairSizes{120, 100, 120, 110, SizeFit::pad};
    images.figures.rows =
        RowAlignment{{{RowStep::matched, 0, 0, 100}, {RowStep::inserted, 100, 100, 10}}, 10, 0};
    // The figures were changed in the test's own object, so they are handed to the viewer again.
    window_->viewer().keep(images);
    EXPECT_EQ(window_->viewer().figuresText(),
              plain +
                  ", Sizes: 120 x 100 and 120 x 110 (pad), Rows: 10 inserted in 1 band, 0 "
                  "removed in 0 bands, 1 matched run");
    // The short text for the status bar part keeps to the changed pixels, even when sizes and rows
    // are there.
    EXPECT_EQ(window_->viewer().figuresPartText(), "Changed: 1200 (9.091%)");
}

TEST_F(window_null, a_refused_drop_says_why_in_the_status_bar_and_changes_nothing_else) {
    writePair(50, 50, 2);
    test::writeText(at("x.png"), "hello");
    // Taken before the drops, to show that a refusal does not resize the frame as a result would.
    const toolkit::Size outer = window_->frame().outerSize();
    // a.xcf and b.jpg are never written, so the first two refusals must come from the names alone.
    // x.png exists but holds text, so it passes the name checks and fails only on loading.
    const struct {
        std::vector<std::string> files;
        std::string message;
    } cases[] = {
        {{at("a.xcf")}, "Invalid file: a.xcf"},
        {{at("a.png"), at("b.jpg")}, "Image types must be the same"},
        {{at("x.png"), at("b.png")}, "failed to load x.png - unknown image type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        toolkit::null::dragAndDrop(window_->helpText(), c.files);
        EXPECT_EQ(messageOf(status()), c.message);
        EXPECT_EQ(window_->frame().outerSize(), outer);
        EXPECT_TRUE(window_->helpText().isVisible());
        EXPECT_FALSE(window_->picture().isVisible());
    }
    // None of the refused drops may have got as far as writing a difference file.
    EXPECT_FALSE(fs::exists(at("diff-a.b.jpg")));
    // Refused input is reported in the status bar only; the error box is left to failures of the
    // run itself.
    EXPECT_THAT(toolkit::null::errorBoxes(), ::testing::IsEmpty());
}

// A single file is kept as the first of a pair, whether it comes from the arguments or from a
// drop, and the next single drop is compared with it.
TEST_F(window_null, one_file_given_at_start_waits_and_a_later_single_drop_completes_the_pair) {
    writePair(200, 150, 1);
    openArguments(*window_, window_->request(), {at("a.png")});
    EXPECT_EQ(window_->helpText().text(), waitingHelpText("a.png"));
    EXPECT_EQ(messageOf(status()), "Drop the image to compare with a.png");
    EXPECT_FALSE(fs::exists(at("diff-a.b.jpg")));
    // The order is kept: the waiting a.png is first and the dropped b.png second, in the message
    // as in the name of the difference file.
    EXPECT_EQ(toolkit::null::dragAndDrop(window_->helpText(), {at("b.png")}), kDropCopy);
    EXPECT_EQ(messageOf(status()), "100.000% Similarity - a.png b.png");
    EXPECT_TRUE(fs::exists(at("diff-a.b.jpg")));
    EXPECT_TRUE(window_->picture().isVisible());
    // The wait ended with the comparison: one file waits anew.
    toolkit::null::dragAndDrop(window_->picture(), {at("b.png")});
    // Had a.png still been waiting, this drop would have run a comparison instead of asking for a
    // partner.
    EXPECT_EQ(messageOf(status()), "Drop the image to compare with b.png");
    EXPECT_THAT(toolkit::null::errorBoxes(), ::testing::IsEmpty());
}

TEST_F(window_null,
       an_error_of_the_run_reaches_the_platforms_error_box_once_and_the_window_goes_on) {
    writePair(60, 60, 2);
    // One file alone puts a waiting message into the status bar, which gives the failed run a
    // known line to leave untouched.
    toolkit::null::dragAndDrop(window_->helpText(), {at("a.png")});
    const std::string before = status();
    // A folder of that name makes opening the file for writing fail on every system, without any
    // change of permissions.
    fs::create_directory(at("diff-a.b.jpg"));  // a folder where the file should go
    toolkit::null::dragAndDrop(window_->helpText(), {at("a.png"), at("b.png")});
    EXPECT_THAT(toolkit::null::errorBoxes(),
                ::testing::ElementsAre("Error: unhandled exception: Failed to write the image to " +
                                       at("diff-a.b.jpg") + " [IOError]"));
    EXPECT_THAT(toolkit::null::calls(), ::testing::Contains("showErrorBox text box"));
    // The whole line is compared, its time included, so writing the same message again at a later
    // second would show.
    EXPECT_EQ(status(), before);

    // remove() takes away an empty folder and throws on a full one, so this also shows that the
    // failed run left nothing inside.
    fs::remove(at("diff-a.b.jpg"));
    toolkit::null::dragAndDrop(window_->helpText(), {at("a.png"), at("b.png")});
    EXPECT_THAT(messageOf(status()), ::testing::EndsWith("% Similarity - a.png b.png"));
    // The boxes are not reset between the runs, so a count of one means that the second run added
    // none.
    EXPECT_EQ(toolkit::null::errorBoxes().size(), 1u);
}

TEST_F(window_null, keys_links_and_arguments_reach_the_systems_services) {
    // A click on a link opens its target through the platform.
    EXPECT_TRUE(toolkit::null::click(window_->supportLink()));
    EXPECT_THAT(toolkit::null::openedLinks(),
                ::testing::ElementsAre("mailto:help@duoglance.example"));
    // An option left over is named in the status line.
    openArguments(*window_, window_->request(), {"-x", at("a.png")});
    // The option is reported although a usable file follows it.
    EXPECT_EQ(messageOf(status()), std::string(kUnknownOption) + " -x");
    // Ctrl+C while the help text is up is the text box's; after a result it copies the line.
    const toolkit::KeyEvent ctrlC{'C', true, false, true};
    // False means that the window did not handle the key and leaves it to the focused control.
    EXPECT_FALSE(toolkit::null::key(window_->frame(), ctrlC));
    writePair(200, 150, 1);
    // The answer has to be ready before Ctrl+O, since the key opens the dialog and the comparison
    // has run by the time the call returns.
    toolkit::null::answerFileDialog({at("a.png"), at("b.png")});
    EXPECT_TRUE(toolkit::null::key(window_->frame(), {'O', true, false, true}));
    EXPECT_EQ(messageOf(status()), "100.000% Similarity - a.png b.png");
    EXPECT_TRUE(toolkit::null::key(window_->frame(), ctrlC));
    // The copied line loses its leading blank but keeps its time, hence substr(1) and not
    // messageOf().
    EXPECT_EQ(toolkit::null::clipboard(), status().substr(1));
    // A cancelled dialog changes nothing.
    EXPECT_TRUE(toolkit::null::key(window_->frame(), {'O', true, false, true}));
    // The prepared answer was used up by the first Ctrl+O. Status line and clipboard still agree,
    // so the cancelled dialog changed neither.
    EXPECT_EQ(toolkit::null::clipboard(), status().substr(1));
}

// Compares two layouts by their differences, so the test does not depend on margins or text
// widths.
TEST_F(window_null, a_resized_frame_lays_its_panel_out_again) {
    // The user's resizes reach the layout through the panel's size events alone.
    const auto rightEdge = [](toolkit::Control& control) {
        const toolkit::Rect r = control.rectangle();
        return r.left + r.width;
    };
    const auto bottomEdge = [](toolkit::Control& control) {
        const toolkit::Rect r = control.rectangle();
        return r.top + r.height;
    };
    // A first resize sets a known starting size, whatever the window chose when it was shown.
    toolkit::null::resize(window_->frame(), {600, 500});
    // Asserted, not just expected: if the panel does not follow the frame, the edges measured next
    // mean nothing.
    ASSERT_EQ(window_->panel().size(), window_->frame().clientSize());
    const int helpRight = rightEdge(window_->helpText());
    const int supportRight = rightEdge(window_->supportLink());
    const int rowBottom = bottomEdge(window_->supportLink());
    toolkit::null::resize(window_->frame(), {650, 540});
    EXPECT_EQ(window_->panel().size(), window_->frame().clientSize());
    // The frame grows by 50 in width (600 to 650) and 40 in height (500 to 540). Right edges must
    // move by the 50 and the link row's bottom by the 40, so both stay at the same distance from
    // the frame's border.
    EXPECT_EQ(rightEdge(window_->helpText()), helpRight + 50);
    EXPECT_EQ(rightEdge(window_->supportLink()), supportRight + 50);
    EXPECT_EQ(bottomEdge(window_->supportLink()), rowBottom + 40);
    // The help text may touch the link row but not reach into it.
    EXPECT_LE(bottomEdge(window_->helpText()), window_->supportLink().rectangle().top);
}

}  // namespace
}  // namespace duoglance
