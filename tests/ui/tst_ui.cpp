// The windows' layout and the control kinds they are built from, driven through the real
// windows offscreen.

#include "collect/product.h"
#include "common/mul_div.h"
#include "reviews/extraction.h"
#include "reviews/page_events.h"
#include "tests/mock/fake_browser.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/layout.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QWebEngineView>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using qv::ui::child;

namespace {

// Serializes the image into an in-memory byte array in the named format, giving the raw file bytes
// that PictureBox::setPicture and the picture rows take.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The whole image is one colour, so even the 6324x6324 rows encode to a small PNG while still
// decoding to the full pixel count.
QImage testImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

// The smallest GIF: 1x1, one colour. Qt writes no GIFs, so the bytes are given.
const unsigned char kGif1x1[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                                 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// A BMP header that claims 50000x50000 pixels at 24 bits and carries no pixel data.
QByteArray hugeBmpHeader()
{
    // Starts from 54 zero bytes, so every header field not written below stays zero.
    QByteArray b(54, '\0');
    // Writes v as four bytes at offset at, least significant byte first. For example, 54 becomes
    // 36 00 00 00.
    auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 50000);
    put32(22, 50000);
    b[26] = 1;
    b[28] = 24;
    return b;
}

// Reduces a control to the single string the text column of layout_data compares. The order of the
// casts matters. TransparentLabel is tried before QLabel, so its caption wins if it also derives
// from QLabel. QAbstractButton covers both push buttons and check boxes. A control of any other
// kind gives an empty string, which is why rows without text expect "".
QString textOf(QWidget* w)
{
    if (auto* x = qobject_cast<qv::ui::TransparentLabel*>(w))
        return x->caption();
    if (auto* x = qobject_cast<QLineEdit*>(w))
        return x->text();
    if (auto* x = qobject_cast<QPlainTextEdit*>(w))
        return x->toPlainText();
    if (auto* x = qobject_cast<QAbstractButton*>(w))
        return x->text();
    if (auto* x = qobject_cast<QLabel*>(w))
        return x->text();
    if (auto* x = qobject_cast<QGroupBox*>(w))
        return x->title();
    // A picture box reports its decoded picture as "WxH", for example "408x480", or empty when
    // nothing decoded. It does not report its own geometry.
    if (auto* x = qobject_cast<qv::ui::PictureBox*>(w)) {
        if (!x->hasImage())
            return QString();
        return QString::number(x->image().width()) + u'x' + QString::number(x->image().height());
    }
    // Joins the tab captions with '|', so the three pages read as "优惠券|图片|评论".
    if (auto* x = qobject_cast<qv::ui::TabContainer*>(w)) {
        QStringList captions;
        for (int i = 0; i < x->count(); ++i)
            captions << x->pageCaption(i);
        return captions.join(u'|');
    }
    return QString();
}

} // namespace

// Each test gets freshly built windows from init(), which cleanup() destroys, so no state carries
// over between tests or data rows.
class TestUi final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void cardFonts_data();
    void cardFonts();
    void pointsFromPixels_data();
    void pointsFromPixels();
    void windows();
    void tabPages();
    void parameterBoxesNeverTakeFocus();
    void timersStartStopped();
    void browserCreatedWithoutEngine();
    void pictureBox_data();
    void pictureBox();
    void pictureBoxPlacement_data();
    void pictureBoxPlacement();
    void statusBarPanes();
    void periodTimerSamePeriodKeepsCountdown();
    void editBoxHelpers();
    void leftPressSignals();
    void noticeHookRecords();
    void noticeOwnerIsTopmostVisibleWindow();
    void noticeTimesOut();
    void browserWindowCloses_data();
    void browserWindowCloses();

private:
    // Owns the main window for the current test. It is created and shown in init().
    std::unique_ptr<qv::ui::MainWindow> main_;
    // Owns the browser window, which in turn owns the FakeBrowser handed to it in init().
    std::unique_ptr<qv::ui::BrowserWindow> browser_;
    // A non-owning pointer into the FakeBrowser held by browser_. It is only valid between init()
    // and cleanup(), and dangles after cleanup() until the next init() sets it again.
    qv::test::FakeBrowser* fake_ = nullptr;
};

// The offscreen platform says on every shown window that it cannot pass size hints on;
// nothing here depends on that, and hundreds of those lines would hide real warnings.
QtMessageHandler qtHandler = nullptr;

// Drops only messages containing the size-hint note. Every other message goes to the handler that
// was installed before this one.
void dropSizeHintNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(u"does not support propagateSizeHints"_s))
        return;
    // qtHandler was saved by initTestCase(), which runs before any window is shown.
    qtHandler(type, context, message);
}

void TestUi::initTestCase()
{
    // qInstallMessageHandler returns the previous handler; it is kept so that unfiltered messages
    // still reach it.
    qtHandler = qInstallMessageHandler(dropSizeHintNotes);
}

