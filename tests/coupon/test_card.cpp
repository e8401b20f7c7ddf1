// The coupon card on the real main window, run offscreen (96 dpi).

#include "common/gbk.h"
#include "coupon/card.h"
#include "tests/coupon/card_pictures.h"
#include "tests/support/temp_data_dir.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace qv::coupon {
namespace {

namespace fs = std::filesystem;
using qv::test::pixels_of_bmp;
using qv::test::send_mouse;
using qv::test::slurp;

// The coupon card's size in pixels. The saved BMP must match it.
constexpr int kCardWidth = 408;
constexpr int kCardHeight = 480;
// A marker for table rows that expect the label's width or left edge to stay as it was.
constexpr int kSame = std::numeric_limits<int>::min(); // a width or left the binding leaves alone

// The card as its widgets draw it, rendered here without the code under test.
QImage widget_render(QWidget* card)
{
    // The image is filled with black before rendering, so any pixel the card does not draw shows
    // up as a difference.
    QImage image(card->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    card->render(&image);
    return image;
}

// Compares two images pixel by pixel over rect, edges included. Both images must cover the whole
// rect.
bool same_region(const QImage& a, const QImage& b, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

int count_colour(const QImage& image, const QRect& rect, QRgb colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Compares only the RGB bits. The alpha byte is masked off, so a saved pixel with a
            // zero fourth byte still matches.
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestCard final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bindings_data();
    void bindings();
    void typingRunsTheBinding();
    void centringTruncatesTowardZero();
    void pointSizes_data();
    void pointSizes();
    void widthForMatchesTheBinding();
    void hidingShopNameAndLogo();

    void dragging_data();
    void dragging();
    void watermarkIconFollowsOnRelease();
    void draggingNeverLosesAnElement_data();
    void draggingNeverLosesAnElement();
    void rightButtonDoesNotDrag();
    void pressOnFixedElementsDoesNothing_data();
    void pressOnFixedElementsDoesNothing();

    void savingWritesTheCardAsBmp();
    void theDefaultCardIsSavedByteForByte();
    void savedPictureShowsHiddenElementsAbsent();
    void savingTwiceReplacesTheFile();
    void aFailedSaveIsNamed_data();
    void aFailedSaveIsNamed();
    void resetButtonOnlyTellsTheUser();

    void productCardIsTheCardAsShown_data();
    void productCardIsTheCardAsShown();
    void productCardLeavesTheWindowAlone();

private:
    template <class T> T* find(const char* name) { return ui::child<T>(main_.get(), name); }
    QWidget* card() { return find<QWidget>("图片框1"); }
    ui::TransparentLabel* label(const char* name) { return find<ui::TransparentLabel>(name); }

    void drag(QWidget* element, QPoint grip, const QList<QPoint>& cardPoints, bool release = true);
    QByteArray savedFile() { return slurp(data_->drive_c() / "Quorvix" / "优惠券.jpg"); }

    std::unique_ptr<test::TempDataDir> data_;
    std::unique_ptr<ui::MainWindow> main_;
};

void TestCard::initTestCase()
{
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
}

void TestCard::init()
{
    data_ = std::make_unique<test::TempDataDir>();
    main_ = std::make_unique<ui::MainWindow>();
    install_card(*main_);
    // install_card is called twice on purpose: each test then checks that bindings and drags act
    // only once.
    install_card(*main_); // a second install must not bind twice
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    // The expected widths and point sizes below assume 96 dpi.
    QCOMPARE(card()->logicalDpiY(), 96);
}

void TestCard::cleanup()
{
    main_.reset();
    data_.reset();
}

// ---------------------------------------------------------------------------------
// Bindings

void TestCard::bindings_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");

    // Width is the caption's GBK byte count times the point size, and the label is centred on the
    // 408-pixel card. For example, 8 bytes * 16 = 128, and (408 - 128) / 2 = 140.
    QTest::newRow("shop name: 8 bytes at 16 pt, centred")
        << u"gbt"_s << u"店铺标题"_s << u"店名"_s << u"店铺标题"_s << 128 << 140;
    // A is one GBK byte and 店 is two, so 3 * 16 = 48 and (408 - 48) / 2 = 180.
    QTest::newRow("shop name counts GBK bytes, not characters")
        << u"gbt"_s << u"A店"_s << u"店名"_s << u"A店"_s << 48 << 180;
    QTest::newRow("shop name emptied: width 0 at the middle")
        << u"gbt"_s << QString() << u"店名"_s << QString() << 0 << 204;
    // 30 bytes * 16 = 480, which is wider than the card, so (408 - 480) / 2 = -36.
    QTest::newRow("shop name wider than the card: negative left")
        << u"gbt"_s << u"天猫旗舰店天猫旗舰店天猫旗舰店"_s << u"店名"_s << u"天猫旗舰店天猫旗舰店天猫旗舰店"_s
        << 480 << -36;
    // The prefix 现价： counts towards the width: 6 bytes plus 2 digits, times 11, gives 88. Only the
    // width changes; the left edge stays where it was.
    QTest::newRow("current price 99: prefix counts, 8 bytes at 11 pt")
        << u"gxj"_s << u"99"_s << u"lqxj"_s << u"现价：99"_s << 88 << kSame;
    QTest::newRow("current price emptied: prefix alone")
        << u"gxj"_s << QString() << u"lqxj"_s << u"现价："_s << 66 << kSame;
    QTest::newRow("coupon value at 36 pt") << u"gjg"_s << u"50"_s << u"lqq"_s << u"50"_s << 72 << kSame;
    QTest::newRow("coupon value emptied") << u"gjg"_s << QString() << u"lqq"_s << QString() << 0 << kSame;
    QTest::newRow("claim button at 16 pt")
        << u"glq"_s << u"马上抢券"_s << u"lqlq"_s << u"马上抢券"_s << 128 << kSame;
    QTest::newRow("claim button emptied") << u"glq"_s << QString() << u"lqlq"_s << QString() << 0 << kSame;
    QTest::newRow("validity period at 11 pt")
        << u"gqx"_s << u"2024.01.01-2024.02.01"_s << u"lqqx"_s << u"2024.01.01-2024.02.01"_s << 231 << kSame;
    QTest::newRow("validity period emptied") << u"gqx"_s << QString() << u"lqqx"_s << QString() << 0 << kSame;
    QTest::newRow("price after coupon at 24 pt")
        << u"gqj"_s << u"49.9"_s << u"lqqhj"_s << u"49.9"_s << 96 << kSame;
    QTest::newRow("price after coupon emptied")
        << u"gqj"_s << QString() << u"lqqhj"_s << QString() << 0 << kSame;
    QTest::newRow("watermark at 12 pt")
        << u"gwz"_s << u"新水印ab"_s << u"syz"_s << u"新水印ab"_s << 96 << kSame;
    QTest::newRow("watermark emptied") << u"gwz"_s << QString() << u"syz"_s << QString() << 0 << kSame;
    // The product title's label keeps both its width and its place, however long the text is.
    QTest::newRow("product title keeps its size")
        << u"gspbt"_s << u"一个非常非常非常长的商品标题"_s << u"lqspbt"_s << u"一个非常非常非常长的商品标题"_s
        << kSame << kSame;
    QTest::newRow("product title emptied keeps its size")
        << u"gspbt"_s << QString() << u"lqspbt"_s << QString() << kSame << kSame;
}

void TestCard::bindings()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, labelName);
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(int, left);

