/*
 * Runs the Qt application and catches what event handlers throw before it can unwind into Qt's
 * event loop. Each event passes through the notify override, which hands an escaped exception and
 * the control it belongs to over to the sink given at initialise. Separately, a message handler
 * can be installed around start-up: it prints ordinary messages to standard error, remembers the
 * latest warning and joins it to a fatal one. The application object, the report function and that
 * warning are function-local statics shared by the free functions.
 */
#include "toolkit/qt/application.hpp"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <exception>
#include <memory>

#include "toolkit/qt/control.hpp"

namespace duoglance::toolkit::qt {

namespace {

class Dispatch final : public QApplication {
public:
    Dispatch(int& argc, char** argv, platform::ErrorSink escaped)
        : QApplication(argc, argv), escaped_(escaped) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            escaped_(ownerOf(receiver), std::current_exception());
            // The event counts as handled, so the loop carries on after the error has been
            // reported.
            return true;
        }
    }

private:
    static toolkit::Control* ownerOf(QObject* receiver) {
        // The receiver may be an inner Qt object such as a text box's viewport, so the walk goes
        // up the parents. A control whose events are already cleared is passed over for the next
        // one above it; null means no owner was found.
        for (QObject* object = receiver; object != nullptr; object = object->parent()) {
            const auto* control = dynamic_cast<platform::Control*>(object);
            if (control != nullptr && control->events != nullptr) {
                return &control->events->control();
            }
        }
        return nullptr;
    }

    platform::ErrorSink escaped_;
};

std::unique_ptr<Dispatch>& application() {
    static std::unique_ptr<Dispatch> made;
    return made;
}

platform::StartupFailureSink& startupReport() {
    static platform::StartupFailureSink report = nullptr;
    return report;
}

// The last warning before a fatal message says what went wrong ("could not connect to display
// :1"); the fatal message itself says that therefore nothing can start.
QString& lastWarning() {
    static QString warning;
    return warning;
}

void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        // Critical messages are remembered as well as warnings; debug and info text must not
        // replace the cause kept for the fatal line.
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
    startupReport()(line.toLocal8Bit().toStdString());
}

}  // namespace

void initialise(int& argc, char** argv, platform::ErrorSink escaped) {
    // QApplication keeps the reference to argc, so argc and argv must stay valid until terminate.
    application() = std::make_unique<Dispatch>(argc, argv, escaped);
}

void terminate() noexcept {
    application().reset();
}

int runMessageLoop() {
    return QApplication::exec();
}

void routeStartupFailures(platform::StartupFailureSink report) {
    // Set before the handler is installed, because the handler calls the report without checking
    // it for null.
    startupReport() = report;
    qInstallMessageHandler(startupMessageHandler);
}

void restoreMessageHandling() {
    qInstallMessageHandler(nullptr);
}

void setDesktopEntry(const std::string& id) {
    QGuiApplication::setDesktopFileName(QString::fromStdString(id));
}

}  // namespace duoglance::toolkit::qt