void TestUi::init()
{
    // A new main window per test, so geometry, texts and check states start from their design
    // values.
    main_ = std::make_unique<qv::ui::MainWindow>();
    // The fake is created here so its raw pointer can be taken before ownership moves into the
    // browser window.
    auto fake = std::make_unique<qv::test::FakeBrowser>();
    fake_ = fake.get();
    browser_ = std::make_unique<qv::ui::BrowserWindow>(std::move(fake));
    // What the collection and the review modules do when they are installed.
    qv::ui::fillParameterBoxes(main_.get(), qv::collect::product_page_marker_boxes());
    // The main window is filled from two marker tables, collection and extraction. The browser
    // window is filled from the review-page table. layout_data reads the same tables to build the
    // expected texts.
    qv::ui::fillParameterBoxes(main_.get(), qv::reviews::extraction_marker_boxes());
    qv::ui::fillParameterBoxes(browser_.get(), qv::reviews::review_page_marker_boxes());
    // Only the main window is shown. The browser window stays hidden until a test shows it, which
    // is what windows() and find_process_window() rely on.
    main_->show();
    // Waiting for exposure lets visibility, focus and mouse tests act on a window that is really
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

void TestUi::cleanup()
{
    // Destroys the browser window, and with it the fake that fake_ points at.
    browser_.reset();
    main_.reset();
}

// ---------------------------------------------------------------------------------
// Every named control: class, place relative to its layout parent, design text, state.
// Parents: "client" = the main window's client area, "" = the browser window, a page
// caption = that page of the tab container, else the named control.

void TestUi::layout_data()
{
    // One row per named control. The flags column is a set of words checked with contains():
    // hidden, param, disabled, checked, unchecked, noscroll, vscroll and grey.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("flags");

    // Short names for the expected class names. They are compared against
    // metaObject()->className(), which includes the namespace.
    const QString TL = u"qv::ui::TransparentLabel"_s, LE = u"QLineEdit"_s, PE = u"QPlainTextEdit"_s,
                  PB = u"QPushButton"_s, CB = u"QCheckBox"_s, PIC = u"qv::ui::PictureBox"_s,
                  GB = u"QGroupBox"_s;
    // Each row is named "window/name", for example "main/cjdz". Text and flags default to empty,
    // meaning no text and a visible, enabled control with no scroll bars.
    auto row = [](const QString& window, const QString& parent, const QString& name, const QString& cls,
                  QRect geometry, const QString& text = QString(), const QString& flags = QString()) {
        QTest::addRow("%s/%s", qPrintable(window), qPrintable(name))
            << window << parent << name << cls << geometry << text << flags;
    };
    const QString M = u"main"_s, B = u"browser"_s, client = u"client"_s;

    // Main window, client area.
    row(M, client, u"高级选择夹1"_s, u"qv::ui::TabContainer"_s, {8, 8, 920, 523}, u"优惠券|图片|评论"_s);
    row(M, client, u"透明标签21"_s, TL, {9, 535, 62, 24}, u"商品地址："_s);
    row(M, client, u"cjdz"_s, LE, {68, 536, 460, 24});
    row(M, client, u"yjcj"_s, PB, {531, 535, 80, 24}, u"一键采集"_s);
    row(M, client, u"yjcj3"_s, PB, {616, 535, 48, 24}, u"清空"_s);
    // Docked at the bottom of the 936x591 client area, as the Windows status bar docks.
    row(M, client, u"状态条1"_s, u"qv::ui::StatusBar"_s, {0, 571, 936, 20});
    // Both canvases sit beyond the 936-pixel client width and are hidden. layout() also checks
    // that their image is the same 408x480 as their box.
    row(M, client, u"画板1"_s, u"qv::ui::Canvas"_s, {1000, 24, 408, 480}, {}, u"hidden"_s);
    row(M, client, u"画板2"_s, u"qv::ui::Canvas"_s, {1010, 24, 408, 480}, {}, u"hidden"_s);

    // Page "优惠券": settings group.
    const QString coupon = u"优惠券"_s, g1 = u"分组框1"_s, g2 = u"分组框2"_s;
    // The group box's place is relative to the coupon page, which covers the tab container. Its
    // children are then placed relative to the group box itself.
    row(M, coupon, g1, GB, {426, 26, 486, 486});
    row(M, g1, u"透明标签14"_s, TL, {10, 18, 54, 24}, u"店铺标题："_s);
    row(M, g1, u"gbt"_s, LE, {68, 18, 202, 24});
    row(M, g1, u"ycdb"_s, CB, {278, 18, 102, 24}, u"隐藏店铺图标"_s, u"unchecked"_s);
    row(M, g1, u"ycdm"_s, CB, {382, 18, 95, 24}, u"隐藏店铺标题"_s, u"unchecked"_s);
    row(M, g1, u"透明标签11"_s, TL, {10, 50, 54, 24}, u"领券价格："_s);
    row(M, g1, u"gjg"_s, LE, {68, 50, 202, 24});
    row(M, g1, u"透明标签1"_s, TL, {279, 50, 54, 24}, u"折扣率："_s);
    row(M, g1, u"zkl"_s, LE, {326, 50, 152, 24}, u"0.5"_s);
    row(M, g1, u"透明标签12"_s, TL, {9, 82, 53, 24}, u"使用期限："_s);
    row(M, g1, u"gqx"_s, LE, {68, 83, 202, 24}, u"2018.11.11-2018.12.12"_s);
    row(M, g1, u"透明标签13"_s, TL, {9, 115, 53, 24}, u"领券按钮："_s);
    row(M, g1, u"glq"_s, LE, {68, 116, 202, 24}, u"立即领券"_s);
    row(M, g1, u"透明标签15"_s, TL, {9, 150, 54, 24}, u"商品标题："_s);
    row(M, g1, u"gspbt"_s, PE, {68, 150, 202, 56}, {}, u"noscroll"_s);
    row(M, g1, u"透明标签16"_s, TL, {8, 215, 54, 24}, u"商品现价："_s);
    row(M, g1, u"gxj"_s, LE, {68, 215, 124, 24});
    row(M, g1, u"scjg"_s, PB, {196, 214, 74, 24}, u"生成价格"_s);
    row(M, g1, u"透明标签17"_s, TL, {8, 247, 54, 24}, u"用券价格："_s);
    row(M, g1, u"gqj"_s, LE, {68, 247, 202, 24});
    row(M, g1, g2, GB, {7, 278, 471, 198});
    row(M, g2, u"标签7"_s, u"QLabel"_s, {13, 0, 50, 16}, u"水印设置"_s);
    row(M, g2, u"透明标签18"_s, TL, {25, 21, 35, 24}, u"文字："_s);
    row(M, g2, u"gwz"_s, PE, {62, 21, 297, 67}, u"在这里设置水印"_s, u"noscroll"_s);
    row(M, g2, u"透明标签19"_s, TL, {25, 95, 35, 24}, u"大小："_s);
    row(M, g2, u"dxx"_s, PB, {62, 96, 71, 24}, u"减小"_s);
    row(M, g2, u"dxd"_s, PB, {137, 96, 71, 24}, u"加大"_s);
    row(M, g2, u"syst"_s, PB, {213, 96, 71, 24}, u"宋体"_s);
    row(M, g2, u"syht"_s, PB, {288, 96, 71, 24}, u"黑体"_s);
    row(M, g2, u"szsy1"_s, PB, {366, 96, 98, 24}, u"重置券图"_s);
    row(M, g2, u"透明标签20"_s, TL, {25, 128, 35, 24}, u"颜色："_s);
    row(M, g2, u"syhs"_s, PB, {62, 129, 71, 24}, u"红色"_s);
    row(M, g2, u"syshs"_s, PB, {137, 129, 71, 24}, u"黄色"_s);
    row(M, g2, u"syls"_s, PB, {213, 129, 71, 24}, u"蓝色"_s);
    row(M, g2, u"sylvs"_s, PB, {288, 129, 71, 24}, u"绿色"_s);
    row(M, g2, u"bcto"_s, PB, {366, 128, 98, 62}, u"保存图片"_s);
    row(M, g2, u"ycwxtb"_s, CB, {24, 162, 102, 24}, u"隐藏微信图标"_s, u"unchecked"_s);
    row(M, g2, u"syjc"_s, CB, {128, 162, 79, 24}, u"文字加粗"_s, u"unchecked"_s);
    row(M, g2, u"syqx"_s, CB, {208, 163, 79, 24}, u"文字倾斜"_s, u"unchecked"_s);
    row(M, g2, u"ycwxtb3"_s, CB, {288, 163, 77, 24}, u"加删除线"_s, u"unchecked"_s);

    // Page "优惠券": the card and its elements (picture boxes: the design picture's size).
    const QString card = u"图片框1"_s;
    // The card's design picture is exactly its 408x480 box size. The canvases use that same size.
    row(M, coupon, card, PIC, {9, 32, 408, 480}, u"408x480"_s);
    // The text is the size of the design picture, 65x25, one pixel larger each way than the 64x24
    // box. Picture size and box size are independent.
    row(M, card, u"图片框5"_s, PIC, {154, 414, 64, 24}, u"65x25"_s);
    row(M, card, u"lqqhj"_s, TL, {245, 412, 47, 32}, u"00"_s);
    row(M, card, u"lqqhqb"_s, TL, {224, 424, 16, 16}, u"￥"_s);
    row(M, card, u"lqxj"_s, TL, {155, 388, 76, 16}, u"现价："_s);
    row(M, card, u"图片框4"_s, PIC, {154, 359, 48, 23}, u"49x23"_s);
    row(M, card, u"syz"_s, TL, {158, 454, 121, 16}, u"在这里设置水印"_s);
    row(M, card, u"wxt"_s, PIC, {131, 453, 20, 20}, u"19x19"_s);
    row(M, card, u"lqspbt"_s, TL, {154, 307, 253, 38}, u"商品标题"_s);
    // This product picture box has no design picture, so textOf gives an empty string.
    row(M, card, u"lqspt"_s, PIC, {10, 305, 136, 135});
    row(M, card, u"lqqx"_s, TL, {71, 249, 155, 24}, u"2018.11.11-2018.12.12"_s);
    row(M, card, u"lqlq"_s, TL, {252, 199, 91, 32}, u"立即领券"_s);
    row(M, card, u"透明标签3"_s, TL, {114, 227, 66, 24}, u"使用期限"_s);
    row(M, card, u"lqq"_s, TL, {136, 179, 31, 40}, u"0"_s);
    row(M, card, u"lqqb"_s, TL, {103, 201, 16, 16}, u"￥"_s);
    row(M, card, u"店名"_s, TL, {158, 111, 84, 21}, u"店铺标题"_s);
    row(M, card, u"店标"_s, PIC, {173, 43, 55, 55}, u"55x55"_s);

    // Page "图片".
    const QString pictures = u"图片"_s;
    row(M, pictures, u"透明标签2"_s, TL, {8, 26, 104, 16}, u"下方为采集图片："_s);
    // Four columns 152 pixels apart, from x 7 to 463, in three rows at y 47, 205 and 364. They are
    // read in row order, so tp1 to tp4 form the top row.
    const QPoint photoPlaces[] = {{7, 47},    {159, 47},  {311, 47}, {463, 47},  {7, 205},   {159, 205},
                                  {311, 205}, {463, 205}, {7, 364},  {159, 364}, {311, 364}, {463, 364}};
    for (int i = 0; i < 12; ++i) {
        const QString name = u"tp"_s + QString::number(i + 1);
        // The first three photo boxes have no design picture. All twelve have the grey background.
        row(M, pictures, name, PIC, QRect(photoPlaces[i], QSize(145, 150)), i < 3 ? QString() : u"145x150"_s,
            u"grey"_s);
        if (i < 3)
            row(M, name, u"xztp"_s + QString::number(i + 1), CB, {8, 8, 13, 13}, {}, u"unchecked"_s);
    }
    row(M, pictures, u"透明标签6"_s, TL, {615, 26, 153, 16}, u"下方为合成第二张图预览："_s);
    row(M, pictures, u"hcylt"_s, PIC, {615, 47, 297, 308}, {}, u"grey"_s);
    row(M, pictures, u"透明标签7"_s, TL, {616, 368, 55, 16}, u"保存路径："_s);
    row(M, pictures, u"bclj"_s, LE, {674, 364, 238, 24}, u"C:\\Quorvix\\合成图"_s);
    row(M, pictures, u"ghbclj"_s, PB, {837, 393, 75, 40}, u"更换路径"_s);
    row(M, pictures, u"yyct"_s, CB, {618, 392, 214, 24}, u"选中为使用隐藏图，不选为优惠券图"_s,
        u"unchecked"_s);
    row(M, pictures, u"zdqkhct"_s, CB, {618, 415, 215, 24}, u"一键采集后自动清空之前合成的图片"_s,
        u"unchecked"_s);
    row(M, pictures, u"hypt"_s, PB, {616, 440, 160, 35}, u"换一批图"_s, u"disabled"_s);
    row(M, pictures, u"qxtp"_s, PB, {784, 440, 128, 35}, u"全选"_s);
    row(M, pictures, u"sctp"_s, PB, {616, 480, 160, 35}, u"合成图片"_s);
    row(M, pictures, u"qxtp1"_s, PB, {784, 480, 128, 35}, u"查看原图"_s);

    // Page "评论".
    const QString reviews = u"评论"_s;
    row(M, reviews, u"透明标签22"_s, TL, {8, 26, 128, 16}, u"下方为评语内容采集区："_s);
    row(M, reviews, u"cjpl"_s, PE, {8, 47, 448, 465}, {}, u"vscroll"_s);
    row(M, reviews, u"透明标签24"_s, TL, {463, 26, 97, 16}, u"评语头编辑区："_s);
    row(M, reviews, u"bjpl1"_s, PE, {463, 47, 448, 161}, {}, u"vscroll"_s);
    row(M, reviews, u"透明标签23"_s, TL, {464, 218, 128, 16}, u"下方为评语内容编辑区："_s);
    row(M, reviews, u"sjscpl"_s, CB, {835, 219, 69, 16}, u"随机生成"_s, u"checked"_s);
    row(M, reviews, u"bjpl"_s, PE, {463, 244, 448, 232}, {}, u"vscroll"_s);
    row(M, reviews, u"cxsc"_s, PB, {463, 481, 135, 30}, u"换一批评语"_s, u"disabled"_s);
    row(M, reviews, u"qk1"_s, PB, {605, 481, 98, 30}, u"复制评语"_s);
    row(M, reviews, u"qk"_s, PB, {709, 481, 98, 30}, u"清空编辑区"_s);
    row(M, reviews, u"qk2"_s, PB, {813, 481, 98, 30}, u"添加评语头"_s);

    // Parameter boxes of the main window.
    const QString P = u"param"_s;
    // The marker boxes show the program's marker tables.
    const auto marker = [](const qv::GbkText& text) { return qv::to_qstring(text); };
    const qv::collect::ProductPageMarkers& pageMarkers = qv::collect::product_page_markers();
    const qv::reviews::ExtractionMarkers& extraction = qv::reviews::extraction_markers();
    const qv::reviews::ReviewPageMarkers& reviewPage = qv::reviews::review_page_markers();
    // Parameter boxes lie beyond the 936-pixel client width. They are also hidden and never take
    // focus, which the param flag makes layout() check.
    row(M, client, u"hqdpbt2"_s, LE, {936, 520, 64, 24}, marker(pageMarkers.taobao_shop_name_end), P);
    row(M, client, u"hqdpbt1"_s, LE, {1016, 520, 64, 24}, marker(pageMarkers.taobao_shop_name_start), P);
    row(M, client, u"hqtbjg2"_s, LE, {1088, 520, 64, 24}, marker(pageMarkers.taobao_price_end), P);
    row(M, client, u"hqtbjg1"_s, LE, {1168, 520, 64, 24}, marker(pageMarkers.taobao_price_start), P);
    row(M, client, u"hqtbzt2"_s, LE, {1248, 520, 64, 24}, marker(pageMarkers.taobao_picture_end), P);
    row(M, client, u"hqtbzt1"_s, LE, {1328, 520, 64, 24}, marker(pageMarkers.taobao_picture_start), P);
    row(M, client, u"rgv587"_s, LE, {1400, 520, 64, 24}, marker(extraction.blocked_flag), P);
    // A negative y puts the box two pixels above the page's top edge. Because it is hidden, this
    // affects nothing visible.
    row(M, pictures, u"hqtpz"_s, LE, {359, -2, 64, 24}, marker(extraction.photo_start), P);
    row(M, pictures, u"hqtpy"_s, LE, {456, -2, 64, 24}, marker(extraction.photo_end), P);
    // These two boxes carry fixed texts, "0" and "1", rather than a marker from a table.
    row(M, pictures, u"换图采集"_s, LE, {432, -2, 16, 24}, u"0"_s, P);
    row(M, pictures, u"bctjy"_s, LE, {632, -2, 16, 24}, u"1"_s, P);
    row(M, reviews, u"hqpl"_s, LE, {408, 0, 64, 24}, marker(extraction.review_start), P);
    row(M, reviews, u"hqpl2"_s, LE, {488, 0, 64, 24}, marker(extraction.review_end), P);
    row(M, reviews, u"jg1"_s, LE, {560, 0, 64, 24}, marker(pageMarkers.tmall_price_start), P);
    row(M, reviews, u"jg2"_s, LE, {632, 0, 64, 24}, marker(pageMarkers.tmall_price_end), P);
    row(M, reviews, u"hqztd"_s, LE, {704, 0, 64, 24}, marker(pageMarkers.tmall_picture_start), P);
    row(M, reviews, u"hqztd2"_s, LE, {776, 0, 64, 24}, marker(pageMarkers.tmall_picture_end), P);

    // Browser window.
    row(B, {}, u"browser"_s, {}, {7, 8, 417, 384});
    row(B, {}, u"透明标签7"_s, TL, {6, 397, 306, 24},
        u"由于淘宝限制，需要登录淘宝，才可采集！  登录后点击"_s);
    row(B, {}, u"yjcj5"_s, PB, {312, 397, 105, 24}, u"解除采集限制"_s, u"disabled"_s);
    row(B, {}, u"状态条2"_s, u"qv::ui::StatusBar"_s, {0, 428, 430, 20});
    row(B, {}, u"kfbgb"_s, LE, {408, 144, 24, 24}, u"1"_s, P);
    row(B, {}, u"hqhdt2"_s, LE, {256, 0, 64, 24}, marker(reviewPage.check_address_end), P);
    row(B, {}, u"hqhdt3"_s, LE, {32, 0, 64, 24}, marker(reviewPage.review_data_start), P);
    row(B, {}, u"hqhdt4"_s, LE, {104, 0, 64, 24}, marker(reviewPage.review_data_end), P);
    row(B, {}, u"hqhdt7"_s, LE, {408, 80, 64, 24}, marker(reviewPage.blocked_start), P);
    row(B, {}, u"hqhdt8"_s, LE, {408, 112, 64, 24}, marker(reviewPage.blocked_end), P);
    row(B, {}, u"hqddtbid"_s, LE, {336, 0, 112, 24}, {}, P);
    row(B, {}, u"编辑框5"_s, LE, {2, 421, 320, 24}, {}, P);
    // The only parameter box here that is not a line edit. Its text is empty and it is hidden like
    // the others.
    row(B, {}, u"编辑框6"_s, u"qv::ui::ParameterText"_s, {328, 424, 296, 368}, {}, P);
    // Read by nothing and without a place of their own in the layout: texts only.
    row(B, {}, u"hqhdt1"_s, LE, {}, u"\"url\": \""_s, P);
    row(B, {}, u"hqhdt5"_s, LE, {}, u"\"url\":\""_s, P);
    row(B, {}, u"hqhdt6"_s, LE, {}, u"\"}</body>"_s, P);
}

void TestUi::layout()
{
    QFETCH(QString, window);
    QFETCH(QString, parent);
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, flags);

    // Any window value other than "main" selects the browser window.
    QWidget* root = window == u"main"_s ? static_cast<QWidget*>(main_.get()) : browser_.get();
    // Searches the whole widget tree by exact object name. Requiring exactly one match keeps names
    // unique within each window. "透明标签7" exists in both windows, but each window is searched on
    // its own.
    const auto found = root->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* w = found.first();
    if (!cls.isEmpty())
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), cls);

    // An empty parent means the browser window itself. Rows for the main window always name a
    // parent.
    QWidget* origin = root;
    if (parent == u"client"_s) {
        origin = main_->centralWidget();
    } else if (!parent.isEmpty()) {
        // Page captions are looked up only in the main window's tab container, because only the
        // main window has pages.
        auto* tabs = child<qv::ui::TabContainer>(main_.get(), "高级选择夹1");
        origin = nullptr;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->pageCaption(i) == parent)
                origin = tabs->page(i);
        }
        // A parent that is not a page caption is taken as a control name, for example "分组框1" or
        // "tp1", searched under the same window.
        if (origin == nullptr)
            origin = root->findChild<QWidget*>(parent);
    }
    QVERIFY(origin != nullptr);
    // Checks real nesting, not just that the coordinates happen to match.
    QVERIFY(origin->isAncestorOf(w));
    if (!geometry.isNull()) {
        // mapTo works through any intermediate widgets. For example, cjdz maps to (68,536) in the
        // client area even if it has wrappers in between.
        QCOMPARE(w->mapTo(origin, QPoint(0, 0)), geometry.topLeft());
        QCOMPARE(w->size(), geometry.size());
    }
    QCOMPARE(textOf(w), text);

    QCOMPARE(w->isEnabled(), !flags.contains(u"disabled"_s));
    // "unchecked" contains "checked", so a box counts as checked only when the flags have
    // "checked" and lack "unchecked".
    if (auto* box = qobject_cast<QCheckBox*>(w))
        QCOMPARE(box->isChecked(), flags.contains(u"checked"_s) && !flags.contains(u"unchecked"_s));
    // Every parameter box is expected hidden, whether or not it also carries the hidden flag.
    const bool hidden = flags.contains(u"hidden"_s) || flags.contains(u"param"_s);
    QCOMPARE(w->isHidden(), hidden);
    if (flags.contains(u"param"_s))
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    // Scroll bar policies are checked only for visible plain-text edits. Without vscroll, such as
    // noscroll or no flag at all, both bars must be always off.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w); edit && !hidden) {
        QCOMPARE(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(edit->verticalScrollBarPolicy(),
                 flags.contains(u"vscroll"_s) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    // A canvas must start as a white RGB32 image with the same size as its row's geometry. Both
    // canvas rows give 408x480.
    if (auto* canvas = qobject_cast<qv::ui::Canvas*>(w)) {
        QCOMPARE(canvas->image().size(), geometry.size());
        QCOMPARE(canvas->image().format(), QImage::Format_RGB32);
        QCOMPARE(canvas->image().pixel(0, 0), qRgb(255, 255, 255));
    }
    // Only picture box rows carry grey, so the cast is not null for them. 192,192,192 is the
    // expected background.
    if (flags.contains(u"grey"_s))
        QCOMPARE(qobject_cast<qv::ui::PictureBox*>(w)->backgroundColor(), QColor(192, 192, 192));
}

// ---------------------------------------------------------------------------------
// Fonts, colours and behaviour flags of the card's elements (and the one button with a
// font of its own). face "" = the default face.

void TestUi::cardFonts_data()
{
    // pixels and weight are checked for every row. face, colour, points and the flag words apply
    // only to TransparentLabels.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("flags");

    auto row = [](const QString& name, const QString& face, int px, int weight, QColor color, int points,
                  const QString& flags) {
        QTest::addRow("%s", qPrintable(name)) << name << face << px << weight << color << points << flags;
    };
    // The three colours shared by several rows. The others are given inline.
    const QColor red(255, 0, 0), white(255, 255, 255), grey(96, 96, 96);
    // The points column is pixels converted at 96 dpi. For example, 21 px becomes 16 points and 48
    // px becomes 36, matching pointsFromPixels.
    row(u"店名"_s, u"宋体"_s, 21, 400, white, 16, u"centred drag"_s);
    row(u"lqqb"_s, u"黑体"_s, 20, 400, red, 15, u"drag"_s);
    row(u"lqq"_s, u"微软雅黑"_s, 48, 400, red, 36, u"drag"_s);
    row(u"lqlq"_s, u"微软雅黑"_s, 21, 400, white, 16, u"drag"_s);
    row(u"透明标签3"_s, {}, 14, 700, QColor(192, 192, 192), 11, {});
    row(u"lqqx"_s, {}, 14, 400, QColor(0, 0, 0), 11, u"drag"_s);
    row(u"lqspbt"_s, {}, 19, 400, grey, 14, u"wrap drag"_s);
    row(u"lqxj"_s, {}, 14, 400, grey, 11, {});
    row(u"lqqhqb"_s, u"黑体"_s, 16, 400, red, 12, u"drag"_s);
    row(u"lqqhj"_s, u"微软雅黑"_s, 32, 400, red, 24, u"drag"_s);
    row(u"syz"_s, {}, 16, 400, QColor(128, 160, 128), 12, u"drag"_s);
    // sctp is a push button. Its colour and point values are placeholders that cardFonts() never
    // reads, because it returns after the font checks.
    row(u"sctp"_s, {}, 12, 700, QColor(), 0, {});
}

void TestUi::cardFonts()
{
    QFETCH(QString, name);
    QFETCH(QString, face);
    QFETCH(int, pixels);
    QFETCH(int, weight);
    QFETCH(QColor, color);
    QFETCH(int, points);
    QFETCH(QString, flags);

    auto* w = main_->findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    const QFont font = w->font();
    // An empty face means the label keeps the application's default family.
    QCOMPARE(font.family(), face.isEmpty() ? QApplication::font().family() : face);
    QCOMPARE(font.pixelSize(), pixels);
    // QFont::weight() returns an enum, so it is cast to compare with the plain 400 and 700 in the
    // table.
    QCOMPARE(static_cast<int>(font.weight()), weight);
    auto* label = qobject_cast<qv::ui::TransparentLabel*>(w);
    // Every check after this needs a TransparentLabel. Other widgets stop at the font checks.
    if (label == nullptr)
        return;
    QCOMPARE(w->logicalDpiY(), 96); // offscreen; the expected points are for 96 dpi
    QCOMPARE(label->pointSize(), points);
    QCOMPARE(label->textColor(), color);
    // Masking keeps only the horizontal part, so any vertical alignment the label has does not
    // affect the comparison.
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask,
             flags.contains(u"centred"_s) ? Qt::AlignHCenter : Qt::AlignLeft);
    QCOMPARE(label->wordWrap(), flags.contains(u"wrap"_s));
    QCOMPARE(label->draggable(), flags.contains(u"drag"_s));
}

