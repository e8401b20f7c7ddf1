#include "ui/browser_window.h"

#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/layout.h"
#include "ui/webengine_browser.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>

namespace qv::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

using K = ControlKind;

const ControlSpec kControls[] = {
    {K::TransparentLabel, u"透明标签7", 6, 397, 306, 24,
     u"由于淘宝限制，需要登录淘宝，才可采集！  登录后点击"},
    {K::Button, u"yjcj5", 312, 397, 105, 24, u"解除采集限制", Disabled},
};

// Markers for testing the loaded pages, the closability flag and the values handed from
// one page event to the next. hqhdt1, hqhdt5 and hqhdt6 are read by nothing; they keep
// their texts for completeness at places of their own outside the visible controls.
const ParameterSpec kParameters[] = {
    {u"kfbgb", 408, 144, 24, 24, u"1"},          {u"hqhdt2", 256, 0, 64, 24, u"\""},
    {u"hqhdt3", 32, 0, 64, 24, u"({\""},         {u"hqhdt4", 104, 0, 64, 24, u"\":true,"},
    {u"hqhdt7", 408, 80, 64, 24, u"{\""},        {u"hqhdt8", 408, 112, 64, 24, u"\":\""},
    {u"hqddtbid", 336, 0, 112, 24, u""},         {u"编辑框5", 2, 421, 320, 24, u""},
    {u"编辑框6", 328, 424, 296, 368, u"", true}, {u"hqhdt1", 176, 0, 64, 24, u"\"url\": \""},
    {u"hqhdt5", 408, 16, 64, 24, u"\"url\":\""}, {u"hqhdt6", 408, 48, 64, 24, u"\"}</body>"},
};

} // namespace

BrowserWindow::BrowserWindow(std::unique_ptr<BrowserControl> browser, QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(std::move(browser))
{
    setObjectName(u"tbpjjcxz"_s);
    setWindowTitle(u"解除淘宝限制-Dalmo淘宝Quorvix"_s);
    QPixmap icon;
    icon.loadFromData(artworkBytes(artwork::programIcon));
    setWindowIcon(QIcon(icon));
    setFont(windowFont());
    move(50, 50);
    resize(kClientWidth, kClientHeight);

    if (!browser_)
        browser_ = std::make_unique<WebEngineBrowser>();
    browser_->setParent(nullptr); // owned by this window through browser_
    QWidget* view = browser_->createWidget(this);
    view->setGeometry(7, 8, 417, 384);

    buildControls(this, kControls);

    // Docks itself at the bottom edge, where the layout's 0,454 431x20 puts it on Windows.
    auto* status = new StatusBar(this);
    status->setObjectName(u"状态条2"_s);

    for (const char16_t* name : {u"时钟3", u"评论", u"换图"}) {
        auto* timer = new PeriodTimer(this);
        timer->setObjectName(QString::fromUtf16(name));
    }
    buildParameterBoxes(this, kParameters);
}

BrowserWindow::~BrowserWindow() = default;

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    // While the user is in the middle of signing in or of the slider check, the box holds
    // "2" and the window stays.
    if (editText(child<QLineEdit>(this, "kfbgb")) != u"1"_s) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace qv::ui
