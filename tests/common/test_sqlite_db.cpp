// The SQLite wrapper: what a connection is opened with, statements and their binds,
// transactions that roll back unless committed, a second connection that waits for the
// first, damaged files found by the integrity check, and the online backup.

#include "common/sqlite_db.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;

// EXPECT rather than ASSERT because a gtest ASSERT cannot stand in a function that returns a
// value; the message is built only when the open gave an error.
SqliteDb open_ok(const fs::path& file, SqliteDb::Options options = {})
{
    auto db = SqliteDb::open(file, options);
    EXPECT_TRUE(db) << (db ? "" : db.error().message());
    return std::move(db).value();
}

// Reads the first column of the first row as text; step's result is true when no error occurred
// and holds true while a row is present, hence the two-part check.
std::string pragma_text(SqliteDb& db, std::string_view sql)
{
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement) << (statement ? "" : statement.error().message());
    auto row = statement->step();
    EXPECT_TRUE(row && *row);
    return std::string(statement->text(0));
}

// The table name is joined into the SQL as given, so callers pass only names fixed in the tests.
std::int64_t count_rows(SqliteDb& db, std::string_view table)
{
    auto statement = db.prepare("SELECT count(*) FROM " + std::string(table));
    EXPECT_TRUE(statement) << (statement ? "" : statement.error().message());
    auto row = statement->step();
    EXPECT_TRUE(row && *row);
    return statement->int64(0);
}

void write_bytes(const fs::path& file, const std::string& bytes)
{
    // Binary and trunc make the file hold exactly the given bytes, with no line-ending changes and
    // nothing left from before.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A database of a few hundred rows over several pages, closed (its log folded in).
void make_filled(const fs::path& file, int rows)
{
    // An ASSERT here returns from this helper only, not from the calling test.
    SqliteDb db = open_ok(file);
    ASSERT_TRUE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL, price REAL)"));
    ASSERT_TRUE(db.exec("CREATE INDEX t_name ON t(name)"));
    // All rows go in under one transaction; had commit not been reached, dropping tx would roll
    // them back.
    auto tx = db.begin();
    ASSERT_TRUE(tx);
    auto insert = db.prepare("INSERT INTO t(name, price) VALUES(?1, ?2)");
    ASSERT_TRUE(insert);
    for (int i = 0; i < rows; ++i) {
        // Each name is the text plus 60 'x' of padding, e.g. 商品0 followed by 60 x, so the rows
        // fill several pages; the one prepared insert is bound again for every row.
        ASSERT_TRUE(insert->bind_all("商品" + std::to_string(i) + std::string(60, 'x'), i * 1.5).run());
    }
    ASSERT_TRUE(tx->commit());
}

// ---------------------------------------------------------------------------------
// Opening

