#pragma once
// The real browser control: a QWebEngineView with a named persistent profile ("quorvix",
// storage under qv::data_dir()/"webengine"), so that a sign-in survives restarts. The
// web engine module (web_engine_view.h) is loaded, and the view and the profile made,
// on the first navigation or showing of the widget; until then the widget is an empty
// placeholder and neither the engine's libraries nor its processes are loaded.

#include "ui/browser_control.h"

#include <memory>

namespace qv::ui {

class WebEngineView;

class WebEngineBrowser final : public BrowserControl
{
    Q_OBJECT
public:
    explicit WebEngineBrowser(QObject* parent = nullptr);
    ~WebEngineBrowser() override;

    void navigate(const QString& address) override;
    void stop() override;
    void requestSource(std::function<void(const QString& html)> done) override;
    QString address() const override;
    bool usable() const override;
    QWidget* createWidget(QWidget* parent) override;

    bool engineStarted() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureView();

    // Made by the web engine module; the view widget itself belongs to the host widget.
    std::unique_ptr<WebEngineView> view_;
    bool moduleMissing_ = false;
};

} // namespace qv::ui