    auto* target = label(labelName.toUtf8().constData());
    const QRect before = target->geometry();
    // setEditText runs the binding straight away, so the label can be read right after it.
    ui::setEditText(find<QWidget>(edit.toUtf8().constData()), text);

    QCOMPARE(target->caption(), caption);
    // The top edge and the height never change, whichever edit is bound.
    QCOMPARE(target->width(), width == kSame ? before.width() : width);
    QCOMPARE(target->x(), left == kSame ? before.x() : left);
    QCOMPARE(target->y(), before.y());
    QCOMPARE(target->height(), before.height());
}

void TestCard::typingRunsTheBinding()
{
    auto* gxj = find<QLineEdit>("gxj");
    gxj->setFocus();
    QTest::keyClicks(gxj, u"12"_s);
    // Typing runs the binding on each key. "现价：12" is 8 bytes, which gives 88, and after the
    // backspace "现价：1" is 7 bytes, which gives 77.
    QCOMPARE(label("lqxj")->caption(), u"现价：12"_s);
    QCOMPARE(label("lqxj")->width(), 88);
    QTest::keyClick(gxj, Qt::Key_Backspace);
    QCOMPARE(label("lqxj")->caption(), u"现价：1"_s);
    QCOMPARE(label("lqxj")->width(), 77);

    // A multi-line box drives its label as well.
    auto* gwz = find<QPlainTextEdit>("gwz");
    gwz->setFocus();
    gwz->selectAll();
    QTest::keyClicks(gwz, u"abc"_s);
    // The multi-line watermark box drives syz too: "abc" is 3 bytes at 12 pt, so 36.
    QCOMPARE(label("syz")->caption(), u"abc"_s);
    QCOMPARE(label("syz")->width(), 36);
}

