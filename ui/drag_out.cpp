/*
 * Starts outgoing drags from a widget: DragOut watches its source's mouse events, remembers a left
 * press, and once the pointer has moved the system's drag distance with the button held, asks its
 * Data callback for the MIME data. That data goes to the newest installed DragHook if there is
 * one, otherwise to a QDrag run as a copy. DragHooks share one process-wide list used as a stack:
 * each pushes on construction and an active one pops on destruction.
 */
#include "ui/drag_out.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <utility>
#include <vector>

namespace qv::ui {

namespace {

// The hooks installed, newest last.
std::vector<std::function<void(std::unique_ptr<QMimeData>)>>& hooks()
{
    static std::vector<std::function<void(std::unique_ptr<QMimeData>)>> installed;
    return installed;
}

} // namespace

DragHook::DragHook(std::function<void(std::unique_ptr<QMimeData>)> taken)
{
    hooks().push_back(std::move(taken));
}

// The moved-from hook becomes inactive, so only one of the pair pops the list entry.
DragHook::DragHook(DragHook&& other) noexcept : active_(std::exchange(other.active_, false)) {}

DragHook::~DragHook()
{
    // Removes the newest entry, whichever hook added it; that is its own only while hooks end in
    // reverse order of installing.
    if (active_ && !hooks().empty()) {
        hooks().pop_back();
    }
}

DragOut::DragOut(QWidget* source, Data data) : QObject(source), source_(source), data_(std::move(data))
{
    source->installEventFilter(this);
}

bool DragOut::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != source_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        pressed_ = press->button() == Qt::LeftButton;
        pressedAt_ = press->position().toPoint();
        return false;
    }
    case QEvent::MouseButtonRelease:
        pressed_ = false;
        return false;
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(move->buttons() & Qt::LeftButton) ||
            (move->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
            return false;
        }
        // Cleared first, so neither a null result nor a finished drag starts another until the
        // next press.
        pressed_ = false;
        std::unique_ptr<QMimeData> data = data_();
        if (!data) {
            return false;
        }
        // A button pressed for a drag is not clicked by the release that ends it.
        if (auto* button = qobject_cast<QAbstractButton*>(source_)) {
            button->setDown(false);
        }
        if (!hooks().empty()) {
            hooks().back()(std::move(data));
            // Returning true swallows the move, so the source never sees the move that began the
            // drag.
            return true;
        }
        auto* drag = new QDrag(source_);
        if (data->hasImage()) {
            const QImage image = qvariant_cast<QImage>(data->imageData());
            drag->setPixmap(
                QPixmap::fromImage(image.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        drag->setMimeData(data.release());
        drag->exec(Qt::CopyAction);
        return true;
    }
    default:
        return false;
    }
}

} // namespace qv::ui
