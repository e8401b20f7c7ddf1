// The watermark settings on the real main window: every button and box changes the
// watermark label, which stays as wide as its caption at its new size.

#include "coupon/card.h"
#include "coupon/watermark.h"
#include "ui/controls.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using qv::ui::child;
using qv::ui::TransparentLabel;

// QTest runs init before and cleanup after every test function and every data row, so each row
// drives a newly built main window and never sees clicks from an earlier row.
class TestWatermark final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        main_ = std::make_unique<qv::ui::MainWindow>();
        qv::coupon::install_card(*main_);
        qv::coupon::install_watermark(*main_);
        // mark_ is a non-owning pointer into main_'s widget tree. It is looked up once here and
        // dangles once cleanup resets main_.
        mark_ = child<TransparentLabel>(main_.get(), "syz");
        // "水印AB": 6 GBK bytes.
        qv::ui::setEditText(child<QWidget>(main_.get(), "gwz"), u"水印AB"_s);
    }

    void cleanup() { main_.reset(); }

    void sizeButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("width");
        // 16 px at start (12 pt). Each step is 2 px; widths are 6 bytes x points.
        QTest::newRow("larger once") << u"dxd"_s << 1 << 18 << 6 * 14;
        // 16 − 2 = 14 px is 10.5 points, rounded up to 11, giving 66.
        QTest::newRow("smaller once") << u"dxx"_s << 1 << 14 << 6 * 11;
        // Four clicks reach 8 px and the other six must leave it there. 8 px is 6 points, so the
        // width is 36.
        QTest::newRow("smaller stops at 8 px") << u"dxx"_s << 10 << 8 << 6 * 6;
        // Twenty-eight clicks reach 72 px and the remaining twelve change nothing. 72 px is 54
        // points, giving 324.
        QTest::newRow("larger stops at 72 px") << u"dxd"_s << 40 << 72 << 6 * 54;
    }

    void sizeButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, clicks);
        QFETCH(int, pixels);
        QFETCH(int, width);
        // The position is taken before clicking because resizing must keep the label's top-left
        // corner where it was.
        const QPoint place = mark_->pos();
        for (int i = 0; i < clicks; ++i) {
            child<QPushButton>(main_.get(), button.toUtf8().constData())->click();
        }
        QCOMPARE(mark_->font().pixelSize(), pixels);
        QCOMPARE(mark_->width(), width);
        QCOMPARE(mark_->pos(), place);
        QCOMPARE(mark_->caption(), u"水印AB"_s);
    }

    void faceAndColourButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("face");
        QTest::addColumn<QColor>("colour");
        // start is the colour the label must still have after a face button, since only the colour
        // buttons may change it.
        const QColor start(128, 160, 128);
        QTest::newRow("宋体") << u"syst"_s << u"宋体"_s << start;
        QTest::newRow("黑体") << u"syht"_s << u"黑体"_s << start;
        QTest::newRow("红色") << u"syhs"_s << QString() << QColor(255, 0, 0);
        QTest::newRow("黄色") << u"syshs"_s << QString() << QColor(255, 204, 0);
        QTest::newRow("蓝色") << u"syls"_s << QString() << QColor(0, 102, 255);
        QTest::newRow("绿色") << u"sylvs"_s << QString() << QColor(0, 153, 51);
    }

    void faceAndColourButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, face);
        QFETCH(QColor, colour);
        child<QPushButton>(main_.get(), button.toUtf8().constData())->click();
        if (!face.isEmpty()) {
            QCOMPARE(mark_->font().families().value(0), face);
        }
        QCOMPARE(mark_->textColor(), colour);
        // No face or colour button may touch the size: the label stays at 16 px and 6 bytes × 12
        // points = 72 wide.
        QCOMPARE(mark_->font().pixelSize(), 16);
        QCOMPARE(mark_->width(), 6 * 12);
    }

    void styleBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("文字加粗") << u"syjc"_s;
        QTest::newRow("文字倾斜") << u"syqx"_s;
        QTest::newRow("加删除线") << u"ycwxtb3"_s;
    }

    void styleBoxes()
    {
        QFETCH(QString, box);
        // Any box name other than the first two falls through to strikeOut, which is how the
        // "ycwxtb3" row is checked.
        auto style = [&](const QFont& f) {
            return box == u"syjc"_s ? f.bold() : box == u"syqx"_s ? f.italic() : f.strikeOut();
        };
        auto* check = child<QCheckBox>(main_.get(), box.toUtf8().constData());
        QVERIFY(!style(mark_->font()));
        check->click();
        QVERIFY(style(mark_->font()));
        QCOMPARE(mark_->width(), 6 * 12);
        // A second click must clear the flag again, so the box must toggle both ways. Between the
        // clicks the width stays at 72.
        check->click();
        QVERIFY(!style(mark_->font()));
    }

    void hideMessengerIcon()
    {
        // isVisible is true only once the window and every ancestor are shown, so without show the
        // first check would fail.
        main_->show();
        auto* icon = child<QWidget>(main_.get(), "wxt");
        QVERIFY(icon->isVisible());
        child<QCheckBox>(main_.get(), "ycwxtb")->click();
        QVERIFY(!icon->isVisible());
        child<QCheckBox>(main_.get(), "ycwxtb")->click();
        QVERIFY(icon->isVisible());
    }

private:
    std::unique_ptr<qv::ui::MainWindow> main_;
    TransparentLabel* mark_ = nullptr;
};

QTEST_MAIN(TestWatermark)
#include "test_watermark.moc"