void TestCard::centringTruncatesTowardZero()
{
    // At 11 pt a 39-byte name is 429 wide: (408 - 429) / 2 = -10.5 becomes -10.
    auto* shop = label("店名");
    // This pairs the 14 passed here with 11 points, the same pairing the pointSizes table uses.
    shop->setFont(ui::makeFont(QString(), 14));
    ui::setEditText(find<QWidget>("gbt"), QString(39, u'x'));
    QCOMPARE(shop->width(), 429);
    // Integer division rounds toward zero, so -21 / 2 gives -10, not -11.
    QCOMPARE(shop->x(), -10);
    ui::setEditText(find<QWidget>("gbt"), QString(38, u'x'));
    QCOMPARE(shop->width(), 418);
    // 38 * 11 = 418, and (408 - 418) / 2 = -5.
    QCOMPARE(shop->x(), -5);
}

void TestCard::pointSizes_data()
{
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<int>("points");
    // Each row's points come from the pixel size times 72 / 96, rounded to the nearest point. For
    // example, 19 px gives 14.25, so 14, and 14 px gives 10.5, so 11.
    QTest::newRow("店名 宋体 21 px") << u"店名"_s << 16;
    QTest::newRow("lqlq 微软雅黑 21 px") << u"lqlq"_s << 16;
    QTest::newRow("lqq 48 px") << u"lqq"_s << 36;
    QTest::newRow("lqqhj 32 px") << u"lqqhj"_s << 24;
    QTest::newRow("lqqb 20 px") << u"lqqb"_s << 15;
    QTest::newRow("lqspbt 19 px") << u"lqspbt"_s << 14;
    QTest::newRow("syz 16 px") << u"syz"_s << 12;
    QTest::newRow("lqqx 14 px") << u"lqqx"_s << 11;
}

void TestCard::pointSizes()
{
    QFETCH(QString, labelName);
    QFETCH(int, points);
    QCOMPARE(label_point_size(label(labelName.toUtf8().constData())), points);
}

void TestCard::widthForMatchesTheBinding()
{
    // What the collection uses to widen lqxj after the binding has run.
    auto* lqxj = label("lqxj");
    ui::setEditText(find<QWidget>("gxj"), u"128.50"_s);
    // Giving width_for the caption's GBK byte count reproduces the width the binding set. 12 bytes
    // at 11 pt gives 132.
    QCOMPARE(width_for(lqxj, lqxj->captionGbk().size()), lqxj->width());
    QCOMPARE(width_for(lqxj, 12), 132);

    auto* lqq = label("lqq");
    const QPoint place = lqq->pos();
    // set_caption_and_width sizes the label from its GBK caption without moving it: 4 bytes at 36
    // pt gives 144.
    set_caption_and_width(lqq, utf8_to_gbk("20元"));
    QCOMPARE(lqq->caption(), u"20元"_s);
    QCOMPARE(lqq->width(), 4 * 36);
    QCOMPARE(lqq->pos(), place);
}

void TestCard::hidingShopNameAndLogo()
{
    auto* ycdm = find<QCheckBox>("ycdm");
    auto* ycdb = find<QCheckBox>("ycdb");
    auto* shop = label("店名");
    auto* logo = find<QWidget>("店标");
    ui::setEditText(find<QWidget>("gbt"), u"小店"_s);
    // The shop name's place is recorded, so the test can check it comes back unchanged when shown
    // again.
    const QRect place = shop->geometry();

    // ycdm hides only the shop name, and the logo stays visible.
    QTest::mouseClick(ycdm, Qt::LeftButton);
    QVERIFY(ycdm->isChecked());
    QVERIFY(!shop->isVisible());
    QVERIFY(logo->isVisible());

    QTest::mouseClick(ycdb, Qt::LeftButton);
    QVERIFY(!logo->isVisible());

    // Shown again at its place with the caption it had.
    QTest::mouseClick(ycdm, Qt::LeftButton);
    QVERIFY(shop->isVisible());
    // Showing the shop name again restores the same geometry and the same caption.
    QCOMPARE(shop->geometry(), place);
    QCOMPARE(shop->caption(), u"小店"_s);
    QTest::mouseClick(ycdb, Qt::LeftButton);
    QVERIFY(logo->isVisible());
}

// ---------------------------------------------------------------------------------
// Dragging

