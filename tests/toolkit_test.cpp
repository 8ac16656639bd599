// The toolkit's controls on their own, outside the main window: who deletes whom, and how texts
// from outside are shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QTextEdit>
#include <QToolTip>
#include <QWidget>

#include <memory>
#include <string>

#include "toolkit/display_text.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/qt/native.hpp"
#include "toolkit/static_text.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"

namespace duoglance::toolkit {
namespace {

TEST(toolkit_controls, a_child_deleted_alone_leaves_its_parent_and_the_frame_deletes_the_rest) {
    auto frame = std::make_unique<Frame>("frame", Style{});
    auto* panel = new Panel(frame.get());
    auto* box = new TextBox(panel, {styles::multiline, 0});
    auto* label = new StaticText(panel, "label", {});
    auto* bar = new StatusBar(frame.get());
    const QPointer<QWidget> boxWidget = &qt::widget(*box);
    const QPointer<QWidget> labelWidget = &qt::widget(*label);
    const QPointer<QWidget> panelWidget = &qt::widget(*panel);
    const QPointer<QWidget> barWidget = &qt::widget(*bar);

    delete box;
    EXPECT_TRUE(boxWidget.isNull());
    ASSERT_FALSE(labelWidget.isNull());
    label->setRectangle({1, 2, 30, 40});  // its sibling lives on, with its parent
    EXPECT_EQ(label->rectangle(), (Rect{1, 2, 30, 40}));

    frame.reset();
    EXPECT_TRUE(labelWidget.isNull());
    EXPECT_TRUE(panelWidget.isNull());
    EXPECT_TRUE(barWidget.isNull());
}

TEST(toolkit_controls, a_status_bar_tool_tip_is_shown_as_plain_text_whatever_it_holds) {
    auto frame = std::make_unique<Frame>("frame", Style{});
    auto* bar = new StatusBar(frame.get());
    bar->setToolTip({"1 first: <b>bold</b> & 写真.png, fitted", "x 1, y 2"});
    EXPECT_EQ(bar->toolTip(), "1 first: <b>bold</b> & 写真.png, fitted\nx 1, y 2");
    const QString shown = qt::widget(*bar).toolTip();
    EXPECT_TRUE(shown.contains("&lt;b&gt;bold&lt;/b&gt; &amp; 写真.png")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("<br>x 1, y 2")) << shown.toStdString();
    // Resting on a part, which has no tip of its own, shows the bar's.
    bar->setPartText(1, "3 difference, fitted");
    auto* part = qt::widget(*bar).findChildren<QLabel*>().back();
    QHelpEvent rest(QEvent::ToolTip, QPoint(1, 1), part->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(part, &rest);
    EXPECT_EQ(QToolTip::text(), shown);
    QToolTip::hideText();
    bar->setToolTip({});
    EXPECT_TRUE(qt::widget(*bar).toolTip().isEmpty());
    EXPECT_EQ(bar->toolTip(), "");
}

// What a control shows: the bytes decoded as Qt decodes them, then every control character
// replaced. displayText does the replacing on the UTF-8 bytes, before the platform decodes them;
// both orders must give the same characters, also next to bytes that are not UTF-8.
QString decodedThenReplaced(const std::string& bytes) {
    QString shown = QString::fromStdString(bytes);
    for (QChar& c : shown) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != u'\t') || (code >= 0x7F && code <= 0x9F)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

TEST(display_text, control_characters_become_replacement_characters_as_after_decoding) {
    using namespace std::string_literals;  // the row with a NUL keeps its length
    const std::string rows[] = {
        "plain name.png",
        "tab\tstays, bell\a, escape\x1b[8m, delete\x7f",
        "a nul \0 inside"s,
        "C1 csi \xc2\x9b and nbsp \xc2\xa0, \xc2\x80 and \xc2\x9f at the edges",
        "accents \xc3\xa9, CJK \xe5\x9b\xbe, emoji \xf0\x9f\x99\x82",
        "a lone lead \xc2 at the end \xc2",
        "leads before a C1: \xe2\xc2\x9b \xf0\x9f\xc2\x9b \xc2\xc2\x9b",
        "stray continuation \x9b, overlong \xc0\x9b \xc1\x9b \xe0\x82\x9b",
        "surrogate \xed\xa0\x80, past the last \xf4\x90\x80\x80, \xff\xfe",
        "truncated three \xe2\x82 then \x1b and four \xf0\x9f\x99",
    };
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        EXPECT_EQ(QString::fromStdString(displayText(row)), decodedThenReplaced(row));
    }
    EXPECT_EQ(displayText("bell\a \xc2\x9b"), "bell\xef\xbf\xbd \xef\xbf\xbd");
}

}  // namespace
}  // namespace duoglance::toolkit
