#include "ui/webengine_browser.h"

#include "common/paths.h"

#include <QEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace qv::ui {

using namespace Qt::Literals::StringLiterals;

WebEngineBrowser::WebEngineBrowser(QObject* parent) : BrowserControl(parent) {}

WebEngineBrowser::~WebEngineBrowser() = default;

QWidget* WebEngineBrowser::createWidget(QWidget* parent)
{
    Q_ASSERT(widget_.isNull());
    auto* host = new QWidget(parent);
    host->setObjectName(u"browser"_s);
    host->installEventFilter(this);
    widget_ = host;
    return host;
}

bool WebEngineBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // A shown window should show the page area, not an empty hole.
    if (watched == widget_ && event->type() == QEvent::Show)
        ensureView();
    if (watched == widget_ && event->type() == QEvent::Resize && view_)
        view_->setGeometry(widget_->rect());
    return BrowserControl::eventFilter(watched, event);
}

void WebEngineBrowser::ensureView()
{
    if (view_ || widget_.isNull())
        return;
    // Children of the host are destroyed in the order they were made: the view (and its
    // page) before the profile the page belongs to.
    auto* view = new QWebEngineView(widget_);
    auto* profile = new QWebEngineProfile(u"quorvix"_s, widget_);
    const QString storage = QString::fromStdString((data_dir() / "webengine").string());
    profile->setPersistentStoragePath(storage);
    profile->setCachePath(storage + u"/cache"_s);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    view->setPage(new QWebEnginePage(profile, view));
    view->setGeometry(widget_->rect());
    view->show();
    connect(view, &QWebEngineView::loadFinished, this, &BrowserControl::loadFinished);
    view_ = view;
}

void WebEngineBrowser::navigate(const QString& address)
{
    ensureView();
    if (view_)
        view_->setUrl(QUrl(address));
}

void WebEngineBrowser::requestSource(std::function<void(const QString& html)> done)
{
    if (!view_) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(QString()); });
        return;
    }
    view_->page()->runJavaScript(
        u"document.querySelector('html').innerHTML"_s,
        [done = std::move(done)](const QVariant& result) { done(result.toString()); });
}

QString WebEngineBrowser::address() const
{
    return view_ ? view_->url().toString() : QString();
}

} // namespace qv::ui