// Presses at `grip` inside the element, moves the held mouse over the card through
// `cardPoints` and releases at the last one. Each move's local position is taken
// against the element's place at that moment, as the window system does for the
// widget that holds the mouse.
void TestCard::drag(QWidget* element, QPoint grip, const QList<QPoint>& cardPoints, bool release)
{
    QTest::mousePress(element, Qt::LeftButton, Qt::NoModifier, grip);
    QPoint last = grip;
    for (const QPoint& point : cardPoints) {
        // Each card point is converted against the element's current position. That position moves
        // on every step, so a single fixed offset would send the wrong local positions.
        last = element->mapFrom(card(), point);
        send_mouse(element, QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton);
    }
    // Without a release the button is still held, so the test can check where the element is in
    // the middle of a drag.
    if (release) {
        QTest::mouseRelease(element, Qt::LeftButton, Qt::NoModifier, last);
    }
}

void TestCard::dragging_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("to"); // where the element's top-left should end up
    const char* const names[] = {"店标", "店名",   "lqqb",   "lqq",   "lqlq",
                                 "lqqx", "lqspbt", "lqqhqb", "lqqhj", "syz"};
    // The top-left targets, matched by index with the names above.
    const QPoint targets[] = {{20, 30},   {100, 60},  {300, 100}, {10, 400},  {150, 20},
                              {200, 150}, {140, 100}, {50, 50},   {320, 300}, {200, 300}};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        QTest::newRow(names[i]) << QString::fromUtf8(names[i]) << targets[i];
    }
}

void TestCard::dragging()
{
    QFETCH(QString, name);
    QFETCH(QPoint, to);
    QWidget* element = find<QWidget>(name.toUtf8().constData());
    const QPoint grip(3, 4);

    // Several steps: the element follows each one while the button is held.
    const QPoint start = element->pos();
    // The first drag stops halfway without a release, so the element must already have moved to
    // the middle.
    const QPoint middle = (start + to) / 2;
    drag(element, grip, {middle + grip}, false);
    QCOMPARE(element->pos(), middle);
    // The element goes 7 pixels past the target and then back, ending exactly at `to`.
    drag(element, grip, {to + grip + QPoint(7, 7), to + grip});
    QCOMPARE(element->pos(), to);

    // A move after the release drags no more.
    send_mouse(element, QEvent::MouseMove, grip + QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    QCOMPARE(element->pos(), to);

    // A new caption changes the width, not the place.
    if (auto* asLabel = qobject_cast<ui::TransparentLabel*>(element); asLabel && name != u"店名"_s) {
        const char* edits[][2] = {{"lqq", "gjg"},      {"lqlq", "glq"},  {"lqqx", "gqx"},
                                  {"lqspbt", "gspbt"}, {"lqqhj", "gqj"}, {"syz", "gwz"}};
        for (const auto& [labelName, edit] : edits) {
            if (name == QString::fromUtf8(labelName)) {
                ui::setEditText(find<QWidget>(edit), u"12"_s);
                QCOMPARE(element->pos(), to);
            }
        }
    }
}

void TestCard::watermarkIconFollowsOnRelease()
{
    auto* syz = label("syz");
    auto* wxt = find<QWidget>("wxt");
    const QPoint iconStart = wxt->pos();

    // Grip (5, 5) released at (205, 305) puts syz at (200, 300). The wxt icon has not moved yet
    // while the button is held.
    drag(syz, {5, 5}, {{100, 200}, {205, 305}}, false);
    QCOMPARE(syz->pos(), QPoint(200, 300));
    QCOMPARE(wxt->pos(), iconStart); // only once the move ends
    QTest::mouseRelease(syz, Qt::LeftButton, Qt::NoModifier, {5, 5});
    // On release the icon moves to 27 pixels left of syz, at the same height: 200 - 27 = 173.
    QCOMPARE(wxt->pos(), QPoint(173, 300));

    // A new watermark text does not move the icon.
    ui::setEditText(find<QWidget>("gwz"), u"别的水印"_s);
    // Changing the watermark text does not move the icon.
    QCOMPARE(wxt->pos(), QPoint(173, 300));

    // Near the left edge the icon hangs off the card, as the rule puts it.
    drag(syz, {5, 5}, {{-100, 100}});
    // syz stops at x 0 on the left edge. The icon is still placed 27 to its left, at -27, and
    // nothing holds it on the card.
    QCOMPARE(syz->pos(), QPoint(0, 95));
    QCOMPARE(wxt->pos(), QPoint(-27, 95));
}

void TestCard::draggingNeverLosesAnElement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption"); // for gbt, to make the shop name wide; empty: as designed
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("coupon value far down-left")
        << u"lqq"_s << QString() << QPoint(-500, 2000) << QPoint(0, 440);
    QTest::newRow("coupon value far up-right")
        << u"lqq"_s << QString() << QPoint(5000, -70) << QPoint(377, 0);
    QTest::newRow("logo far right") << u"店标"_s << QString() << QPoint(900, 200) << QPoint(353, 200);
    QTest::newRow("title wider edge") << u"lqspbt"_s << QString() << QPoint(300, 460) << QPoint(155, 442);
    // Wider than the card: a grip of 8 px stays on it.
    QTest::newRow("wide shop name far right")
        << u"店名"_s << u"天猫旗舰店天猫旗舰店天猫旗舰店"_s << QPoint(3000, 111) << QPoint(400, 111);
    QTest::newRow("wide shop name far left")
        << u"店名"_s << u"天猫旗舰店天猫旗舰店天猫旗舰店"_s << QPoint(-3000, 111) << QPoint(8 - 480, 111);
}

