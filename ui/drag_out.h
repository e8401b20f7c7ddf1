#pragma once
// Dragging a picture out of the program (into a chat window, a folder): a press on the
// source and a move past the system's drag distance start a drag of what `data` gives.
// A button used as a source is still clicked by a press and release without a move.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

class QMimeData;
class QWidget;

namespace qv::ui {

class DragOut final : public QObject
{
    Q_OBJECT
public:
    // Nothing to drag (no picture yet): `data` gives null and no drag starts.
    using Data = std::function<std::unique_ptr<QMimeData>()>;

    // Owned by `source`.
    DragOut(QWidget* source, Data data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* source_;
    Data data_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

// Tests install a DragHook: while it lives, a drag hands its data to the hook instead of
// the system's drag (which would wait for a real mouse).
class DragHook final
{
public:
    [[nodiscard]] static DragHook install(std::function<void(std::unique_ptr<QMimeData>)> taken)
    {
        return DragHook(std::move(taken));
    }
    DragHook(DragHook&& other) noexcept;
    DragHook& operator=(DragHook&&) = delete;
    DragHook(const DragHook&) = delete;
    DragHook& operator=(const DragHook&) = delete;
    ~DragHook();

private:
    explicit DragHook(std::function<void(std::unique_ptr<QMimeData>)> taken);
    bool active_ = true;
};

} // namespace qv::ui