void TestUi::pointsFromPixels_data()
{
    // Each expected value is pixels times 72 divided by dpi, rounded to the nearest integer with
    // halves rounded up.
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("points");
    QTest::newRow("14 px at 96 dpi: 10.5 rounds up") << 14 << 96 << 11;
    QTest::newRow("21 px at 96 dpi") << 21 << 96 << 16;
    QTest::newRow("48 px at 96 dpi") << 48 << 96 << 36;
    QTest::newRow("19 px at 96 dpi: 14.25 rounds down") << 19 << 96 << 14;
    // The sign is dropped first: 20 px at 96 dpi is 15 points.
    QTest::newRow("negative height counts its size") << -20 << 96 << 15;
    // 21 times 72 is 1512, and 1512 divided by 120 is 12.6, which rounds to 13.
    QTest::newRow("21 px at 120 dpi") << 21 << 120 << 13;
    QTest::newRow("10 px at 144 dpi: exactly 5") << 10 << 144 << 5;
    // With a zero resolution there is nothing to divide by, and the result is -1 rather than a
    // computed size.
    QTest::newRow("no resolution") << 14 << 0 << -1;
}

void TestUi::pointsFromPixels()
{
    QFETCH(int, pixels);
    QFETCH(int, dpi);
    QFETCH(int, points);
    QCOMPARE(qv::point_size(pixels, dpi), points);
}