void TestCard::draggingNeverLosesAnElement()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QPoint, to);
    QFETCH(QPoint, expected);
    // An empty caption leaves the shop name as the layout made it.
    if (!caption.isEmpty()) {
        ui::setEditText(find<QWidget>("gbt"), caption);
    }
    QWidget* element = find<QWidget>(name.toUtf8().constData());
    const QPoint grip(2, 2);
    drag(element, grip, {to + grip});
    QCOMPARE(element->pos(), expected);
    // Wherever the element was stopped, some part of it still overlaps the card.
    QVERIFY(element->geometry().intersects(card()->rect()));

    // Back from outside: it follows the mouse again at once.
    drag(element, grip, {QPoint(0, 0) + grip, QPoint(5, 6) + grip});
    QCOMPARE(element->pos(), QPoint(5, 6));
}

void TestCard::rightButtonDoesNotDrag()
{
    auto* lqq = label("lqq");
    const QPoint start = lqq->pos();
    // Only the left button drags. A press, move and release with the right button leaves lqq where
    // it was.
    QTest::mousePress(lqq, Qt::RightButton, Qt::NoModifier, {3, 3});
    send_mouse(lqq, QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::RightButton);
    QTest::mouseRelease(lqq, Qt::RightButton, Qt::NoModifier, {50, 50});
    QCOMPARE(lqq->pos(), start);
}

void TestCard::pressOnFixedElementsDoesNothing_data()
{
    QTest::addColumn<QString>("name");
    // These elements do not move when pressed and dragged. Dragging them also does not move the
    // wxt icon.
    for (const char* name : {"lqspt", "lqxj", "透明标签3", "图片框4", "图片框5", "wxt"}) {
        QTest::newRow(name) << QString::fromUtf8(name);
    }
}

void TestCard::pressOnFixedElementsDoesNothing()
{
    QFETCH(QString, name);
    QWidget* element = find<QWidget>(name.toUtf8().constData());
    const QRect before = element->geometry();
    const QPoint wxtBefore = find<QWidget>("wxt")->pos();
    drag(element, {2, 2}, {{60, 60}, {200, 200}});
    QCOMPARE(element->geometry(), before);
    QCOMPARE(find<QWidget>("wxt")->pos(), wxtBefore);
}

// ---------------------------------------------------------------------------------
// Saving