TEST(SqliteDb, OpensWithWriteAheadLogFullSyncAndForeignKeys)
{
    TempFolder folder;
    SqliteDb db = open_ok(folder.path() / "a.sqlite");
    EXPECT_EQ(pragma_text(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma_text(db, "PRAGMA synchronous"), "2"); // FULL
    EXPECT_EQ(pragma_text(db, "PRAGMA foreign_keys"), "1");

    SqliteDb::Options normal;
    normal.sync = SqliteDb::Sync::normal;
    // A second connection to the same file takes its own sync setting, so the option is per
    // connection.
    SqliteDb second = open_ok(folder.path() / "a.sqlite", normal);
    EXPECT_EQ(pragma_text(second, "PRAGMA synchronous"), "1");
}

TEST(SqliteDb, OpenFailureSaysStepAndFile)
{
    TempFolder folder;
    // A folder where the file should be.
    const fs::path place = folder.path() / "folder.sqlite";
    fs::create_directories(place);
    // A folder cannot be opened as a database; where open still succeeds, the test stops after the
    // first statement's check and the no-create case below is not reached.
    auto db = SqliteDb::open(place);
    if (db) {
        // SQLite opens lazily on some systems: the first statement must fail then.
        auto version = db->user_version();
        ASSERT_FALSE(version);
        EXPECT_NE(version.error().file.find("folder.sqlite"), std::string::npos);
        return;
    }
    EXPECT_EQ(db.error().step, "open");
    EXPECT_NE(db.error().file.find("folder.sqlite"), std::string::npos);
    EXPECT_EQ(db.error().reason(), "无法打开数据库文件");

    SqliteDb::Options no_create;
    no_create.create = false;
    // With create off, a missing file fails to open and is not made as a side effect.
    auto missing = SqliteDb::open(folder.path() / "missing.sqlite", no_create);
    ASSERT_FALSE(missing);
    EXPECT_FALSE(fs::exists(folder.path() / "missing.sqlite"));
}

// ---------------------------------------------------------------------------------
// Statements

TEST(SqliteDb, BindsAndReadsEveryKindOfValue)
{
    TempFolder folder;
    SqliteDb db = open_ok(folder.path() / "a.sqlite");
    ASSERT_TRUE(db.exec("CREATE TABLE v(i INTEGER, r REAL, t TEXT, n REAL)"));
    auto insert = db.prepare("INSERT INTO v VALUES(?1, ?2, ?3, ?4)");
    ASSERT_TRUE(insert);
    // The explicit length keeps the embedded zero byte: 6 bytes for each two-character half plus
    // the zero make 13, where a plain C string would stop at the zero.
    const std::string text_with_zero("标题\0后半", 13);
    std::optional<double> none;
    // 1 << 40 is past the 32-bit range, so a narrowing bind or read would change it; an empty
    // optional binds NULL.
    ASSERT_TRUE(insert->bind_all(std::int64_t{1} << 40, 19.9, text_with_zero, none).run());
    std::optional<double> some = 7.25;
    ASSERT_TRUE(insert->bind_all(-3, 0.0, "", some).run());
    // changes() counts the last statement only (one row), and the second insert got rowid 2.
    EXPECT_EQ(db.changes(), 1);
    EXPECT_EQ(db.last_insert_rowid(), 2);

    auto select = db.prepare("SELECT i, r, t, n FROM v ORDER BY rowid");
    ASSERT_TRUE(select);
    auto row = select->step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(select->column_count(), 4);
    EXPECT_EQ(select->int64(0), std::int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(select->real(1), 19.9);
    EXPECT_EQ(select->text(2), text_with_zero);
    EXPECT_TRUE(select->is_null(3));
    EXPECT_EQ(select->optional_real(3), std::nullopt);
    row = select->step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(select->int64(0), -3);
    // An empty text is stored as an empty string, not as NULL.
    EXPECT_EQ(select->text(2), "");
    EXPECT_FALSE(select->is_null(2));
    EXPECT_EQ(select->optional_real(3), 7.25);
    // Past the last row, step succeeds but reports no row.
    row = select->step();
    ASSERT_TRUE(row);
    EXPECT_FALSE(*row);
}

TEST(SqliteDb, EachRowVisitsEveryRowInOrderAndStopsAtAFailedStep)
{
    TempFolder folder;
    SqliteDb db = open_ok(folder.path() / "rows.sqlite");
    ASSERT_TRUE(db.exec("CREATE TABLE n(x INTEGER); INSERT INTO n VALUES(3), (1), (2), (4)"));

    auto ids = db.prepare("SELECT x FROM n ORDER BY x");
    ASSERT_TRUE(ids);
    // int64_column reads the first column of every row; a query with no rows gives an empty
    // vector, not an error.
    auto all = ids->int64_column();
    ASSERT_TRUE(all) << all.error().message();
    EXPECT_EQ(*all, (std::vector<std::int64_t>{1, 2, 3, 4}));

    auto none = db.prepare("SELECT x FROM n WHERE x > 9");
    ASSERT_TRUE(none);
    auto empty = none->int64_column();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // abs() of the smallest integer overflows when the third row is read (in the table's
    // own order, so no sort computes the rows ahead): the rows before it were visited, and
    // the failure is the step's.
    auto failing = db.prepare(
        "SELECT CASE WHEN x = 2 THEN abs(-9223372036854775807 - 1) ELSE x END FROM n ORDER BY rowid");
    // The smallest integer is written as a subtraction because the positive literal is past the
    // 64-bit range.
    ASSERT_TRUE(failing);
    // Table order is 3, 1, 2, 4: the callback takes 3 and 1, then the step for x = 2 fails and
    // each_row returns that error without calling it again.
    std::vector<std::int64_t> seen;
    auto done = failing->each_row([&seen](const SqliteStatement& row) { seen.push_back(row.int64(0)); });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().step, "step");
    EXPECT_NE(done.error().detail.find("overflow"), std::string::npos) << done.error().detail;
    EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 1}));
    // The statement that failed also fails when its rows are collected again.
    EXPECT_FALSE(failing->int64_column());
}

