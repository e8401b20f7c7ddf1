#include "ui/webengine_browser.h"

#include "common/paths.h"
#include "ui/notice.h"
#include "ui/web_engine_env.h"
#include "ui/web_engine_view.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLibrary>
#include <QOpenGLContext>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>

// Qt's own hooks for the application-wide share context (exported by Qt GUI).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace qv::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

// The engine draws through an OpenGL context shared with the application's. Asking Qt
// for that context from the start (Qt::AA_ShareOpenGLContexts) loads the OpenGL driver
// at every start, some 60 MB for a window the user may never need; so the context is
// made here, just before the engine is loaded, the way Qt does for an engine that is
// started from a plugin.
void provide_share_context()
{
    if (qt_gl_global_share_context() != nullptr) {
        return;
    }
    auto context = std::make_unique<QOpenGLContext>();
    if (!context->create()) {
        // No OpenGL at all: the engine draws in software.
        add_chromium_flag("--disable-gpu");
        return;
    }
    context->setParent(qApp); // lives as long as the application
    qt_gl_set_global_share_context(context.release());
}

// Beside the program first (an unpacked copy), then the program's own library folder
// (an installed copy, wherever its prefix), then where the build put it.
CreateWebEngineView load_module()
{
    static CreateWebEngineView create = [] {
        provide_share_context();
        const QString programFolder = QCoreApplication::applicationDirPath();
        QStringList places{
            programFolder,
            QFile::decodeName(installed_library_dir(QFile::encodeName(programFolder).toStdString()).c_str())};
#ifdef QUORVIX_WEBENGINE_MODULE_DIR
        places << QStringLiteral(QUORVIX_WEBENGINE_MODULE_DIR);
#endif
        QString errors;
        for (const QString& place : places) {
            QLibrary module(QDir(place).filePath(u"quorvix_webengine"_s));
            if (auto* found =
                    reinterpret_cast<CreateWebEngineView>(module.resolve(kCreateWebEngineViewSymbol))) {
                return found;
            }
            errors += module.errorString() + u'\n';
        }
        std::fprintf(stderr, "quorvix: the web engine module could not be loaded:\n%s", qPrintable(errors));
        return CreateWebEngineView(nullptr);
    }();
    return create;
}

// Tells the user, once per run, that the page area cannot work and what to install.
// Posted: the notice's own event loop must not run inside a navigation.
void report_missing_module()
{
    static bool told = false;
    if (told) {
        return;
    }
    told = true;
    QTimer::singleShot(0, qApp, [] {
        show_notice(
            u"网页组件（Qt WebEngine）无法加载，评论采集和淘宝登录都无法使用。\n"
            u"请安装以下软件包后重新启动本程序：\n"
            u"sudo apt install libqt6webenginecore6 libqt6webenginecore6-bin libqt6webenginewidgets6"_s,
            {}, {}, nullptr, 0);
    });
}

} // namespace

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
    const CreateWebEngineView create = load_module();
    if (!create) {
        moduleMissing_ = true;
        report_missing_module();
        return;
    }
    WebEngineViewSetup setup;
    setup.host = widget_;
    setup.storagePath = QString::fromStdString((data_dir() / "webengine").string());
    QPointer<WebEngineBrowser> self(this);
    setup.loadFinished = [self](bool ok) {
        if (self)
            emit self->loadFinished(ok);
    };
    view_.reset(create(setup));
}

void WebEngineBrowser::navigate(const QString& address)
{
    ensureView();
    if (view_)
        view_->load(address);
}

void WebEngineBrowser::stop()
{
    if (view_)
        view_->stop();
}

void WebEngineBrowser::requestSource(std::function<void(const QString& html)> done)
{
    if (!view_) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(QString()); });
        return;
    }
    view_->requestSource(std::move(done));
}

QString WebEngineBrowser::address() const
{
    return view_ ? view_->address() : QString();
}

bool WebEngineBrowser::usable() const
{
    return !moduleMissing_;
}

bool WebEngineBrowser::engineStarted() const
{
    return view_ != nullptr;
}

} // namespace qv::ui