void TestUi::windows()
{
    QCOMPARE(main_->objectName(), u"vantor"_s);
    QCOMPARE(main_->windowTitle(), u"Dalmo淘宝Quorvix"_s);
    QCOMPARE(main_->pos(), QPoint(50, 50));
    // 936x591 is the client size the layout rows assume. The status bar row ends exactly at 571
    // plus 20.
    QCOMPARE(main_->centralWidget()->size(), QSize(936, 591));
    // The icon must offer a 48x48 size among its available sizes.
    QVERIFY(main_->windowIcon().availableSizes().contains(QSize(48, 48)));

    QList<QMenu*> menus;
    QStringList titles;
    // Collects each menu bar entry's submenu and caption in bar order, so menus.first() is the
    // review menu and menus.last() is the about menu.
    for (const QAction* entry : main_->menuBar()->actions()) {
        menus << entry->menu();
        titles << entry->text();
    }
    QCOMPARE(titles, (QStringList{u"评论"_s, u"批量"_s, u"关于"_s}));
    QStringList reviewItems;
    for (const QAction* item : menus.first()->actions()) {
        if (!item->isSeparator())
            reviewItems << item->text() + (item->isCheckable() ? u" [ ]"_s : QString());
    }
    QCOMPARE(reviewItems, (QStringList{u"采集多页评论 [ ]"_s, u"设置页数…"_s, u"包含追评 [ ]"_s,
                                       u"只采集有图评论 [ ]"_s, u"去除重复评论 [ ]"_s, u"导出评论…"_s}));
    QCOMPARE(menus[1]->actions().size(), 1);
    QCOMPARE(menus[1]->actions().first()->text(), u"批量采集…"_s);
    QCOMPARE(menus.last()->actions().size(), 1);
    QAction* about = menus.last()->actions().first();
    QCOMPARE(about->text(), u"关于我们"_s);
    QCOMPARE(about->objectName(), u"关于我们"_s);
    // The spy is read right after trigger(). The signal therefore has to be emitted during the
    // trigger and not queued for later.
    QSignalSpy aboutSpy(main_.get(), &qv::ui::MainWindow::aboutRequested);
    about->trigger();
    QCOMPARE(aboutSpy.count(), 1);

    QCOMPARE(browser_->objectName(), u"tbpjjcxz"_s);
    QCOMPARE(browser_->windowTitle(), u"解除淘宝限制-Dalmo淘宝Quorvix"_s);
    QCOMPARE(browser_->pos(), QPoint(50, 50));
    // 430x448 is the size the browser rows assume. The status bar row ends at 428 plus 20.
    QCOMPARE(browser_->size(), QSize(430, 448));
    QVERIFY(browser_->isWindow());
    // init() never shows the browser window, so at first it exists only hidden.
    QVERIFY(browser_->isHidden());
    // The fake browser's widget must be the control the layout names "browser".
    QCOMPARE(fake_->widget(), browser_->findChild<QWidget*>(u"browser"_s));
}

