// The main of the window tests: one application object for all of them, on the offscreen
// platform unless the environment names another.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <csignal>

#include "toolkit/application.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    (void)std::signal(SIGXFSZ, SIG_IGN);  // cannot fail for a valid signal
    ::testing::InitGoogleTest(&argc, argv);
    duoglance::toolkit::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
