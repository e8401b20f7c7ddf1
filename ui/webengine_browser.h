#pragma once
// The real browser control: a QWebEngineView with a named persistent profile ("quorvix",
// storage under qv::data_dir()/"webengine"), so that a sign-in survives restarts. The
// view and the profile are created on the first navigation, source request or showing
// of the widget; until then the widget is an empty placeholder and the web engine's
// processes are not started.

#include "ui/browser_control.h"

class QWebEngineView;
class QWebEngineProfile;

namespace qv::ui {

class WebEngineBrowser final : public BrowserControl
{
    Q_OBJECT
public:
    explicit WebEngineBrowser(QObject* parent = nullptr);
    ~WebEngineBrowser() override;

    void navigate(const QString& address) override;
    void requestSource(std::function<void(const QString& html)> done) override;
    QString address() const override;
    QWidget* createWidget(QWidget* parent) override;

    bool engineStarted() const { return !view_.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureView();

    QPointer<QWebEngineView> view_;
};

} // namespace qv::ui