TEST(SqliteDb, ErrorsSayWhichStepWhichStatementAndWhichFile)
{
    TempFolder folder;
    SqliteDb db = open_ok(folder.path() / "errors.sqlite");
    ASSERT_TRUE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL)"));

    // A prepare error carries the step name, the SQL text, the file and SQLite's own detail, and
    // message() contains the step.
    auto bad = db.prepare("SELEC nonsense");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().step, "prepare");
    EXPECT_EQ(bad.error().sql, "SELEC nonsense");
    EXPECT_NE(bad.error().file.find("errors.sqlite"), std::string::npos);
    EXPECT_NE(bad.error().detail.find("syntax error"), std::string::npos) << bad.error().detail;
    EXPECT_NE(bad.error().message().find("prepare: "), std::string::npos);

    // A bind to a place the statement does not have is reported by the step that follows,
    // and the statement runs again once it is bound right.
    auto insert = db.prepare("INSERT INTO t(name) VALUES(?1)");
    ASSERT_TRUE(insert);
    // bind chains without reporting; binding place 5 in a statement with only ?1 comes out at run,
    // under step "bind".
    auto wrong = insert->bind(1, "a").bind(5, "b").run();
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().step, "bind");
    // Masking with 0xff keeps SQLite's primary result code from an extended one.
    EXPECT_EQ(wrong.error().code & 0xff, 25); // SQLITE_RANGE
    // The failed run inserted nothing; binding place 1 again and running adds the first row.
    EXPECT_EQ(count_rows(db, "t"), 0);
    ASSERT_TRUE(insert->bind(1, "a").run());
    EXPECT_EQ(count_rows(db, "t"), 1);

    // A constraint failure at step names the statement.
    auto null_name = insert->bind(1, std::nullopt).run();
    // Binding nullopt gives NULL, which the NOT NULL column refuses at step; the statement stays
    // usable, and the next run inserts a second row.
    ASSERT_FALSE(null_name);
    EXPECT_EQ(null_name.error().step, "step");
    EXPECT_EQ(null_name.error().sql, "INSERT INTO t(name) VALUES(?1)");
    EXPECT_NE(null_name.error().detail.find("NOT NULL"), std::string::npos) << null_name.error().detail;
    ASSERT_TRUE(insert->bind(1, "b").run());
    EXPECT_EQ(count_rows(db, "t"), 2);
}

// ---------------------------------------------------------------------------------
// Transactions

TEST(SqliteDb, TransactionRollsBackUnlessCommitted)
{
    TempFolder folder;
    const fs::path file = folder.path() / "tx.sqlite";
    {
        SqliteDb db = open_ok(file);
        ASSERT_TRUE(db.exec("CREATE TABLE t(x INTEGER)"));
        {
            // Dropping this guard without commit rolls back, so the insert of 1 leaves no row.
            auto tx = db.begin();
            ASSERT_TRUE(tx);
            ASSERT_TRUE(db.exec("INSERT INTO t VALUES(1)"));
        } // dropped: rolled back
        EXPECT_EQ(count_rows(db, "t"), 0);
        {
            auto tx = db.begin();
            ASSERT_TRUE(tx);
            ASSERT_TRUE(db.exec("INSERT INTO t VALUES(2)"));
            ASSERT_TRUE(tx->commit());
            // A second commit of the same guard is a mistake, not a second COMMIT.
            EXPECT_FALSE(tx->commit());
        }
        // After a rollback or a commit the connection takes a new transaction.
        auto tx = db.begin();
        ASSERT_TRUE(tx);
        ASSERT_TRUE(tx->commit());
    }
    // Only the committed 2 survives reopening, so the count is 1.
    SqliteDb reopened = open_ok(file);
    EXPECT_EQ(count_rows(reopened, "t"), 1);
}