void TestCard::savingWritesTheCardAsBmp()
{
    auto hook = ui::NoticeHook::install();
    ui::setEditText(find<QWidget>("gjg"), u"88"_s);
    ui::setEditText(find<QWidget>("gbt"), u"好店"_s);
    ui::setEditText(find<QWidget>("gwz"), u"watermark"_s);
    // Grip (1, 1) released at (31, 401) puts syz at (30, 400), and on release wxt goes to 30 - 27
    // = 3.
    drag(label("syz"), {1, 1}, {{31, 401}}); // syz to (30, 400), wxt to (3, 400)
    find<ui::PictureBox>("lqspt")->setPicture(ui::artworkBytes(ui::artwork::placeholder));

    QTest::mouseClick(find<QPushButton>("bcto"), Qt::LeftButton);

    const QByteArray file = savedFile();
    // 54 header bytes plus 408 * 480 * 4 pixel bytes make 783414.
    QCOMPARE(file.size(), 783414);
    // The header, byte for byte.
    const quint8 header[54] = {'B', 'M', 0x36, 0xF4, 0x0B, 0, 0, 0,    0,    0, 54, 0, 0, 0,  40,
                               0,   0,   0,    0x98, 0x01, 0, 0, 0xE0, 0x01, 0, 0,  1, 0, 32, 0};
    QCOMPARE(file.left(54), QByteArray(reinterpret_cast<const char*>(header), 54));

    const QImage saved = pixels_of_bmp(file);
    const QImage shown = widget_render(card());
    QCOMPARE(saved.size(), QSize(kCardWidth, kCardHeight));
    // pixels_of_bmp reads the file without the code under test, so the saved picture must equal
    // the widgets' own render pixel for pixel.
    QCOMPARE(saved, shown);
    // Checks the fourth byte of every 4099th pixel, spread across the whole file.
    for (int i = 0; i < saved.height() * saved.width(); i += 4099) {
        QCOMPARE(uchar(file.at(54 + i * 4 + 3)), uchar(0)); // the fourth byte of a pixel is 0
    }

    // Known places: the background artwork where nothing lies over it, the red coupon
    // value, the white shop name, the logo and the product picture at their places.
    const QImage background = ui::PictureBox::decode(ui::artworkBytes(ui::artwork::cardBackground))
                                  .convertToFormat(QImage::Format_RGB32);
    // Corners where nothing is drawn over the background must match the background artwork
    // exactly.
    QVERIFY(same_region(saved, background, QRect(0, 0, 100, 40)));
    QVERIFY(same_region(saved, background, QRect(380, 440, 28, 40)));
    const QRect valueRect = label("lqq")->geometry();
    // The coupon value's box must have at least 40 more pure red pixels than the background shows
    // there. This proves the text was drawn.
    QVERIFY(count_colour(saved, valueRect, qRgb(255, 0, 0)) >
            count_colour(background, valueRect, qRgb(255, 0, 0)) + 40);
    const QRect shopRect = label("店名")->geometry();
    QVERIFY(count_colour(saved, shopRect, qRgb(255, 255, 255)) >
            count_colour(background, shopRect, qRgb(255, 255, 255)) + 10);
    const QImage logo = ui::PictureBox::decode(ui::artworkBytes(ui::artwork::shopLogo));
    // The logo's centre pixel is compared at (173, 43) + (27, 27).
    QCOMPARE(saved.pixel(173 + 27, 43 + 27), logo.pixel(27, 27));
    const QImage product = ui::PictureBox::decode(ui::artworkBytes(ui::artwork::placeholder));
    // displayRect is relative to lqspt. It is moved by (10, 305) to get card coordinates.
    const QRect productRect = find<ui::PictureBox>("lqspt")->displayRect().translated(10, 305);
    QVERIFY(!productRect.isEmpty());
    QCOMPARE(saved.pixel(productRect.center()), shown.pixel(productRect.center()));
    QVERIFY(!same_region(saved, background, productRect));
    // The moved messenger icon is drawn at its new place, not at its old one.
    QVERIFY(!same_region(saved, background, QRect(3, 400, 19, 19)));
    QVERIFY(same_region(saved, background, QRect(131, 453, 19, 19)));

    // The preview shows the file it was given.
    auto* hcylt = find<ui::PictureBox>("hcylt");
    // The preview holds the exact bytes that were just written, not a new encoding.
    QCOMPARE(hcylt->picture(), file);
    QVERIFY(hcylt->hasImage());
    QCOMPARE(hcylt->image().size(), QSize(kCardWidth, kCardHeight));
    const QImage preview = hcylt->image().convertToFormat(QImage::Format_ARGB32);
    // The preview is converted to ARGB32 to check the pixel is fully opaque.
    QCOMPARE(qAlpha(preview.pixel(200, 200)), 255); // the zero fourth byte is not taken as transparency
    QCOMPARE(preview.pixel(200, 200) | 0xFF000000u, shown.pixel(200, 200) | 0xFF000000u);

    QCOMPARE(hook.notices().size(), 1);
    QCOMPARE(hook.notices()[0].message, u"优惠券图片，保存在【C:\\Quorvix\\优惠券.jpg】"_s);
    // A timeout of 0 is what every successful save is checked with here.
    QCOMPARE(hook.notices()[0].timeoutMs, 0);
}

// The card as the window starts, saved: its bytes are pinned, so that a new card element
// (hidden unless the user asks for it) cannot change the picture of users who never do.
void TestCard::theDefaultCardIsSavedByteForByte()
{
    auto hook = ui::NoticeHook::install();
    QTest::mouseClick(find<QPushButton>("bcto"), Qt::LeftButton);
    const QByteArray file = savedFile();
    QCOMPARE(file.size(), 783414);
    // Any change to a default element's place, font or artwork changes this digest.
    QCOMPARE(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex(),
             QByteArray("e789df06c20af07c1ca758f078f98f5271391d7b84c855057876dd3b47bb286d"));
}