void TestUi::tabPages()
{
    auto* tabs = child<qv::ui::TabContainer>(main_.get(), "高级选择夹1");
    // Three pages, with the first current at start, so only coupon-page controls are visible.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->currentIndex(), 0);
    // Pages cover the container, so page coordinates are container coordinates; the tab
    // strip must not reach the first row of page content at y = 26.
    for (int i = 0; i < tabs->count(); ++i)
        QCOMPARE(tabs->page(i)->geometry(), tabs->rect());
    // The strip height must be above zero and no more than the 26 pixels above the first content
    // row.
    QVERIFY(tabs->stripHeight() > 0 && tabs->stripHeight() <= 26);

    auto* card = child<QWidget>(main_.get(), "图片框1");
    auto* photo = child<QWidget>(main_.get(), "tp1");
    auto* reviews = child<QWidget>(main_.get(), "cjpl");
    // One control from each page: only the current page's control is visible.
    QVERIFY(card->isVisible() && !photo->isVisible() && !reviews->isVisible());
    QSignalSpy changed(tabs, &qv::ui::TabContainer::currentChanged);
    // A real mouse click on the centre of the second tab switches pages and emits currentChanged
    // exactly once.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!card->isVisible() && photo->isVisible() && !reviews->isVisible());
    // Switching by code must hide and show pages the same way a click does.
    tabs->setCurrentIndex(2);
    QVERIFY(!card->isVisible() && !photo->isVisible() && reviews->isVisible());
}