TEST(SqliteDb, SecondWriterWaitsForTheFirstWithinTheBusyTimeout)
{
    TempFolder folder;
    const fs::path file = folder.path() / "two.sqlite";
    SqliteDb first = open_ok(file);
    ASSERT_TRUE(first.exec("CREATE TABLE t(x INTEGER)"));
    // first keeps a write transaction with an uncommitted row open through the rest of the test.
    auto held = first.begin();
    ASSERT_TRUE(held);
    ASSERT_TRUE(first.exec("INSERT INTO t VALUES(1)"));

    // Without patience the second copy is told the database is in use.
    SqliteDb::Options impatient;
    impatient.busy_timeout = std::chrono::milliseconds(0);
    SqliteDb hasty = open_ok(file, impatient);
    // With a zero busy timeout begin fails at once, so the test relies on begin asking for the
    // write lock when it starts, not at the first write.
    auto refused = hasty.begin();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().busy());
    EXPECT_EQ(refused.error().reason(), "数据库正被另一个程序使用");

    // With the usual timeout it waits until the first commits, then writes after it.
    std::atomic<bool> second_done{false};
    // The thread opens with the default options; an ASSERT in it ends only the lambda, and join
    // below still runs.
    std::thread second([&] {
        SqliteDb db = open_ok(file);
        auto tx = db.begin();
        ASSERT_TRUE(tx) << tx.error().message();
        ASSERT_TRUE(db.exec("INSERT INTO t VALUES(2)"));
        ASSERT_TRUE(tx->commit());
        second_done = true;
    });
    // 100 ms gives the thread time to reach begin; the flag must still be false, since the lock is
    // held.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second_done.load()); // it cannot have written while the lock is held
    // Committing releases the lock, the waiting begin goes ahead, and join returns once its row is
    // in.
    ASSERT_TRUE(held->commit());
    second.join();
    EXPECT_TRUE(second_done.load());
    auto order = first.prepare("SELECT group_concat(x) FROM (SELECT x FROM t ORDER BY rowid)");
    ASSERT_TRUE(order);
    // Only the step's success is checked; an aggregate with no GROUP BY always gives one row.
    ASSERT_TRUE(order->step());
    // group_concat over rows in rowid order shows the first connection's row came before the
    // second's.
    EXPECT_EQ(order->text(0), "1,2");
}

// ---------------------------------------------------------------------------------
// Schema version

TEST(SqliteDb, UserVersionStartsAtZeroAndIsKeptInTheFile)
{
    TempFolder folder;
    const fs::path file = folder.path() / "v.sqlite";
    {
        SqliteDb db = open_ok(file);
        // A new file reads version 0; set_user_version writes it into the file, so a later
        // connection reads 3.
        auto version = db.user_version();
        ASSERT_TRUE(version);
        EXPECT_EQ(*version, 0);
        ASSERT_TRUE(db.set_user_version(3));
    }
    SqliteDb db = open_ok(file);
    auto version = db.user_version();
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, 3);
}

// ---------------------------------------------------------------------------------
// Damage