void TestCard::savedPictureShowsHiddenElementsAbsent()
{
    auto hook = ui::NoticeHook::install();
    const QImage background = ui::PictureBox::decode(ui::artworkBytes(ui::artwork::cardBackground))
                                  .convertToFormat(QImage::Format_RGB32);
    const QRect shopRect = label("店名")->geometry();
    const QRect logoRect = find<QWidget>("店标")->geometry();

    QTest::mouseClick(find<QPushButton>("bcto"), Qt::LeftButton);
    QImage saved = pixels_of_bmp(savedFile());
    // Before hiding, the shop name and logo cover some of the background. After hiding, those same
    // rectangles match the background exactly.
    QVERIFY(!same_region(saved, background, shopRect));
    QVERIFY(!same_region(saved, background, logoRect));

    QTest::mouseClick(find<QCheckBox>("ycdm"), Qt::LeftButton);
    QTest::mouseClick(find<QCheckBox>("ycdb"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("bcto"), Qt::LeftButton);
    saved = pixels_of_bmp(savedFile());
    QVERIFY(same_region(saved, background, shopRect));
    QVERIFY(same_region(saved, background, logoRect));
    // Each of the two saves adds one notice.
    QCOMPARE(hook.notices().size(), 2);
}

void TestCard::savingTwiceReplacesTheFile()
{
    auto hook = ui::NoticeHook::install();
    auto* lqlq = label("lqlq");
    QTest::mouseClick(find<QPushButton>("bcto"), Qt::LeftButton);
    const QByteArray first = savedFile();

    ui::setEditText(find<QWidget>("glq"), u"抢"_s);
    QTest::mouseClick(find<QPushButton>("bcto"), Qt::LeftButton);
    const QByteArray second = savedFile();

    QCOMPARE(second.size(), 783414);
    QVERIFY(first != second);
    const QImage firstPixels = pixels_of_bmp(first);
    const QImage secondPixels = pixels_of_bmp(second);
    // The second file replaces the first, and its pixels match the card as it is now shown.
    QCOMPARE(secondPixels, widget_render(card()));
    // Only the claim button's caption changed: the first caption's second character is gone.
    const QRect changed(lqlq->x() + 16, lqlq->y(), 91 - 16, lqlq->height());
    QVERIFY(!same_region(firstPixels, secondPixels, changed));
    // The top 190 rows of the card are unchanged between the two saves.
    QVERIFY(same_region(firstPixels, secondPixels, QRect(0, 0, kCardWidth, 190)));
    // The preview follows the newest save.
    QCOMPARE(find<ui::PictureBox>("hcylt")->picture(), second);
    QCOMPARE(hook.notices().size(), 2);
}

void TestCard::aFailedSaveIsNamed_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file where the work folder should be") << 0 << u"文件夹不存在"_s;
    QTest::newRow("the disk is full") << 1 << u"磁盘空间不足"_s;
}

void TestCard::aFailedSaveIsNamed()
{
    QFETCH(int, fault);
    QFETCH(QString, reason);
    auto hook = ui::NoticeHook::install();
    auto* hcylt = find<ui::PictureBox>("hcylt");
    hcylt->setPicture(ui::artworkBytes(ui::artwork::placeholder));
    fs::create_directories(data_->drive_c());
    const fs::path file = data_->drive_c() / "Quorvix" / "优惠券.jpg";
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ is ignored so that going over the file size limit makes the write fail with an error
    // instead of ending the test process. The limit and the handler are both restored straight
    // after the click.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (fault == 0) {
        // A plain file with the work folder's name stops the folder from being created.
        std::ofstream(data_->drive_c() / "Quorvix") << "not a folder";
    } else {
        // An earlier card is there; files may now grow to 1 KiB only, as on a full disk.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "the earlier card";
        rlimit small = old;
        // RLIMIT_FSIZE is lowered to 1 KiB. The 783414-byte card cannot then be written, while the
        // short earlier file is already in place.
        small.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }

    QTest::mouseClick(find<QPushButton>("bcto"), Qt::LeftButton);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(hook.notices().size(), 1);
    const QString message = hook.notices()[0].message;
    // The notice names the reason and the path, and never uses the success wording.
    QCOMPARE(message, u"优惠券图片没有保存："_s + reason + u"（C:\\Quorvix\\优惠券.jpg）"_s);
    QVERIFY(!message.contains(u"保存在"_s));
    if (fault == 0) {
        QVERIFY(fs::is_regular_file(data_->drive_c() / "Quorvix"));
        // When the save fails with no earlier file, the preview is emptied even though it held a
        // picture before.
        QVERIFY(hcylt->picture().isEmpty());
    } else {
        // The earlier card stays whole and is what the preview shows.
        QCOMPARE(hcylt->picture(), QByteArray("the earlier card"));
    }
}

