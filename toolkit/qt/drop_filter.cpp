#include "toolkit/qt/drop_filter.hpp"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/drop_target.hpp"

namespace duoglance::toolkit::qt {

namespace {

// The widget that really receives the drag events of control.
QWidget& receiverOf(QWidget& control) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&control)) {
        return *area->viewport();
    }
    return control;
}

Qt::DropAction actionFor(std::uint32_t effect) {
    if (effect & kDropCopy) {
        return Qt::CopyAction;
    }
    if (effect & kDropMove) {
        return Qt::MoveAction;
    }
    return Qt::LinkAction;
}

// Accepts event with the effect's action, or refuses it for kDropNone.
void answer(QDropEvent& event, std::uint32_t effect) {
    if (effect == kDropNone) {
        event.ignore();
    } else {
        event.setDropAction(actionFor(effect));
        event.accept();
    }
}

std::vector<std::string> droppedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (data == nullptr) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            // The file system's own bytes for the name: UTF-8 on any current desktop.
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
        }
    }
    return paths;
}

}  // namespace

DropFilter::DropFilter(QWidget& control, platform::DropEvents& events)
    : QObject(&control), events_(events) {}

void DropFilter::install(QWidget& control, platform::DropEvents& events) {
    auto* filter = new DropFilter(control, events);
    control.setAcceptDrops(true);
    QWidget& receiver = receiverOf(control);
    receiver.setAcceptDrops(true);
    receiver.installEventFilter(filter);
}

bool DropFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
            answer(*static_cast<QDragEnterEvent*>(event), events_.dragEntered());
            return true;
        case QEvent::DragMove:
            // Nothing is asked on a move: the effect of the drag-enter holds.
            answer(*static_cast<QDragMoveEvent*>(event), events_.effect());
            return true;
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths = droppedFiles(drop->mimeData());
            answer(*drop, events_.effect());
            events_.dropped(paths);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace duoglance::toolkit::qt