void TestUi::parameterBoxesNeverTakeFocus()
{
    QStringList seen;
    // Repeated for each page, because the parameter boxes sit on different pages and in the client
    // area.
    for (int page = 0; page < 3; ++page) {
        child<qv::ui::TabContainer>(main_.get(), "高级选择夹1")->setCurrentIndex(page);
        // Activating the window lets the Tab key presses move focus inside it.
        main_->activateWindow();
        // cjdz is in the client area, so it is visible and focusable on every page. It gives each
        // walk the same start.
        child<QWidget>(main_.get(), "cjdz")->setFocus();
        // Eighty presses of Tab. Every widget that receives focus on the way must be visible and
        // accept focus, so a hidden NoFocus parameter box reached by Tab fails the test with its
        // name.
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(main_.get(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr)
                continue;
            QVERIFY2(focus->isVisible(), qPrintable(focus->objectName()));
            QVERIFY2(focus->focusPolicy() != Qt::NoFocus, qPrintable(focus->objectName()));
            seen << focus->objectName();
        }
    }
    // The walk did move through the visible controls.
    QVERIFY(seen.contains(u"cjdz"_s));
    // gbt is on the first page only, so finding it shows the walk entered page content and did not
    // just cycle through the client area.
    QVERIFY(seen.contains(u"gbt"_s));
}

void TestUi::timersStartStopped()
{
    // All three timers belong to the browser window. They must start with period 0 and not
    // running.
    for (const char* name : {"时钟3", "评论", "换图"}) {
        auto* timer = child<qv::ui::PeriodTimer>(browser_.get(), name);
        QCOMPARE(timer->period(), 0);
        QVERIFY(!timer->isRunning());
    }
}

void TestUi::browserCreatedWithoutEngine()
{
    // The real control, never shown and never sent anywhere: no web engine yet.
    qv::ui::BrowserWindow window;
    QWidget* host = window.browser().widget();
    QVERIFY(host != nullptr);
    QCOMPARE(host->parentWidget(), &window);
    // The host widget takes the same place the layout rows give the browser control.
    QCOMPARE(host->geometry(), QRect(7, 8, 417, 384));
    QVERIFY(window.findChildren<QWebEngineView*>().isEmpty());
    QVERIFY(window.browser().address().isEmpty());
}

// ---------------------------------------------------------------------------------
// Picture box

void TestUi::pictureBox_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A valid size is the decoded size expected. An invalid size means the bytes must be rejected,
    // leaving no image and an empty display area.
    QTest::addColumn<QSize>("size"); // invalid: nothing shown

    const QImage image = testImage(30, 20);
    const QByteArray png = encode(image, "PNG");
    const QByteArray jpeg = encode(image, "JPEG");
    QTest::newRow("png") << png << QSize(30, 20);
    QTest::newRow("jpeg") << jpeg << QSize(30, 20);
    QTest::newRow("bmp") << encode(image, "BMP") << QSize(30, 20);
    // Built from the byte table above, because no GIF can be encoded here.
    QTest::newRow("gif") << QByteArray(reinterpret_cast<const char*>(kGif1x1), sizeof kGif1x1) << QSize(1, 1);
    QTest::newRow("empty bytes") << QByteArray() << QSize();
    QTest::newRow("text, not a picture") << QByteArray("<html>not a picture</html>") << QSize();
    // Keeps only the PNG's first 12 bytes. The start is recognisable, but there is nothing to
    // decode.
    QTest::newRow("png cut after its signature") << png.left(12) << QSize();
    QTest::newRow("jpeg cut after its start marker") << jpeg.left(4) << QSize();
    QTest::newRow("bmp header claiming 50000x50000") << hugeBmpHeader() << QSize();
    // The limit is 40 megapixels: 160 MB decoded, over Qt's own default of 128 MB.
    QTest::newRow("png just under 40 megapixels")
        << encode(testImage(6324, 6324), "PNG") << QSize(6324, 6324);
    // 6325 times 6325 is 40,005,625 pixels, just over the limit, so the picture is rejected even
    // though it is a valid PNG.
    QTest::newRow("png just over 40 megapixels") << encode(testImage(6325, 6325), "PNG") << QSize();
}

void TestUi::pictureBox()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);

    // tp1 is used because it starts with no design picture and has a fixed 145x150 box.
    auto* box = child<qv::ui::PictureBox>(main_.get(), "tp1");
    // Setting a valid 10x10 picture first makes the rejected rows prove that a failed decode
    // clears the image rather than keeping the old one.
    box->setPicture(encode(testImage(10, 10), "PNG")); // a previous picture must go
    box->setPicture(bytes);
    // The raw bytes are kept exactly as given, even when they do not decode.
    QCOMPARE(box->picture(), bytes);
    QCOMPARE(box->hasImage(), size.isValid());
    if (size.isValid())
        QCOMPARE(box->image().size(), size);
    else
        QVERIFY(box->displayRect().isEmpty());
    // Painting (through the card capture path) must survive every case.
    QImage target(box->size(), QImage::Format_RGB32);
    // render() draws the box into an image of its own size whether or not it has a picture, so an
    // empty or rejected picture must still paint without failing.
    box->render(&target);
    QVERIFY(!target.isNull());
}

