#pragma once
// The program's SQLite databases: a connection, prepared statements and transactions
// over libsqlite3, each failure returned as a DbError that says which step failed, what
// SQLite said and on which file and statement. Texts are UTF-8. A connection and its
// statements belong to one thread at a time.

#include "common/expected.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// What went wrong in a database call.
struct DbError
{
    int code = 0;       // SQLite's extended result code
    std::string step;   // what the program was doing: "open", "prepare", "step", "commit", ...
    std::string detail; // SQLite's own words (sqlite3_errmsg), or the integrity check's findings
    std::string file;   // the database file
    std::string sql;    // the statement, when one was running

    // Another connection (a second copy of the program) held the database longer than the
    // busy timeout.
    bool busy() const;
    // The file is not a database or its pages do not hold together.
    bool damaged() const;
    // The disk (or the file-size limit) is full.
    bool full() const;
    // All of the above in one line for a log: "step: database is locked [商品库.sqlite] (INSERT …)".
    std::string message() const;
    // Why, in a few words of the interface's language (UTF-8), e.g. "数据库正被另一个程序使用".
    std::string reason() const;
};

template <class T = void> using DbResult = Expected<T, DbError>;

// One compiled statement. Values are bound by 1-based index; a failed bind is kept and
// reported by the next step, so a chain of binds needs one check. Columns are 0-based and
// read after a step that answered true (a row).
class SqliteStatement final
{
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, std::int64_t{value}); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    SqliteStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    SqliteStatement& bind(int index, std::nullopt_t);
    template <class T> SqliteStatement& bind(int index, const std::optional<T>& value)
    {
        return value ? bind(index, *value) : bind(index, std::nullopt);
    }
    // Binds the values to ?1, ?2, … in order.
    template <class... Values> SqliteStatement& bind_all(const Values&... values)
    {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // True when a row is ready, false when the statement has run to its end.
    DbResult<bool> step();
    // Steps to the end (a statement that changes rows), then resets for the next binds.
    DbResult<> run();
    // Ready to run again with new binds (the old binds stay until replaced).
    void reset();
    // Steps to the end, handing each row to visit(*this); stops at the first failed step.
    template <class Visit> DbResult<> each_row(Visit&& visit)
    {
        for (;;) {
            auto row = step();
            if (!row) {
                return unexpected(row.error());
            }
            if (!*row) {
                return {};
            }
            visit(*this);
        }
    }
    // Column 0 of every row, for a query that selects one integer (ids, counts).
    DbResult<std::vector<std::int64_t>> int64_column();

    int column_count() const;
    bool is_null(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::optional<double> optional_real(int column) const;
    // Valid until the next step, reset or destruction.
    std::string_view text(int column) const;

private:
    friend class SqliteDb;
    SqliteStatement(sqlite3_stmt* statement, std::string file);
    DbError error(std::string step) const;
    void keep_bind_error(int rc);

    sqlite3_stmt* statement_ = nullptr;
    std::string file_;
    std::optional<DbError> bind_error_;
};

class SqliteDb;

// BEGIN IMMEDIATE at once (the write lock is taken up front, so two writers wait for each
// other in the busy timeout instead of one failing at its first write); rolled back when
// it is destroyed without a successful commit.
class SqliteTransaction final
{
public:
    SqliteTransaction(SqliteTransaction&& other) noexcept;
    SqliteTransaction& operator=(SqliteTransaction&&) = delete;
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    DbResult<> commit();

private:
    friend class SqliteDb;
    explicit SqliteTransaction(SqliteDb& db) : db_(&db) {}
    SqliteDb* db_;
};

class SqliteDb final
{
public:
    enum class Sync {
        // Every commit reaches the disk before it returns: survives a killed process and a
        // power loss.
        full,
        // In WAL mode, survives a killed process; the last commits may be lost on power loss.
        normal,
    };
    struct Options
    {
        bool create = true;
        bool read_only = false;
        // How long a call waits for another connection's lock before it answers busy.
        std::chrono::milliseconds busy_timeout{10'000};
        Sync sync = Sync::full;
        // Write-ahead log: readers never wait for the writer, and a commit appends instead of
        // rewriting pages in place.
        bool wal = true;
    };

    // Opens (or creates) the file. The file is not read yet: a file that is not a database
    // shows at the first statement (integrity_check is the usual first one).
    static DbResult<SqliteDb> open(const std::filesystem::path& file, const Options& options);
    static DbResult<SqliteDb> open(const std::filesystem::path& file) { return open(file, Options{}); }

    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    // Runs one or more statements separated by semicolons, with nothing bound.
    DbResult<> exec(std::string_view sql);
    DbResult<SqliteStatement> prepare(std::string_view sql);
    DbResult<SqliteTransaction> begin();

    // The schema version kept in the file's header (PRAGMA user_version); 0 for a new file.
    DbResult<int> user_version();
    DbResult<> set_user_version(int version);

    enum class Check {
        quick, // every page readable and every row well formed (PRAGMA quick_check)
        full,  // and every index agrees with its table (PRAGMA integrity_check)
    };
    // Succeeds when the file holds together; otherwise a DbError whose damaged() is true
    // and whose detail lists the first findings.
    DbResult<> integrity_check(Check depth = Check::full);

    // A consistent copy of the database as it is now (SQLite's online backup: other
    // connections may go on writing). The copy is made beside `target` and takes its name
    // only when complete, so a failed backup leaves the previous one whole.
    DbResult<> backup_to(const std::filesystem::path& target);

    std::int64_t last_insert_rowid() const;
    int changes() const;
    const std::string& file() const { return file_; }
    sqlite3* handle() const { return db_; }

private:
    SqliteDb(sqlite3* db, std::string file) : db_(db), file_(std::move(file)) {}
    friend class SqliteTransaction;
    DbError error(std::string step, std::string_view sql = {}) const;
    void close();

    sqlite3* db_ = nullptr;
    std::string file_;
};

} // namespace qv
