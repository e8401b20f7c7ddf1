#pragma once
// How the parts of the program attach their controllers to a window: a controller is a
// QObject child of the window it works on (the window owns it), and installing it a
// second time answers the one already there.

#include <QObject>

#include <utility>

namespace qv::ui {

// The Controller that is a direct child of `window`, made with `args` (its constructor
// makes `window` its parent) when there is none yet.
template <class Controller, class... Args> Controller& installOnce(QObject& window, Args&&... args)
{
    if (auto* existing = window.findChild<Controller*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* controller = new Controller(std::forward<Args>(args)...);
    Q_ASSERT(controller->parent() == &window);
    return *controller;
}

} // namespace qv::ui
