#include "toolkit/application.hpp"

#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "images/error.hpp"
#include "toolkit/error_box.hpp"

namespace duoglance::toolkit {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showErrorBox(qobject_cast<QWidget*>(receiver), std::current_exception());
        return true;
    }
}

int Application::runMessageLoop() {
    return exec();
}

namespace {

// The last warning before a fatal message says what went wrong ("could not connect to display
// :1"); the fatal message itself says that therefore nothing can start.
QString& lastWarning() {
    static QString warning;
    return warning;
}

void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            lastWarning() = message.section(QLatin1Char('\n'), 0, 0).trimmed();
        }
        // Standard error is all there is to tell; if it fails there is no one to tell that.
        (void)std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    QString line = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!lastWarning().isEmpty()) {
        line = lastWarning() + QStringLiteral(": ") + line;
    }
    (void)std::fprintf(stderr, "Error: unhandled exception: %s [%s]\n",
                       line.toLocal8Bit().constData(),
                       std::string(kindName(ErrorKind::wWindow)).c_str());
    (void)std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void routeStartupFailures() {
    qInstallMessageHandler(startupMessageHandler);
}

void setDesktopEntry(const std::string& id) {
    QGuiApplication::setDesktopFileName(QString::fromStdString(id));
}

void restoreMessageHandling() {
    qInstallMessageHandler(nullptr);
}

}  // namespace duoglance::toolkit