void TestUi::pictureBoxPlacement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("shown");
    // tp1 is 145x150: scaled to fit keeping proportions, centred.
    QTest::newRow("wide picture in a photo box") << u"tp1"_s << QSize(100, 50) << QRect(0, 39, 145, 72);
    QTest::newRow("tall large picture in a photo box")
        << u"tp1"_s << QSize(400, 800) << QRect(35, 0, 75, 150);
    // 20x20 in the 55x55 logo box scales up to fill it exactly. Proportions are equal, so there is
    // no offset.
    QTest::newRow("small logo scaled up") << u"店标"_s << QSize(20, 20) << QRect(0, 0, 55, 55);
    // The fixed artwork is drawn at its own size from the corner.
    QTest::newRow("messenger icon at its size") << u"wxt"_s << QSize(19, 19) << QRect(0, 0, 19, 19);
    // 300x200 is drawn unscaled at (0,0) in the 408x480 card box, not fitted or centred.
    QTest::newRow("card background at its size") << u"图片框1"_s << QSize(300, 200) << QRect(0, 0, 300, 200);
}

void TestUi::pictureBoxPlacement()
{
    QFETCH(QString, name);
    QFETCH(QSize, picture);
    QFETCH(QRect, shown);
    auto* box = main_->findChild<qv::ui::PictureBox*>(name);
    QVERIFY(box != nullptr);
    // Each picture is built at the asked size, so displayRect depends only on the box's placement
    // rule and the picture's size.
    box->setPicture(encode(testImage(picture.width(), picture.height()), "PNG"));
    QCOMPARE(box->displayRect(), shown);
}

// ---------------------------------------------------------------------------------
// Status bar, timer, edit boxes, presses

void TestUi::statusBarPanes()
{
    auto* bar = child<qv::ui::StatusBar>(main_.get(), "状态条1");
    // The bar starts with no panes.
    QCOMPARE(bar->paneCount(), 0);
    bar->addPane(u"一"_s, 100);
    bar->addPane(u"二"_s, 50);
    // With two panes, index 2 is past the end and -1 is negative. Both deletions leave the panes
    // unchanged.
    bar->deletePane(2);
    bar->deletePane(-1);
    QCOMPARE(bar->paneTexts(), QStringList({u"一"_s, u"二"_s}));
    // Deleting index 0 shifts the remaining pane down to index 0.
    bar->deletePane(0);
    QCOMPARE(bar->paneTexts(), QStringList({u"二"_s}));

    // A status message replaces pane 0, leaving one message.
    qv::ui::showStatus(bar, u"正在采集"_s, 200);
    QCOMPARE(bar->paneTexts(), QStringList({u"正在采集"_s}));
    QCOMPARE(bar->paneWidths(), QList<int>({200}));
    // The GBK variant takes bytes produced by from_qstring, so the shown text must read back as
    // the same Unicode string.
    qv::ui::showStatusGbk(bar, qv::from_qstring(u"一键采集完成！"_s), 300);
    QCOMPARE(bar->paneTexts(), QStringList({u"一键采集完成！"_s}));
    QCOMPARE(bar->paneWidths(), QList<int>({300}));

    // Stays docked at the bottom when its window grows.
    browser_->show();
    auto* bar2 = child<qv::ui::StatusBar>(browser_.get(), "状态条2");
    browser_->resize(500, 520);
    // A bar 20 high in a 500x520 window docks at y 520 - 20 = 500 with the full width 500. QTRY
    // waits for the resize events to be handled.
    QTRY_COMPARE_WITH_TIMEOUT(bar2->geometry(), QRect(0, 500, 500, 20), 60000);
}

void TestUi::periodTimerSamePeriodKeepsCountdown()
{
    qv::ui::PeriodTimer timer;
    QSignalSpy ticks(&timer, &qv::ui::PeriodTimer::tick);
    // Starts a one-second countdown.
    timer.setPeriod(1000);
    QTest::qWait(300);
    timer.setPeriod(1000); // the same period: the countdown goes on
    // Waiting 300 ms and then setting the same period must leave at most about 700 ms. A restart
    // would show close to 1000, above 900.
    QVERIFY2(timer.remainingTime() <= 900, qPrintable(QString::number(timer.remainingTime())));
    timer.setPeriod(3000); // another period restarts it
    // A different period restarts the countdown, so well over 2000 of the 3000 ms remain.
    QVERIFY(timer.remainingTime() > 2000);
    // Period 0 stops the timer and reads back as 0.
    timer.setPeriod(0);
    QVERIFY(!timer.isRunning());
    QCOMPARE(timer.period(), 0);
    timer.setPeriod(10);
    // At 10 ms, two ticks arrive quickly. This shows a set period really starts the timer.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 60000);
    timer.setPeriod(0);
    const int count = ticks.count();
    QTest::qWait(50);
    // After setPeriod(0), no further tick may arrive during the 50 ms wait.
    QCOMPARE(ticks.count(), count);
}

void TestUi::editBoxHelpers()
{
    auto* line = child<QLineEdit>(main_.get(), "gbt");
    auto* plain = child<QPlainTextEdit>(main_.get(), "bjpl");
    QSignalSpy lineChanged(line, &QLineEdit::textChanged);
    QSignalSpy plainChanged(plain, &QPlainTextEdit::textChanged);

    qv::ui::setEditText(line, u"店铺"_s);
    qv::ui::setEditText(line, u"店铺"_s); // a program write counts even when equal
    // Both writes emit textChanged, so the count is 2 even though the second write changed
    // nothing.
    QCOMPARE(lineChanged.count(), 2);
    QCOMPARE(qv::ui::editText(line), u"店铺"_s);

    qv::ui::setEditText(plain, u"第一行\r\n"_s);
    plain->moveCursor(QTextCursor::Start); // appending ignores where the cursor is
    const int before = plainChanged.count();
    qv::ui::appendEditText(plain, u"第二行"_s);
    QVERIFY(plainChanged.count() > before);
    // "第一行\r\n" followed by the appended "第二行" reads back as "第一行\n第二行". CR LF comes back as a
    // single LF, and the new text lands at the end even though the cursor was moved to the start.
    QCOMPARE(qv::ui::editText(plain), u"第一行\n第二行"_s);
    qv::ui::appendEditText(line, u"123"_s);
    // On a line edit, appending joins the text directly with no separator: "店铺" plus "123".
    QCOMPARE(line->text(), u"店铺123"_s);

    // GBK in and out: 店铺 is B5 EA C6 CC in GBK.
    const std::string gbk = "\xB5\xEA\xC6\xCC";
    // The bytes are decoded as GBK into the box. editTextGbk must give back exactly the same
    // bytes.
    qv::ui::setEditTextGbk(line, gbk);
    QCOMPARE(line->text(), u"店铺"_s);
    QCOMPARE(qv::ui::editTextGbk(line), gbk);
}

