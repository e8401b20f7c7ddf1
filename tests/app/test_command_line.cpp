// Options answered before any window exists, and the version they show.

#include "app/command_line.h"
#include "app/shell.h"
#include "common/version.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::vector<std::string> utf8(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

// argv as main() gets it: the program's name, then the arguments.
struct Argv
{
    // Prepends the program's name so the tested functions see arguments from index 1 on, as main()
    // gets them. Storage is filled in the initialiser list, before the body takes pointers into
    // its strings; those pointers stay valid only while storage is left unchanged, and a copied
    // Argv would still point into the original's strings.
    explicit Argv(const QStringList& args) : storage(utf8(QStringList{u"quorvix"_s} + args))
    {
        for (std::string& arg : storage) {
            pointers.push_back(arg.data());
        }
    }
    // Owns the argument texts that pointers points into.
    std::vector<std::string> storage;
    // One char* per stored argument, in order; no closing null pointer is appended.
    std::vector<char*> pointers;
};

// program_version() is read twice, once for its bytes and once for its size, so the QString is
// built from exactly that many UTF-8 bytes and needs no terminating null.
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
    // Only the exact word "--version" is answered. A longer word or one without dashes is not, and
    // Qt's own options placed before it do not hide it.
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
    // An answered option must return status 0 and print "quorvix", a space, the version and a
    // newline. An unanswered one must leave the stream empty, so the caller can go on to start the
    // program.
    void answersOnlyTheVersionOption()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, answered);
        const Argv argv(args);
        std::ostringstream out;
        const std::optional<int> status = qv::app::answer_info_option(argv.pointers, out);
        QCOMPARE(status.has_value(), answered);
        if (answered) {
            QCOMPARE(*status, 0);
            QCOMPARE(QString::fromStdString(out.str()), u"quorvix "_s + version() + u'\n');
        } else {
            QVERIFY(out.str().empty());
        }
    }

    // Expected batch files that begin with CWD get the temporary start folder's path in the test
    // body, because that folder is only known at run time.
    void startRequestFromTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("batchFiles");
        const QString a1 = u"https://item.taobao.com/item.htm?id=520000000001"_s;
        const QString a2 = u"https://detail.tmall.com/item.htm?id=520000000002"_s;
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("one address") << QStringList{a1} << QStringList{a1} << QStringList{};
        QTest::newRow("addresses in order") << QStringList{a2, a1} << QStringList{a2, a1} << QStringList{};
        // A relative list file is resolved against the folder the program was started from, not
        // the test's own folder.
        QTest::newRow("--batch with a relative file, from the start's folder")
            << QStringList{u"--batch"_s, u"list.txt"_s} << QStringList{} << QStringList{u"CWD/list.txt"_s};
        // An absolute path is normalised: "/tmp/x/../l.csv" loses "x/.." and gives "/tmp/l.csv".
        // The address given before it is still kept.
        QTest::newRow("--batch with an absolute file and an address")
            << QStringList{a1, u"--batch"_s, u"/tmp/x/../l.csv"_s} << QStringList{a1}
            << QStringList{u"/tmp/l.csv"_s};
        QTest::newRow("--batch without a file")
            << QStringList{u"--batch"_s} << QStringList{} << QStringList{};
        QTest::newRow("a file:// address, escapes undone")
            << QStringList{u"file:///home/u/%E5%88%97%E8%A1%A8.txt"_s} << QStringList{}
            << QStringList{u"/home/u/列表.txt"_s};
        QTest::newRow("file://localhost/")
            << QStringList{u"file://localhost/a%20b.csv"_s} << QStringList{} << QStringList{u"/a b.csv"_s};
        QTest::newRow("another host's file is nothing of ours")
            << QStringList{u"file://server/share/a.txt"_s} << QStringList{u"file://server/share/a.txt"_s}
            << QStringList{};
        // A bare name is taken as a list file only when it exists in the start folder; the
        // uppercase ".TXT" still counts.
        QTest::newRow("an existing list file named bare")
            << QStringList{u"existing.TXT"_s} << QStringList{} << QStringList{u"CWD/existing.TXT"_s};
        QTest::newRow("a missing .txt is an address (the list reader says what it is)")
            << QStringList{u"missing.txt"_s} << QStringList{u"missing.txt"_s} << QStringList{};
        // Each of Qt's options here is dropped together with the value it takes, so "offscreen"
        // and "Fusion" are not read as addresses.
        QTest::newRow("Qt's options and their values are left out")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"-style"_s, u"Fusion"_s, a1, u"-reverse"_s}
            << QStringList{a1} << QStringList{};
        // Everything after "--webEngineArgs" up to the next address is left out, so "--no-sandbox"
        // is not taken as an address.
        QTest::newRow("the web engine's arguments are left out")
            << QStringList{a1, u"--webEngineArgs"_s, u"--no-sandbox"_s, a2} << QStringList{a1}
            << QStringList{};
        // An argument holding a line break is dropped whole, while the arguments after it are
        // still read.
        QTest::newRow("an argument of two lines is left out")
            << QStringList{u"a\nb"_s, a1} << QStringList{a1} << QStringList{};
    }
    void startRequestFromTheCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, batchFiles);
        // A fresh temporary folder serves as the start folder for each row.
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        // The empty existing.TXT is created in every row, so only the row that names it can find
        // it.
        QFile existing(cwd.filePath(u"existing.TXT"_s));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        batchFiles.replaceInStrings(u"CWD"_s, cwd.path());
        const Argv argv(args);
        const qv::app::StartRequest request =
            qv::app::parse_start_request(argv.pointers, std::filesystem::path(cwd.path().toStdString()));
        QCOMPARE(request.addresses, utf8(addresses));
        QCOMPARE(request.batch_files, utf8(batchFiles));
    }

    // What the second start sends is read back whole, or not at all.
    void requestOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::newRow("empty: a start with nothing to hand over") << QByteArray() << true;
        QTest::newRow("fields of both kinds") << QByteArray("a\t520000000001\nb\t/l.txt\n") << true;
        QTest::newRow("cut inside a field") << QByteArray("a\t520000000001\nb\t/l.t") << false;
        QTest::newRow("an unknown field") << QByteArray("x\tsomething\n") << false;
        QTest::newRow("a field without a value") << QByteArray("a\t\n") << false;
        QTest::newRow("a carriage return inside") << QByteArray("a\tx\ry\n") << false;
        QByteArray many;
        // The loop runs kMaxRequestFields + 1 times, one field past the limit: a limit of 3 would
        // give four lines.
        for (std::size_t i = 0; i <= qv::app::kMaxRequestFields; ++i) {
            many += "a\t1\n";
        }
        QTest::newRow("too many fields") << many << false;
        // The value alone is kMaxRequestBytes long, so with "a\t" and the newline the message is
        // three bytes longer than that.
        QTest::newRow("too long") << (QByteArray("a\t") + QByteArray(qv::app::kMaxRequestBytes, 'x') + '\n')
                                  << false;
    }
    void requestOnTheWire()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        const std::optional<qv::app::StartRequest> request = qv::app::decode_request(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        QCOMPARE(request.has_value(), read);
        if (read) {
            QCOMPARE(qv::app::encode_request(*request), text.toStdString());
        }
    }

    // The texts hold Chinese characters and a space, so the round trip has to carry UTF-8 bytes
    // and blanks unchanged.
    void requestRoundTrip()
    {
        const qv::app::StartRequest request{{"https://item.taobao.com/item.htm?id=1", "列表 2"},
                                            {"/home/u/列表.csv"}};
        QCOMPARE(qv::app::decode_request(qv::app::encode_request(request)), request);
    }

    // The project's release number, then the checkout's commit time and hash, in
    // characters a Debian package version allows.
    void versionIsTheProjectsFollowedByTheCheckouts()
    {
        const QString v = version();
        QVERIFY2(v.startsWith(QStringLiteral(QUORVIX_PROJECT_VERSION)), qPrintable(v));
        const QString rest = v.mid(QStringLiteral(QUORVIX_PROJECT_VERSION).size());
        // The part after the project number may be empty. Otherwise it is "~" or "+", "git", eight
        // digits, a dot, six digits, a dot, a lowercase hex hash and, optionally, ".dirty".
        QVERIFY2(QRegularExpression(u"^([~+]git[0-9]{8}\\.[0-9]{6}\\.[0-9a-f]+(\\.dirty)?)?$"_s)
                     .match(rest)
                     .hasMatch(),
                 qPrintable(v));
    }

    void aboutTextEndsWithTheVersion()
    {
        // The about text is a fixed greeting line, then "版本 " and the same version string that
        // --version prints.
        QCOMPARE(qv::app::about_text(),
                 u"淘宝Quorvix，为您提供便捷的优惠券生成，评论采集！\n版本 "_s + version());
    }
};

// Runs without a GUI application, since none of these functions needs a window.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
