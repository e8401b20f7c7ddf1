// The share part of the main window, run offscreen: the QR code on the card read back
// by zbar from the file 保存图片 writes, the clipboard after 复制图片 and 复制文案, and
// the controls' accessible names.

#include "coupon/card.h"
#include "coupon/share.h"
#include "tests/coupon/card_pictures.h"
#include "tests/support/mouse_drag.h"
#include "tests/support/qr_scan.h"
#include "tests/support/temp_data_dir.h"
#include "ui/controls.h"
#include "ui/drag_out.h"
#include "ui/main_window.h"
#include "ui/notice.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace qv::coupon {
namespace {

using qv::test::pixels_of_bmp;
using qv::test::send_mouse;
using qv::test::slurp;

// Builds a link of exactly 300 characters: letters cycle a to z with a number after every seventh
// one, and the last number may run past 300, hence the cut.
QString long_link()
{
    QString link = u"https://uland.taobao.com/coupon/edetail?e=Xk3q"_s;
    for (int i = 0; link.size() < 300; ++i) {
        link += QChar(u'a' + i % 26);
        if (i % 7 == 0) {
            link += QString::number(i);
        }
    }
    return link.left(300);
}

} // namespace

// Each private slot is one test, and QtTest calls init before it and cleanup after, so every test
// gets a new window, hook and data directory. A slot ending in _data supplies rows for the slot of
// the same name, which then runs once per row.
class TestShare final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savedCodeReadsBackAsTheLink_data();
    void savedCodeReadsBackAsTheLink();
    void productAddressStandsInForAnEmptyLink();
    void sizeButtonsStopAtTheEnds();
    void aLinkTooLongForACodeShowsNoCode();
    void draggedCodeStaysOnTheCard_data();
    void draggedCodeStaysOnTheCard();
    void untickedCodeLeavesTheCardAsItWas();

    void copyPictureHoldsTheSavedCard();
    void draggedCardCarriesItsFileAndPicture();
    void draggingAnElementMovesItAndDragsNothingOut();
    void copyPostText_data();
    void copyPostText();

    void newControlsAreNamedForAssistiveTechnology_data();
    void newControlsAreNamedForAssistiveTechnology();

private:
    template <class T> T* find(const char* name) { return ui::child<T>(main_.get(), name); }
    QWidget* code() { return find<QWidget>("ewm"); }
    // Clicks bcto and returns the bytes of the file it writes under the temporary drive_c(), so
    // each call saves the card as it is at that moment.
    QByteArray saveCard()
    {
        QTest::mouseClick(find<QPushButton>("bcto"), Qt::LeftButton);
        return slurp(data_->drive_c() / "Quorvix" / "优惠券.jpg");
    }
    void clickTimes(const char* button, int times)
    {
        for (int i = 0; i < times; ++i) {
            QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        }
    }

    // Created in init in the order data_, hook_, main_, and dropped in reverse in cleanup.
    std::unique_ptr<test::TempDataDir> data_;
    std::unique_ptr<ui::MainWindow> main_;
    std::unique_ptr<ui::NoticeHook> hook_;
};

void TestShare::init()
{
    data_ = std::make_unique<test::TempDataDir>();
    hook_ = std::make_unique<ui::NoticeHook>();
    main_ = std::make_unique<ui::MainWindow>();
    install_card(*main_);
    install_share(*main_);
    install_share(*main_); // a second install must not bind twice
    main_->show();
    // Waits until the window is on screen so the clicks and drags that follow reach its widgets.
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

void TestShare::cleanup()
{
    // The reverse of init: the window goes while the hook and data directory still exist.
    main_.reset();
    hook_.reset();
    data_.reset();
}

void TestShare::savedCodeReadsBackAsTheLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("larger"); // clicks on 放大 from the default size
    QTest::addColumn<int>("smaller");
    const QString shortLink = u"https://s.click.taobao.com/t?e=m%3D2"_s;
    // Ten clicks from the default size reach either end of the size range, as the compare below
    // expects.
    QTest::newRow("short link, smallest size") << shortLink << 0 << 10;
    QTest::newRow("short link, largest size") << shortLink << 10 << 0;
    QTest::newRow("300-character link, smallest size") << long_link() << 0 << 10;
    QTest::newRow("300-character link, largest size") << long_link() << 10 << 0;
}