void TestUi::leftPressSignals()
{
    auto* label = child<qv::ui::TransparentLabel>(main_.get(), "店名");
    auto* logo = child<qv::ui::PictureBox>(main_.get(), "店标");
    QSignalSpy labelPressed(label, &qv::ui::TransparentLabel::leftPressed);
    QSignalSpy logoPressed(logo, &qv::ui::PictureBox::leftPressed);
    // A right-button press and release must not emit leftPressed.
    QTest::mousePress(label, Qt::RightButton);
    QTest::mouseRelease(label, Qt::RightButton);
    QCOMPARE(labelPressed.count(), 0);
    QTest::mousePress(label, Qt::LeftButton);
    QTest::mouseRelease(label, Qt::LeftButton);
    // The picture box must react to a left click just as the label does, each emitting once.
    QTest::mouseClick(logo, Qt::LeftButton);
    QCOMPARE(labelPressed.count(), 1);
    QCOMPARE(logoPressed.count(), 1);

    // Edit boxes: a watcher on the text area, the press still reaches the box.
    child<qv::ui::TabContainer>(main_.get(), "高级选择夹1")->setCurrentIndex(2);
    auto* bjpl = child<QPlainTextEdit>(main_.get(), "bjpl");
    int presses = 0;
    // The connection is scoped to this local object, so the callback cannot run after the test
    // returns and presses goes out of scope.
    QObject context;
    qv::ui::onLeftPressed(bjpl, &context, [&presses] { ++presses; });
    // The click goes to the viewport, where a plain-text edit receives its mouse events.
    QTest::mouseClick(bjpl->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(presses, 1);
    // After the watcher has run, the edit box still takes focus, so the watcher does not swallow
    // the press.
    QTRY_VERIFY_WITH_TIMEOUT(bjpl->hasFocus(), 60000);
}

// ---------------------------------------------------------------------------------
// Notices

void TestUi::noticeHookRecords()
{
    // While the hook exists, show_notice records each call and returns the hook's answer, OK by
    // default, instead of opening a box.
    auto hook = qv::ui::NoticeHook::install();
    // Empty style and title, a null owner and a zero time-out. The record shows the defaults:
    // title "友情提醒", style 0, no time-out, and the visible main window as owner.
    QCOMPARE(qv::ui::show_notice(u"请输入商品地址"_s, {}, {}, nullptr, 0), qv::ui::kNoticeOk);
    // 保存成功 in GBK.
    qv::ui::show_notice(std::string_view("\xB1\xA3\xB4\xE6\xB3\xC9\xB9\xA6"));
    hook.setNextAnswer(qv::ui::kNoticeTimedOut);
    // Here every argument is given and recorded as passed, including the hidden browser window as
    // owner. The answer is the one set just before.
    QCOMPARE(qv::ui::show_notice(u"x"_s, 0x40, u"标题"_s, browser_.get(), 10), qv::ui::kNoticeTimedOut);

    const QList<qv::ui::Notice>& notices = hook.notices();
    QCOMPARE(notices.size(), 3);
    QCOMPARE(notices[0].message, u"请输入商品地址"_s);
    QCOMPARE(notices[0].title, u"友情提醒"_s);
    QCOMPARE(notices[0].style, 0);
    QCOMPARE(notices[0].timeoutMs, 0);
    QCOMPARE(notices[0].owner.data(), main_.get());
    QCOMPARE(notices[1].message, u"保存成功"_s);
    // The GBK overload, called with only a message, records a 5000 ms time-out.
    QCOMPARE(notices[1].timeoutMs, 5000);
    QCOMPARE(notices[2].title, u"标题"_s);
    QCOMPARE(notices[2].style, 0x40);
    QCOMPARE(notices[2].owner.data(), browser_.get());
    // No modal box was opened by any of the three calls.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestUi::noticeOwnerIsTopmostVisibleWindow()
{
    // Main window visible, browser window hidden: the main window owns the box.
    QCOMPARE(qv::ui::find_process_window(), main_.get());
    // The browser window shown above it takes over.
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(browser_.get()));
    // Once shown, raised and exposed, the browser window is reported instead of the main window.
    QCOMPARE(qv::ui::find_process_window(), browser_.get());
    browser_->hide();
    // Hiding takes effect through events, so the check is retried until the main window is
    // reported again.
    QTRY_COMPARE_WITH_TIMEOUT(qv::ui::find_process_window(), main_.get(), 60000);
    main_->hide();
    // With no visible window, no owner is found.
    QTRY_VERIFY_WITH_TIMEOUT(qv::ui::find_process_window() == nullptr, 60000);
}

void TestUi::noticeTimesOut()
{
    // The real box: closed by its time-out, then by OK.
    QCOMPARE(qv::ui::show_notice(u"自动关闭"_s, {}, {}, nullptr, 50), qv::ui::kNoticeTimedOut);

    QString seenTitle;
    QString seenText;
    qsizetype seenButtons = 0;
    // The timer fires while the box's modal loop is running. It reads the box's title, text and
    // button count and then presses OK.
    QTimer::singleShot(50, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If no message box is modal yet, nothing is clicked. The call below then ends only
        // through its 10-second time-out and fails the comparison.
        if (box == nullptr)
            return;
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenButtons = box->buttons().size();
        box->button(QMessageBox::Ok)->click();
    });
    // The 10-second time-out is far longer than the 50 ms click, so the box must close by OK and
    // the call must return kNoticeOk.
    QCOMPARE(qv::ui::show_notice(u"手动关闭"_s, {}, {}, nullptr, 10000), qv::ui::kNoticeOk);
    QCOMPARE(seenTitle, u"友情提醒"_s);
    QCOMPARE(seenText, u"手动关闭"_s);
    // The box has exactly one button, OK.
    QCOMPARE(seenButtons, 1);
}

void TestUi::browserWindowCloses_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("closes");
    // Only the exact text "1" lets the window close. A different digit, an empty box, or "1"
    // followed by a space all keep it open.
    QTest::newRow("1 lets it close") << u"1"_s << true;
    QTest::newRow("2 during sign-in") << u"2"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("1 with a blank") << u"1 "_s << false;
}

void TestUi::browserWindowCloses()
{
    QFETCH(QString, flag);
    QFETCH(bool, closes);
    browser_->show();
    QVERIFY(QTest::qWaitForWindowExposed(browser_.get()));
    // The flag is read from the hidden box kfbgb when the close is attempted.
    qv::ui::setEditText(child<QLineEdit>(browser_.get(), "kfbgb"), flag);
    // close() returns whether the window accepted the close, and the visibility afterwards must
    // agree with that result.
    QCOMPARE(browser_->close(), closes);
    QCOMPARE(browser_->isVisible(), !closes);
}

// Creates the QApplication and runs every private slot as a test, calling init() and cleanup()
// around each one and each data row.
QTEST_MAIN(TestUi)
#include "tst_ui.moc"
