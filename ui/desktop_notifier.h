#pragma once
// Desktop notifications: a short message the desktop shows beside whatever window the
// user works in, for events that happen while nobody watches the program (a long batch
// ending, or waiting for a sign-in).

#include <QString>

#include <memory>

namespace qv::ui {

class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    // Shown by the desktop; a desktop without a notification service shows nothing.
    virtual void notify(const QString& summary, const QString& body) = 0;
};

// The freedesktop.org notification service on the session bus. The call is sent without
// waiting for its answer, so the window thread never waits on the desktop.
std::unique_ptr<DesktopNotifier> make_desktop_notifier();

} // namespace qv::ui