void TestShare::savedCodeReadsBackAsTheLink()
{
    QFETCH(QString, link);
    QFETCH(int, larger);
    QFETCH(int, smaller);
    ui::setEditText(find<QWidget>("tgl"), link);
    QTest::mouseClick(find<QCheckBox>("xsewm"), Qt::LeftButton);
    clickTimes("ewmfd", larger);
    clickTimes("ewmsx", smaller);
    // install_share is called again only to get the Share and read the module size the clicks
    // left.
    const Share& share = install_share(*main_);
    QCOMPARE(share.qrModulePixels(), larger > 0 ? kQrLargest : kQrSmallest);

    const QImage saved = pixels_of_bmp(saveCard());
    QCOMPARE(saved.size(), QSize(408, 480));
    // Exactly one code is found, and it carries the link's UTF-8 bytes at both ends of the size
    // range.
    QCOMPARE(test::scan_qr_codes(saved), QList<QByteArray>{link.toUtf8()});

    // Wholly on the card, drawn in pure black and white: no smoothing between modules.
    const QRect place = code()->geometry();
    QVERIFY(QRect(0, 0, 408, 480).contains(place));
    int dark = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            // Alpha is masked off so only the colour counts.
            const QRgb pixel = saved.pixel(x, y) & 0xFFFFFF;
            QVERIFY2(pixel == 0 || pixel == 0xFFFFFF, qPrintable(u"%1,%2"_s.arg(x).arg(y)));
            dark += pixel == 0 ? 1 : 0;
        }
    }
    // More than a fifth dark shows that a code was drawn there and not just an empty white area.
    QVERIFY(dark > place.width() * place.height() / 5);
    // The quiet zone: four light modules of at least the smallest size round the code.
    const int quiet = 4 * kQrSmallest;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            // Every pixel within quiet of any edge of the widget's rectangle must be pure white.
            const bool margin = x < place.left() + quiet || x > place.right() - quiet ||
                                y < place.top() + quiet || y > place.bottom() - quiet;
            if (margin) {
                QCOMPARE(saved.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
            }
        }
    }
}

void TestShare::productAddressStandsInForAnEmptyLink()
{
    const QString address = u"https://item.taobao.com/item.htm?id=520000000001"_s;
    ui::setEditText(find<QWidget>("cjdz"), address);
    QTest::mouseClick(find<QCheckBox>("xsewm"), Qt::LeftButton);
    QCOMPARE(test::scan_qr_codes(pixels_of_bmp(saveCard())), QList<QByteArray>{address.toUtf8()});

    // The promoter's own link takes over as soon as it is typed.
    ui::setEditText(find<QWidget>("tgl"), u"https://s.tb.cn/own"_s);
    QCOMPARE(test::scan_qr_codes(pixels_of_bmp(saveCard())),
             QList<QByteArray>{QByteArray("https://s.tb.cn/own")});
}

void TestShare::sizeButtonsStopAtTheEnds()
{
    ui::setEditText(find<QWidget>("tgl"), u"https://s.tb.cn/abc"_s); // 25 modules with the level M
    QTest::mouseClick(find<QCheckBox>("xsewm"), Qt::LeftButton);
    // 25 modules plus 8 of quiet zone make the widget 33 modules of the current size a side, and
    // 20 clicks each way run past both ends and stay there.
    QCOMPARE(code()->size(), QSize((25 + 8) * kQrDefault, (25 + 8) * kQrDefault));
    clickTimes("ewmfd", 20);
    QCOMPARE(code()->size(), QSize((25 + 8) * kQrLargest, (25 + 8) * kQrLargest));
    clickTimes("ewmsx", 20);
    QCOMPARE(code()->size(), QSize((25 + 8) * kQrSmallest, (25 + 8) * kQrSmallest));
}

