/*
 * Sends desktop notifications as Notify calls to the freedesktop.org notification service on the
 * D-Bus session bus; make_desktop_notifier hands out this sender, and each notify is
 * fire-and-forget.
 */
#include "ui/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace qv::ui {

using namespace Qt::StringLiterals;

namespace {

class FreedesktopNotifier final : public DesktopNotifier
{
public:
    void notify(const QString& summary, const QString& body) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus the message is dropped quietly, as the interface promises.
        if (!bus.isConnected()) {
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s,
                                                           u"/org/freedesktop/Notifications"_s,
                                                           u"org.freedesktop.Notifications"_s, u"Notify"_s);
        // The desktop entry (the program's app id, set at start) lets the desktop show the
        // program's name and icon with it.
        QVariantMap hints;
        if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty()) {
            hints.insert(u"desktop-entry"_s, entry);
        }
        // Notify arguments in order: application name, replaces id 0 for a new notification, icon
        // name, summary, body, no actions, hints, expiry -1 for the server's default.
        call << u"淘宝Quorvix"_s << 0U << u"quorvix"_s << summary << body << QStringList() << hints << -1;
        bus.send(call);
    }
};

} // namespace

std::unique_ptr<DesktopNotifier> make_desktop_notifier()
{
    return std::make_unique<FreedesktopNotifier>();
}

} // namespace qv::ui
