/*
 * Disables a fixed set of widgets and actions while a batch holds them, and gives them back after.
 * setHeld(true) records each object's enabled state and tips, shows the reason in their place and
 * disables the object; setHeld(false) restores both. When other code enables an object during the
 * hold, overrule hears of it through enabledChanged for actions and the EnabledChange event for
 * widgets, records the new state and disables the object again.
 */
#include "batch/single_actions.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

#include <type_traits>
#include <utility>

namespace qv::batch {

namespace {

// Objects that are neither widgets nor actions, or that are already destroyed, are skipped.
template <class F> void with_object(QObject* object, F&& f)
{
    if (auto* w = qobject_cast<QWidget*>(object)) {
        f(*w);
    } else if (auto* a = qobject_cast<QAction*>(object)) {
        f(*a);
    }
}

} // namespace

SingleActionHold::SingleActionHold(const std::vector<QWidget*>& buttons, const std::vector<QAction*>& actions,
                                   QString why, QObject* parent)
    : QObject(parent), why_(std::move(why))
{
    for (QWidget* w : buttons) {
        held_objects_.push_back(Held{w, true, {}, {}});
        w->installEventFilter(this);
    }
    for (QAction* a : actions) {
        held_objects_.push_back(Held{a, true, {}, {}});
        // The index is captured, not a pointer, because the vector may still grow and move its
        // elements.
        const std::size_t index = held_objects_.size() - 1;
        connect(a, &QAction::enabledChanged, this, [this, index] { overrule(held_objects_[index]); });
    }
}

bool SingleActionHold::enabled(const Held& h)
{
    bool on = false;
    // A widget's own flag, not its parent's: a hidden tab page still counts as enabled.
    with_object(h.object, [&on](auto& o) {
        if constexpr (std::is_same_v<std::decay_t<decltype(o)>, QWidget>) {
            on = !o.testAttribute(Qt::WA_ForceDisabled);
        } else {
            on = o.isEnabled();
        }
    });
    return on;
}

void SingleActionHold::apply(Held& h, bool enable)
{
    // setEnabled reports the change at once through the signal or the event filter; applying_ lets
    // overrule ignore the hold's own changes.
    applying_ = true;
    with_object(h.object, [enable](auto& o) { o.setEnabled(enable); });
    applying_ = false;
}

void SingleActionHold::setHeld(bool held)
{
    if (held == held_) {
        return;
    }
    held_ = held;
    for (Held& h : held_objects_) {
        // An object destroyed since construction is skipped.
        if (!h.object) {
            continue;
        }
        if (held) {
            // The state is read before disabling, so the state given back is the one in force when
            // the hold began.
            h.wanted = enabled(h);
            with_object(h.object, [&h, this](auto& o) {
                h.toolTip = o.toolTip();
                h.statusTip = o.statusTip();
                o.setToolTip(why_);
                o.setStatusTip(why_);
            });
            apply(h, false);
        } else {
            with_object(h.object, [&h](auto& o) {
                o.setToolTip(h.toolTip);
                o.setStatusTip(h.statusTip);
            });
            apply(h, h.wanted);
        }
    }
}

void SingleActionHold::overrule(Held& h)
{
    if (!held_ || applying_ || !h.object) {
        return;
    }
    // Another part changed the action during the hold: that is what it gets back, and
    // it stays disabled until then.
    h.wanted = enabled(h);
    if (h.wanted) {
        apply(h, false);
    }
}

bool SingleActionHold::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        for (Held& h : held_objects_) {
            if (h.object == watched) {
                overrule(h);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv::batch
