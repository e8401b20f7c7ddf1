// Qt's own dialogs in Chinese: the folder chooser of 更换路径 and the program's notice
// show Chinese buttons once Qt's translations are loaded, and stay usable without them.

#include "compose/desktop.h"
#include "ui/notice.h"
#include "ui/translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The texts of the buttons of the modal dialog that `open` shows, read while it is up;
// the dialog is then closed as cancelled.
QStringList buttons_of_dialog(const std::function<void()>& open)
{
    QStringList texts;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || seen) {
            return;
        }
        seen = true;
        for (const QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
            for (const QAbstractButton* button : box->buttons()) {
                texts.append(button->text().remove(u'&'));
            }
        }
        dialog->reject();
    });
    poll.start();
    open();
    return texts;
}

QStringList notice_buttons()
{
    return buttons_of_dialog([] { qv::ui::show_notice(u"保存完成"_s, {}, {}, nullptr, 0); });
}

QStringList folder_chooser_buttons()
{
    qv::compose::QtDesktop desktop;
    return buttons_of_dialog([&desktop] { desktop.chooseFolder(nullptr, QDir::tempPath()); });
}

} // namespace

class TestChineseDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The chooser the program shows on a desktop without a native one of its own.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    // First, while no translation is loaded.
    void missingTranslationsLeaveQtsTexts()
    {
        QTemporaryDir empty;
        QVERIFY(!qv::ui::install_qt_translations(*qApp, empty.path()));
        QCOMPARE(notice_buttons(), QStringList{u"OK"_s});
        QVERIFY(folder_chooser_buttons().contains(u"Cancel"_s));
    }

    void translationsGiveChineseButtons()
    {
        QVERIFY(qv::ui::install_qt_translations(*qApp));
        QCOMPARE(notice_buttons(), QStringList{u"确定"_s});
        QStringList chooser = folder_chooser_buttons();
        chooser.sort();
        // "选择(C)": the shortcut letter stays Latin, as in every Chinese Qt program.
        QCOMPARE(chooser, (QStringList{u"取消"_s, u"选择(C)"_s}));
    }
};

QTEST_MAIN(TestChineseDialogs)
#include "test_chinese_dialogs.moc"
