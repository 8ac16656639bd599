// The window's whole drop on the offscreen platform, from the drop event to the status line:
// both passes decoding the pair, the difference, the JPEG, reading it back and showing it.
// Against stb alone on one thread for the same pair.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTextEdit>
#include <QUrl>

#include <string>

#include "bench/bench_pairs.hpp"
#include "toolkit/application.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/qt/native.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/main_window.hpp"

namespace {

using duoglance::bench::pairArguments;
using duoglance::bench::pairFor;

// A drag that enters the control and drops the pair on it, as the window system delivers it.
void drop(QWidget* control, const duoglance::bench::PairFiles& files) {
    QWidget* receiver = control;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
        receiver = area->viewport();
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(files.first)),
                  QUrl::fromLocalFile(QString::fromStdString(files.second))});
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &dropped);
}

void BM_windowDrop(benchmark::State& state) {
    const auto& files = pairFor(state);
    duoglance::MainWindow window("duoglance");
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // After the first shown result the help text is hidden and the picture takes drops.
        QWidget* target =
            window.picture().isVisible()
                ? &duoglance::toolkit::qt::widget(window.picture())
                : static_cast<QWidget*>(&duoglance::toolkit::qt::widget(window.helpText()));
        window.statusBar().setText("");
        drop(target, files);
        if (window.statusBar().text().find("% Similarity") == std::string::npos) {
            state.SkipWithError("no status line");
            break;
        }
        // The repaint follows the status line; it is not part of the drop's time.
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(duoglance::bench::stbAloneOnPair)->Name("BM_stbAlone")->Apply(pairArguments);
BENCHMARK(BM_windowDrop)->Apply(pairArguments);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    duoglance::toolkit::Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
