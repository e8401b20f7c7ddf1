// Options answered before any window exists, and the version they show.

#include "app/command_line.h"
#include "app/shell.h"
#include "common/version.h"

#include <QRegularExpression>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString version()
{
    return QString::fromUtf8(qv::program_version().data(),
                             static_cast<qsizetype>(qv::program_version().size()));
}

} // namespace

class TestCommandLine final : public QObject
{
    Q_OBJECT

private slots:
    void answersOnlyTheVersionOption_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("answered");
        QTest::newRow("no arguments") << QStringList{} << false;
        QTest::newRow("--version") << QStringList{u"--version"_s} << true;
        QTest::newRow("--version after Qt's own options")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"--version"_s} << true;
        QTest::newRow("a longer word") << QStringList{u"--versions"_s} << false;
        QTest::newRow("without dashes") << QStringList{u"version"_s} << false;
        QTest::newRow("a Qt option alone") << QStringList{u"-platform"_s, u"offscreen"_s} << false;
    }
    void answersOnlyTheVersionOption()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, answered);
        std::vector<std::string> storage{"quorvix"};
        for (const QString& arg : args) {
            storage.push_back(arg.toStdString());
        }
        std::vector<char*> argv;
        argv.reserve(storage.size());
        for (std::string& arg : storage) {
            argv.push_back(arg.data());
        }
        std::ostringstream out;
        const std::optional<int> status = qv::app::answer_info_option(argv, out);
        QCOMPARE(status.has_value(), answered);
        if (answered) {
            QCOMPARE(*status, 0);
            QCOMPARE(QString::fromStdString(out.str()), u"quorvix "_s + version() + u'\n');
        } else {
            QVERIFY(out.str().empty());
        }
    }

    // The project's release number, then the checkout's commit time and hash, in
    // characters a Debian package version allows.
    void versionIsTheProjectsFollowedByTheCheckouts()
    {
        const QString v = version();
        QVERIFY2(v.startsWith(QStringLiteral(QUORVIX_PROJECT_VERSION)), qPrintable(v));
        const QString rest = v.mid(QStringLiteral(QUORVIX_PROJECT_VERSION).size());
        QVERIFY2(QRegularExpression(u"^([~+]git[0-9]{8}\\.[0-9]{6}\\.[0-9a-f]+(\\.dirty)?)?$"_s)
                     .match(rest)
                     .hasMatch(),
                 qPrintable(v));
    }

    void aboutTextEndsWithTheVersion()
    {
        QCOMPARE(qv::app::about_text(),
                 u"淘宝Quorvix，为您提供便捷的优惠券生成，评论采集！\n版本 "_s + version());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