void TestShare::aLinkTooLongForACodeShowsNoCode()
{
    QTest::mouseClick(find<QCheckBox>("xsewm"), Qt::LeftButton);
    // 16 + 2400 = 2416 bytes is more than the 2331 a code can hold, so the code hides and status
    // pane 0 says so, while a short link shows the code again.
    ui::setEditText(find<QWidget>("tgl"), u"https://s.tb.cn/"_s + QString(2400, u'a'));
    QVERIFY(!code()->isVisible());
    QCOMPARE(main_->controls().statusBar->paneTexts().value(0), u"推广链接太长，无法生成二维码"_s);
    ui::setEditText(find<QWidget>("tgl"), u"https://s.tb.cn/a"_s);
    QVERIFY(code()->isVisible());
}

void TestShare::draggedCodeStaysOnTheCard_data()
{
    QTest::addColumn<QPoint>("to"); // where the pointer would take the code's top-left
    QTest::addColumn<QPoint>("expected");
    // A short link at the default size: 25 + 8 modules of 3 pixels.
    const int side = 99;
    // Expected top-lefts are clamped to 0 through 408 − 99 = 309 across and 0 through 480 − 99 =
    // 381 down.
    QTest::newRow("inside") << QPoint(40, 60) << QPoint(40, 60);
    QTest::newRow("past the left and top") << QPoint(-300, -50) << QPoint(0, 0);
    QTest::newRow("past the right") << QPoint(900, 100) << QPoint(408 - side, 100);
    QTest::newRow("past the bottom right") << QPoint(500, 700) << QPoint(408 - side, 480 - side);
}

