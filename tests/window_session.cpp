// window_session FIRST SECOND: one whole session of the window on the offscreen platform, for
// the leak checkers and the tests of interrupted writes: start-up as the program does it, one
// drop of the pair on the help text, and the window closed by the user. Exit status 0 when the drop
// produced its summary line.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <string>

#include "tests/window_support.hpp"
#include "toolkit/application.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/qt/native.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/main_window.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: window_session FIRST SECOND\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::vector<std::string> pair{argv[1], argv[2]};
    duoglance::prepareProcess();
    duoglance::toolkit::Application application(argc, argv);
    duoglance::MainWindow window("duoglance");
    window.show();
    bool compared = false;
    QTimer::singleShot(0, [&] {
        duoglance::test::dragOnto(&window.helpText(), pair);
        compared = window.statusBar().text().find("% Similarity - ") != std::string::npos;
        QTimer::singleShot(0, [&] { duoglance::toolkit::qt::widget(window.frame()).close(); });
    });
    application.runMessageLoop();
    std::printf("%s\n", window.statusBar().text().c_str());
    return compared ? 0 : 1;
}
