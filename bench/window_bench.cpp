// The window's whole drop on the offscreen platform, from the drop event to the status line:
// decoding the pair, the difference, the JPEG, reading it back and showing it. Against stb
// alone on one thread for the same pair, and against its decode floor (stb decoding the pair on
// one thread, nothing more).
//
// Then looking at a 4K result in a picture control 1920 pixels wide (about 1275 high): a key that
// switches the view and the repaint it causes (Qt's raster painter into the offscreen backing
// store), fitted and zoomed in; a zoom step around a point and its repaint.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QTextEdit>
#include <QUrl>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "toolkit/application.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/input.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/qt/native.hpp"
#include "toolkit/status_bar.hpp"
#include "toolkit/text_box.hpp"
#include "window/main_window.hpp"
#include "window/picture_viewer.hpp"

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

// The process's peak resident memory in MiB since the last resetPeakMemory (Linux's VmHWM), or -1
// where the system does not say.
double peakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            constexpr double kKiBPerMiB = 1024.0;
            return std::stod(line.substr(6)) / kKiBPerMiB;
        }
    }
    return -1;
}

// From here on the peak counts what follows alone: not the pairs written before.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_windowDrop(benchmark::State& state) {
    const auto& files = pairFor(state);
    duoglance::MainWindow window("duoglance");
    window.show();
    QApplication::processEvents();
    resetPeakMemory();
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
    // The drops' peak: the kept result's images beside the next drop's.
    state.counters["peak_MiB"] = peakMemoryMiB();
}

// A window that has shown the 4K screenshot pair, its picture control 1920 pixels wide.
struct ShownResult {
    duoglance::MainWindow window{"duoglance"};

    explicit ShownResult(benchmark::State& state) {
        window.setScreenSizeSource([] { return duoglance::ScreenSize{1925, 1300}; });
        window.show();
        QApplication::processEvents();
        window.request().onDrop(
            {pairFor(state).first, pairFor(state).second});  // sizes the client to 1920 x 1295
        QApplication::processEvents();
    }
    QWidget& picture() { return duoglance::toolkit::qt::widget(window.picture()); }
    void key(char key) {
        window.viewer().key({key, true, false, false});
        window.viewer().key({key, false, false, false});
    }
};

// Keys in turn, each followed by the repaint it asks for.
void switchViews(benchmark::State& state, const std::vector<char>& keys, int zoomSteps) {
    ShownResult shown(state);
    if (!shown.window.viewer().holdsImages()) {
        state.SkipWithError("no result");
        return;
    }
    for (int k = 0; k < zoomSteps; ++k) {
        shown.key('+');
    }
    std::size_t next = 0;
    for (auto _ : state) {
        shown.key(keys[next++ % keys.size()]);
        shown.picture().repaint();
    }
    state.counters["control_width"] = shown.picture().width();
}

void BM_switchFitted(benchmark::State& state) {
    switchViews(state, {'1', '2'}, 0);
}
void BM_switchFittedWithDifference(benchmark::State& state) {
    switchViews(state, {'1', '2', '3'}, 0);
}
void BM_switchZoomed4x(benchmark::State& state) {
    // From the fitted 1920 / 3840, eight steps of 1.25 come to 3 control pixels per pixel.
    switchViews(state, {'1', '2', '3'}, 8);
}

void BM_zoomStep(benchmark::State& state) {
    ShownResult shown(state);
    if (!shown.window.viewer().holdsImages()) {
        state.SkipWithError("no result");
        return;
    }
    shown.key('1');
    bool in = true;
    int steps = 0;
    for (auto _ : state) {
        // Up to 7.5 x and back, around a point off the middle.
        shown.window.viewer().pointer(
            {duoglance::toolkit::PointerEvent::Kind::wheel, {700, 400}, in ? 1.0 : -1.0});
        shown.picture().repaint();
        if (++steps == 18) {
            steps = 0;
            in = !in;
        }
    }
}

void screenshot4k(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"scene", "width", "height", "jpeg"});
    bench->Args({1, 3840, 2160, 0});
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(duoglance::bench::stbAloneOnPair)->Name("BM_stbAlone")->Apply(pairArguments);
BENCHMARK(duoglance::bench::stbDecodeOnPair)->Name("BM_stbDecode")->Apply(pairArguments);
BENCHMARK(BM_windowDrop)->Apply(pairArguments);
BENCHMARK(BM_switchFitted)->Apply(screenshot4k);
BENCHMARK(BM_switchFittedWithDifference)->Apply(screenshot4k);
BENCHMARK(BM_switchZoomed4x)->Apply(screenshot4k);
BENCHMARK(BM_zoomStep)->Apply(screenshot4k);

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