struct DamageCase
{
    // Shown as the test name through PrintTo and the name generator below.
    const char* name;
    // Changes the bytes of a healthy database file.
    std::string (*damage)(std::string bytes);
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class SqliteDamage : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(SqliteDamage, IntegrityCheckReportsTheFileAsDamaged)
{
    TempFolder folder;
    const fs::path file = folder.path() / "damaged.sqlite";
    // 400 rows make the file larger than 8192 bytes, so the third 4096-byte page touched below
    // lies inside it.
    make_filled(file, 400);
    {
        SqliteDb healthy = open_ok(file);
        // Checked healthy first, so the failures below come from the damage alone; the connection
        // closes before the bytes are read.
        ASSERT_TRUE(healthy.integrity_check());
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The read stream is closed before the same file is written over.
    in.close();
    ASSERT_GT(bytes.size(), 8192U);
    write_bytes(file, GetParam().damage(bytes));

    // Opened directly rather than through open_ok, since failure is an allowed result here.
    auto db = SqliteDb::open(file);
    // A file that is no database at all may already fail while the connection is set up.
    if (!db) {
        EXPECT_TRUE(db.error().damaged()) << db.error().message();
        return;
    }
    // Both depths must report the damage, with the reason text and a nonempty detail.
    for (const auto depth : {SqliteDb::Check::quick, SqliteDb::Check::full}) {
        auto check = db->integrity_check(depth);
        ASSERT_FALSE(check);
        EXPECT_TRUE(check.error().damaged()) << check.error().message();
        EXPECT_EQ(check.error().reason(), "数据库文件已损坏");
        EXPECT_FALSE(check.error().detail.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SqliteDamage,
                         ::testing::Values(DamageCase{"garbage",
                                                      [](std::string bytes) {
                                                          // Same length with every byte 'Z', so not even the
                                                          // file header is valid.
                                                          bytes.assign(bytes.size(), 'Z');
                                                          return bytes;
                                                      }},
                                           DamageCase{"truncated_to_half",
                                                      [](std::string bytes) {
                                                          // Halves the file, e.g. 40960 bytes to 20480, so
                                                          // pages past the cut that the tree still points at
                                                          // are gone.
                                                          bytes.resize(bytes.size() / 2);
                                                          return bytes;
                                                      }},
                                           DamageCase{"page_header_overwritten",
                                                      [](std::string bytes) {
                                                          // The third page's header (its kind and cell
                                                          // count), the file's own header left alone.
                                                          for (std::size_t i = 0; i < 12; ++i) {
                                                              // Offset 4096 * 2 = 8192 starts the third page when
                                                              // pages are 4096 bytes; 12 bytes span an interior
                                                              // page header, and more than the 8 of a leaf header.
                                                              bytes[std::size_t{4096} * 2 + i] = '\xFF';
                                                          }
                                                          return bytes;
                                                      }}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             // The case name ends the test's full name, e.g.
                             // Files/SqliteDamage.IntegrityCheckReportsTheFileAsDamaged/garbage.
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------
// Backup

TEST(SqliteDb, BackupCopiesWhatIsCommittedWhileAnotherConnectionWrites)
{
    TempFolder folder;
    const fs::path file = folder.path() / "live.sqlite";
    const fs::path backup = folder.path() / "live.backup.sqlite";
    make_filled(file, 300);

    SqliteDb writer = open_ok(file);
    // The writer keeps a transaction open with one uncommitted row while a second connection backs
    // up.
    auto open_tx = writer.begin();
    ASSERT_TRUE(open_tx);
    ASSERT_TRUE(writer.exec("INSERT INTO t(name) VALUES('uncommitted')"));

    SqliteDb reader = open_ok(file);
    // The backup is taken while the row is uncommitted, so it holds the 300 committed rows; the
    // commit after it brings the writer to 301.
    ASSERT_TRUE(reader.backup_to(backup));
    ASSERT_TRUE(open_tx->commit());

    // No .partial file is left beside the finished backup.
    EXPECT_FALSE(fs::exists(fs::path(backup) += ".partial"));
    SqliteDb copy = open_ok(backup);
    EXPECT_TRUE(copy.integrity_check());
    EXPECT_EQ(count_rows(copy, "t"), 300);
    EXPECT_EQ(count_rows(writer, "t"), 301);
}

TEST(SqliteDb, FailedBackupLeavesTheEarlierOneWhole)
{
    TempFolder folder;
    const fs::path file = folder.path() / "live.sqlite";
    const fs::path backup = folder.path() / "live.backup.sqlite";
    // The first backup holds 50 rows; the row added after it means a whole new backup would hold
    // 51.
    make_filled(file, 50);
    SqliteDb db = open_ok(file);
    ASSERT_TRUE(db.backup_to(backup));
    ASSERT_TRUE(db.exec("INSERT INTO t(name) VALUES('later')"));

    // The partial copy's place is taken by a folder: the copy cannot be made.
    const fs::path blocked = fs::path(backup) += ".partial";
    // A folder with something inside stands where the partial copy is written, so the copy cannot
    // be made; the failure must still name a step.
    fs::create_directories(blocked / "inside");
    auto failed = db.backup_to(backup);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().step.empty());
    // The blocker is removed before the earlier backup is checked.
    fs::remove_all(blocked);

    SqliteDb earlier = open_ok(backup);
    EXPECT_TRUE(earlier.integrity_check());
    // The earlier backup is whole and still holds 50 rows, not the 51 the database has now.
    EXPECT_EQ(count_rows(earlier, "t"), 50);
}

} // namespace
} // namespace qv
