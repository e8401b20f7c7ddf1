// The web engine module: a QWebEngineView with the program's named, persistent profile.
// Built as a loadable module of its own; see web_engine_view.h.

#include "ui/web_engine_view.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace {

using namespace Qt::Literals::StringLiterals;

class EngineView final : public qv::ui::WebEngineView
{
public:
    explicit EngineView(const qv::ui::WebEngineViewSetup& setup)
    {
        // Children of the host are destroyed in the order they were made: the view (and
        // its page) before the profile the page belongs to.
        view_ = new QWebEngineView(setup.host);
        // A named profile writes its first files under the desktop's data folder as soon
        // as it is made, before its storage path can be set; pointing that folder into
        // the program's own storage while it is made keeps everything in one place.
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(setup.storagePath + u"/defaults"_s));
        auto* profile = new QWebEngineProfile(u"quorvix"_s, setup.host);
        if (hadDataHome) {
            qputenv("XDG_DATA_HOME", oldDataHome);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
        profile->setPersistentStoragePath(setup.storagePath);
        profile->setCachePath(setup.storagePath + u"/cache"_s);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        view_->setPage(new QWebEnginePage(profile, view_));
        view_->setGeometry(setup.host->rect());
        view_->show();
        QObject::connect(view_, &QWebEngineView::loadFinished, view_, setup.loadFinished);
    }

    ~EngineView() override = default; // the view belongs to its host widget

    void load(const QString& address) override
    {
        if (view_) {
            view_->setUrl(QUrl(address));
        }
    }

    void stop() override
    {
        if (view_) {
            view_->stop();
        }
    }

    void requestSource(std::function<void(const QString& html)> done) override
    {
        if (!view_) {
            // The answer always comes later, never from inside the request.
            QTimer::singleShot(0, [done = std::move(done)] { done(QString()); });
            return;
        }
        view_->page()->runJavaScript(
            u"document.querySelector('html').innerHTML"_s,
            [done = std::move(done)](const QVariant& result) { done(result.toString()); });
    }

    QString address() const override { return view_ ? view_->url().toString() : QString(); }

    void setGeometry(const QRect& rect) override
    {
        if (view_) {
            view_->setGeometry(rect);
        }
    }

private:
    QPointer<QWebEngineView> view_;
};

} // namespace

extern "C" Q_DECL_EXPORT qv::ui::WebEngineView*
quorvix_create_web_engine_view(const qv::ui::WebEngineViewSetup& setup)
{
    return new EngineView(setup);
}
