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
using B = BrowserControls;

const ControlSpec<BrowserControls> kControls[] = {
    {K::TransparentLabel, u"透明标签7", 6, 397, 306, 24,
     u"由于淘宝限制，需要登录淘宝，才可采集！  登录后点击"},
    {K::Button, u"yjcj5", 312, 397, 105, 24, u"解除采集限制", Disabled, &B::unblockButton},
};

// The markers the page events test loaded pages with (filled by the review module), the
// closability flag and the values handed from one page event to the next. hqhdt1,
// hqhdt5 and hqhdt6 are read by nothing; they keep their design texts at places of their
// own outside the visible controls.
std::vector<ParameterSpec<BrowserControls>> parameters()
{
    return {
        {u"kfbgb", 408, 144, 24, 24, "1", false, &B::closableFlag},
        {u"hqhdt2", 256, 0, 64, 24, ""},
        {u"hqhdt3", 32, 0, 64, 24, ""},
        {u"hqhdt4", 104, 0, 64, 24, ""},
        {u"hqhdt7", 408, 80, 64, 24, ""},
        {u"hqhdt8", 408, 112, 64, 24, ""},
        {u"hqddtbid", 336, 0, 112, 24, "", false, &B::itemIdBox},
        {u"编辑框5", 2, 421, 320, 24, "", false, &B::checkAddress},
        {u"编辑框6", 328, 424, 296, 368, "", true, &B::pageSource},
        {u"hqhdt1", 176, 0, 64, 24, "\"url\": \""},
        {u"hqhdt5", 408, 16, 64, 24, "\"url\":\""},
        {u"hqhdt6", 408, 48, 64, 24, "\"}</body>"},
    };
}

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

    BrowserControls& c = controls_;
    buildControls(this, kControls, c);

    // Docks itself at the bottom edge, where the layout's 0,454 431x20 puts it on Windows.
    c.statusBar = new StatusBar(this);
    c.statusBar->setObjectName(u"状态条2"_s);

    // 评论 and 换图 are timers of the layout that nothing starts.
    const std::pair<const char16_t*, PeriodTimer * B::*> timers[] = {
        {u"时钟3", &B::extractionTimer}, {u"评论", nullptr}, {u"换图", nullptr}};
    for (const auto& [name, slot] : timers) {
        auto* timer = new PeriodTimer(this);
        timer->setObjectName(QString::fromUtf16(name));
        if (slot != nullptr)
            c.*slot = timer;
    }
    buildParameterBoxes(this, parameters(), c);

    static_assert(sizeof(BrowserControls) == BrowserControls::kMemberCount * sizeof(void*),
                  "every member of BrowserControls is a control pointer counted in kMemberCount");
    requireComplete(BrowserControls::kName,
                    {
                        {"unblockButton", c.unblockButton},
                        {"statusBar", c.statusBar},
                        {"extractionTimer", c.extractionTimer},
                        {"closableFlag", c.closableFlag},
                        {"itemIdBox", c.itemIdBox},
                        {"checkAddress", c.checkAddress},
                        {"pageSource", c.pageSource},
                    },
                    BrowserControls::kMemberCount);
}

BrowserWindow::~BrowserWindow() = default;

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    // While the user is in the middle of signing in or of the slider check, the box holds
    // "2" and the window stays.
    if (editText(controls_.closableFlag) != u"1"_s) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace qv::ui
