#include "toolkit/drop_target.hpp"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "toolkit/error_box.hpp"

namespace duoglance::toolkit {

namespace {

// The widget that really receives the drag events of control.
QWidget* receiverOf(QWidget* control) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
        return area->viewport();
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

DropTarget::DropTarget(QWidget* control) : QObject(control), control_(control) {}

DropTarget* enableDropTarget(QWidget* control) {
    auto* target = new DropTarget(control);
    control->setAcceptDrops(true);
    QWidget* receiver = receiverOf(control);
    receiver->setAcceptDrops(true);
    receiver->installEventFilter(target);
    return target;
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            effect_ = kDropNone;
            if (dragEnter_) {
                guarded(control_, [&] { dragEnter_(effect_); });
            }
            if (effect_ == kDropNone) {
                drag->ignore();
            } else {
                drag->setDropAction(actionFor(effect_));
                drag->accept();
            }
            return true;
        }
        case QEvent::DragMove: {
            // Nothing is asked on a move: the effect of the drag-enter holds.
            auto* move = static_cast<QDragMoveEvent*>(event);
            if (effect_ == kDropNone) {
                move->ignore();
            } else {
                move->setDropAction(actionFor(effect_));
                move->accept();
            }
            return true;
        }
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths = droppedFiles(drop->mimeData());
            if (effect_ != kDropNone) {
                drop->setDropAction(actionFor(effect_));
                drop->accept();
            } else {
                drop->ignore();
            }
            if (drop_) {
                guarded(control_, [&] { drop_(paths); });
            }
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace duoglance::toolkit
