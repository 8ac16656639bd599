#include "window/layout.hpp"

#include <algorithm>

#include "toolkit/hyperlink.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/static_text.hpp"
#include "toolkit/text_box.hpp"
#include "window/main_window.hpp"

namespace duoglance {

void layoutPanel(MainWindow& window) {
    const int width = window.panel().width();
    const int height = window.panel().height();
    const int row = std::max(
        {window.visitLabel().height(), window.homeLink().height(), window.supportLink().height()});
    const int top = height - row;
    window.helpText().setGeometry(0, 0, width, top);
    window.picture().setGeometry(0, 0, width, top);
    const int visitWidth = window.visitLabel().width();
    const int homeWidth = window.homeLink().width();
    window.visitLabel().setGeometry(10, top, visitWidth, row);
    window.homeLink().setGeometry(20 + visitWidth, top, homeWidth, row);
    window.supportLink().setGeometry(30 + visitWidth + homeWidth, top,
                                     width - 40 - visitWidth - homeWidth, row);
}

}  // namespace duoglance