void TestShare::draggedCodeStaysOnTheCard()
{
    QFETCH(QPoint, to);
    QFETCH(QPoint, expected);
    ui::setEditText(find<QWidget>("tgl"), u"https://s.tb.cn/abc"_s);
    QTest::mouseClick(find<QCheckBox>("xsewm"), Qt::LeftButton);
    QWidget* element = code();
    QWidget* card = find<QWidget>("图片框1");
    // The press lands 5 pixels into the code, and the move goes to the card point to + grip mapped
    // into the code's own coordinates, so an unclipped move would put its top-left at to.
    const QPoint grip(5, 5);
    QTest::mousePress(element, Qt::LeftButton, Qt::NoModifier, grip);
    const QPoint local = element->mapFrom(card, to + grip);
    // The move carries the left button as held, as a real drag does.
    send_mouse(element, QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(element, Qt::LeftButton, Qt::NoModifier, element->mapFrom(card, to + grip));
    QCOMPARE(element->pos(), expected);
    // The Share keeps the same clipped place that the widget shows.
    QCOMPARE(install_share(*main_).qrPlace(), expected);

    // A larger code keeps to the card too.
    clickTimes("ewmfd", 10);
    QVERIFY(QRect(0, 0, 408, 480).contains(element->geometry()));
}

void TestShare::untickedCodeLeavesTheCardAsItWas()
{
    // The saved bytes are compared whole: a link alone keeps them, ticking xsewm changes them, and
    // unticking gives back the exact bytes.
    const QByteArray before = saveCard();
    QVERIFY(!before.isEmpty());
    ui::setEditText(find<QWidget>("tgl"), u"https://s.tb.cn/abc"_s);
    QCOMPARE(saveCard(), before); // a link alone changes nothing
    QTest::mouseClick(find<QCheckBox>("xsewm"), Qt::LeftButton);
    const QByteArray withCode = saveCard();
    QVERIFY(withCode != before);
    QTest::mouseClick(find<QCheckBox>("xsewm"), Qt::LeftButton);
    QCOMPARE(saveCard(), before);
}

void TestShare::copyPictureHoldsTheSavedCard()
{
    ui::setEditText(find<QWidget>("gjg"), u"15"_s);
    ui::setEditText(find<QWidget>("tgl"), u"https://s.tb.cn/abc"_s);
    QTest::mouseClick(find<QCheckBox>("xsewm"), Qt::LeftButton);
    // Clearing first keeps an image left over from earlier from passing.
    QApplication::clipboard()->clear();
    QTest::mouseClick(find<QPushButton>("fztp"), Qt::LeftButton);
    // Both sides go to RGB32, so the comparison is of pixels and not of formats.
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    const QImage saved = pixels_of_bmp(saveCard());
    QCOMPARE(copied.size(), QSize(408, 480));
    QCOMPARE(copied, saved);
}

// Dragged out (into a chat), the card goes as a file in the work folder and as the
// picture, both what 保存图片 would save.
void TestShare::draggedCardCarriesItsFileAndPicture()
{
    ui::setEditText(find<QWidget>("gjg"), u"15"_s);
    std::unique_ptr<QMimeData> dragged;
    // The hook hands each drag's mime data to dragged, where the checks below read it, and drags
    // is kept for the whole test.
    auto drags = ui::DragHook::install([&dragged](std::unique_ptr<QMimeData> d) { dragged = std::move(d); });
    QWidget* card = find<QWidget>("图片框1");
    // A press on the card itself, where no element lies (an element would move instead).
    QPoint bare(-1, -1);
    // Scans the card in 3-pixel steps for a point with no child widget, and the outer loop stops
    // once bare is set.
    for (int y = 0; y < card->height() && bare.x() < 0; y += 3) {
        for (int x = 0; x < card->width(); x += 3) {
            if (card->childAt(x, y) == nullptr) {
                bare = QPoint(x, y);
                break;
            }
        }
    }
    QVERIFY(bare.x() >= 0);
    test::mouse_drag(card, bare, QPoint(30, 30));
    QVERIFY(dragged != nullptr);
    QVERIFY(dragged->hasImage());
    const QImage image = qvariant_cast<QImage>(dragged->imageData()).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image, pixels_of_bmp(saveCard()));
    // One URL, the file 优惠券.png, in the same folder the saved card goes to.
    QCOMPARE(dragged->urls().size(), 1);
    const QFileInfo file(dragged->urls()[0].toLocalFile());
    QCOMPARE(file.fileName(), u"优惠券.png"_s);
    QCOMPARE(file.absolutePath(), QString::fromStdString((data_->drive_c() / "Quorvix").string()));
    // Written off the window thread, well before a receiver reads it.
    QTRY_COMPARE_WITH_TIMEOUT(QImage(file.filePath()).convertToFormat(QImage::Format_RGB32), image, 30000);
}

void TestShare::draggingAnElementMovesItAndDragsNothingOut()
{
    std::unique_ptr<QMimeData> dragged;
    auto drags = ui::DragHook::install([&dragged](std::unique_ptr<QMimeData> d) { dragged = std::move(d); });
    // lqspbt is an element on the card, so dragging it moves it and the hook must receive nothing.
    QWidget* title = find<QWidget>("lqspbt");
    const QPoint before = title->pos();
    test::mouse_drag(title, QPoint(5, 5), QPoint(20, 10));
    QVERIFY(dragged == nullptr);
    QVERIFY(title->pos() != before);
}

