#pragma once
// The web engine lives in a module of its own (quorvix_webengine), loaded the first time
// a page is needed: linking Qt WebEngine into the program would map and relocate its
// very large libraries at every start, before the user has asked for any page.
//
// The module knows nothing of the program's classes; this small interface, with Qt's own
// types only, is all that crosses between the two.

#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace qv::ui {

class WebEngineView
{
public:
    virtual ~WebEngineView() = default;
    virtual void load(const QString& address) = 0;
    virtual void stop() = 0;
    // The inner HTML of the document's root element, handed to `done` later.
    virtual void requestSource(std::function<void(const QString& html)> done) = 0;
    virtual QString address() const = 0;
    virtual void setGeometry(const QRect& rect) = 0;
};

struct WebEngineViewSetup
{
    QWidget* host = nullptr; // the view becomes a child of this widget
    QString storagePath;     // the persistent profile's folder
    std::function<void(bool ok)> loadFinished;
};

// The module's one entry point (extern "C", no name mangling).
using CreateWebEngineView = WebEngineView* (*)(const WebEngineViewSetup& setup);
inline constexpr char kCreateWebEngineViewSymbol[] = "quorvix_create_web_engine_view";

} // namespace qv::ui