// A product's card drawn on a copy of the layout is, pixel for pixel, the window's card
// showing the same content: the copy misses nothing of the layout (places, hidden
// elements, fonts, pictures, the price margin).
void TestCard::productCardIsTheCardAsShown_data()
{
    QTest::addColumn<bool>("hideShop");
    QTest::addColumn<bool>("widePrice");
    QTest::addColumn<QPoint>("titleMove");
    QTest::newRow("as laid out at start") << false << false << QPoint();
    QTest::newRow("shop name hidden, prices shown") << true << true << QPoint();
    QTest::newRow("title dragged down, prices shown") << false << true << QPoint(-30, 60);
}

void TestCard::productCardIsTheCardAsShown()
{
    QFETCH(bool, hideShop);
    QFETCH(bool, widePrice);
    QFETCH(QPoint, titleMove);
    // This returns the Card already installed by init, so the same bindings are used.
    Card& card = install_card(*main_);
    const ui::MainControls& c = main_->controls();
    ui::setEditText(c.productTitle, u"标题 of a product"_s);
    ui::setEditText(c.shopTitle, u"某某旗舰店"_s);
    ui::setEditText(c.currentPrice, u"79.00-99.00"_s);
    ui::setEditText(c.couponValue, u"39"_s);
    ui::setEditText(c.priceAfterCoupon, u"40"_s);
    ui::setEditText(c.watermarkText, u"水印 text"_s);
    // As the program's start-up writes 使用期限; the claim button's text as it stands.
    ui::setEditText(c.validityPeriod, u"2026.12.01-2026.12.31"_s);
    // Setting the claim text to itself runs its binding, so the label matches the box before the
    // two renders are compared.
    ui::setEditText(c.claimCaption, ui::editText(c.claimCaption));
    const Bytes logo = test::png_bytes(55, 55, Qt::darkGreen);
    const Bytes picture = test::png_bytes(300, 200, Qt::blue);
    card.showPictures(logo, picture);
    if (widePrice) {
        card.widenPrice();
    }
    if (hideShop) {
        c.hideShopTitle->click();
    }
    c.cardTitle->move(c.cardTitle->pos() + titleMove);
    // Where a collection puts the watermark: the product's card puts it there too.
    c.cardWatermark->move(78, 454);
    c.cardMessengerIcon->move(51, 454);

    const QImage shown = card.render();
    const QImage drawn = card.renderProduct(card.layout(3), card.content());
    QCOMPARE(drawn.size(), shown.size());
    // The copy of the layout must reproduce every place, hidden element and font, or the two
    // images differ.
    QVERIFY(drawn == shown);
}

// Drawing a product's card writes nothing of it into the window's card or boxes.
void TestCard::productCardLeavesTheWindowAlone()
{
    Card& card = install_card(*main_);
    const ui::MainControls& c = main_->controls();
    const QImage before = card.render();
    const collect::CardContent window = card.content();
    const GbkText shownTitle = c.cardTitle->captionGbk();
    collect::CardContent other = window;
    other.title = utf8_to_gbk("另一个商品");
    other.shop = utf8_to_gbk("另一家店");
    other.price = "5";
    other.logo = test::png_bytes(55, 55, Qt::red);
    // A product with a different title, shop, price and logo is drawn using the same layout.
    const QImage drawn = card.renderProduct(card.layout(3), other);
    QVERIFY(drawn != before);
    // After drawing the other product, the window's card renders as before, and its boxes and
    // title caption still hold the window's own content.
    QVERIFY(card.render() == before);
    QCOMPARE(ui::editText(c.productTitle), to_qstring(window.title));
    QCOMPARE(c.cardTitle->captionGbk(), shownTitle);
    QCOMPARE(card.content().shop, window.shop);
}

void TestCard::resetButtonOnlyTellsTheUser()
{
    auto hook = ui::NoticeHook::install();
    ui::setEditText(find<QWidget>("gbt"), u"小店"_s);
    // Grip (1, 1) released at (51, 61) puts lqq at (50, 60). The reset must keep that move.
    drag(label("lqq"), {1, 1}, {{51, 61}});
    const QImage before = widget_render(card());

    QTest::mouseClick(find<QPushButton>("szsy1"), Qt::LeftButton);

    QCOMPARE(hook.notices().size(), 1);
    QCOMPARE(hook.notices()[0].message, u"重新打开本软件即可！"_s);
    QCOMPARE(hook.notices()[0].timeoutMs, 0);
    QCOMPARE(widget_render(card()), before);
    QCOMPARE(label("lqq")->pos(), QPoint(50, 60));
    // The reset button saves no card.
    QVERIFY(!fs::exists(data_->drive_c() / "Quorvix" / "优惠券.jpg"));
}

} // namespace qv::coupon

QTEST_MAIN(qv::coupon::TestCard)
#include "test_card.moc"