void TestShare::copyPostText_data()
{
    QTest::addColumn<QString>("postTemplate");
    QTest::addColumn<QString>("expected");
    // A null QString leaves the template control untouched, so this row checks the default
    // template.
    QTest::newRow("the default template")
        << QString() << u"【商品】保温杯\n【原价】59.90元 【券后价】39.90元\n【领券】https://s.tb.cn/own"_s;
    // {使用期限} is filled from validityPeriod.
    QTest::newRow("every placeholder")
        << u"{标题}|{店铺}|{现价}|{领券价格}|{用券价格}|{使用期限}|{推广链接}|{评语}"_s
        << u"保温杯|好店|59.90|20|39.90|2024.3.5-2024.4.5|https://s.tb.cn/own|好用\n推荐"_s;
    QTest::newRow("repeated placeholders")
        << u"{现价}/{现价}/{推广链接}{推广链接}"_s << u"59.90/59.90/https://s.tb.cn/ownhttps://s.tb.cn/own"_s;
    QTest::newRow("unknown placeholders stay") << u"{品牌}{标题}{}{ 标题}"_s << u"{品牌}保温杯{}{ 标题}"_s;
    QTest::newRow("unclosed brace stays") << u"{现价"_s << u"{现价"_s;
}

void TestShare::copyPostText()
{
    QFETCH(QString, postTemplate);
    QFETCH(QString, expected);
    const ui::MainControls& c = main_->controls();
    ui::setEditText(c.productTitle, u"保温杯"_s);
    ui::setEditText(c.shopTitle, u"好店"_s);
    ui::setEditText(c.currentPrice, u"59.90"_s);
    ui::setEditText(c.couponValue, u"20"_s);
    ui::setEditText(c.priceAfterCoupon, u"39.90"_s);
    ui::setEditText(c.validityPeriod, u"2024.3.5-2024.4.5"_s);
    ui::setEditText(c.reviewEditor, u"好用\n推荐"_s);
    ui::setEditText(c.productAddress, u"https://item.taobao.com/item.htm?id=1"_s);
    ui::setEditText(c.promotionLink, u"https://s.tb.cn/own"_s);
    // isNull and not isEmpty: only the default row skips setting the template.
    if (!postTemplate.isNull()) {
        ui::setEditText(c.postTemplate, postTemplate);
    }
    // Cleared so the text compared can only come from the fzwa click.
    QApplication::clipboard()->clear();
    QTest::mouseClick(find<QPushButton>("fzwa"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

void TestShare::newControlsAreNamedForAssistiveTechnology_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // Object names paired with the accessible names they must carry, and each pair becomes a row
    // named after the control.
    const char* const rows[][2] = {
        {"tgl", "推广链接"},       {"xsewm", "显示二维码"},   {"ewmsx", "缩小"},
        {"ewmfd", "放大"},         {"wamb", "文案模板"},      {"fztp", "复制图片"},
        {"fzwa", "复制文案"},      {"ewm", "二维码"},         {"fzhct1", "复制合成图1"},
        {"fzhct2", "复制合成图2"}, {"fzhct3", "复制合成图3"}, {"dkwjj", "打开文件夹"}};
    for (const auto& [control, name] : rows) {
        QTest::newRow(control) << QString::fromUtf8(control) << QString::fromUtf8(name);
    }
}

void TestShare::newControlsAreNamedForAssistiveTechnology()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QWidget* widget = find<QWidget>(control.toUtf8().constData());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Whoever looks the name up finds this one control.
    const QList<QWidget*> all = main_->findChildren<QWidget*>();
    // Counts every widget in the window whose accessible name equals this one, and exactly one
    // means no other control reuses it.
    const auto named = std::count_if(all.begin(), all.end(), [&name](QWidget* w) {
        QAccessibleInterface* other = QAccessible::queryAccessibleInterface(w);
        return other != nullptr && other->text(QAccessible::Name) == name;
    });
    QCOMPARE(named, 1);
}

} // namespace qv::coupon

// Makes the application and runs TestShare's slots, and the moc include is needed because
// TestShare is declared with Q_OBJECT in this file.
QTEST_MAIN(qv::coupon::TestShare)
#include "test_share.moc"
