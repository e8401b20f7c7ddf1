#include "common/sqlite_db.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>

namespace qv {

namespace {

std::string utf8_path(const std::filesystem::path& file)
{
    // u8string gives UTF-8 on every platform, which is what sqlite3_open_v2 expects for a file
    // name.
    const std::u8string u8 = file.u8string();
    return {u8.begin(), u8.end()};
}

DbError make_error(sqlite3* db, int code, std::string step, const std::string& file, std::string_view sql)
{
    DbError e;
    e.code = code;
    e.step = std::move(step);
    e.file = file;
    e.sql = std::string(sql);
    // The connection's message belongs to its last call; a code from elsewhere (the backup,
    // a failed open without a handle) speaks for itself.
    if (db != nullptr && sqlite3_extended_errcode(db) == code) {
        e.detail = sqlite3_errmsg(db);
    } else {
        e.detail = sqlite3_errstr(code);
    }
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------
// DbError

bool DbError::busy() const
{
    // Extended codes keep the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT also counts as
    // busy.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool DbError::damaged() const
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool DbError::full() const
{
    return (code & 0xff) == SQLITE_FULL;
}

std::string DbError::message() const
{
    // Example: "step: disk I/O error [a.db] (COMMIT)"; the file and SQL parts appear only when
    // set.
    std::string m = step + ": " + detail;
    if (!file.empty()) {
        m += " [" + file + "]";
    }
    if (!sql.empty()) {
        m += " (" + sql + ")";
    }
    return m;
}

std::string DbError::reason() const
{
    // Checked in this order; after them the primary code alone picks a text for the user, and any
    // other code gets the generic one.
    if (busy()) {
        return "数据库正被另一个程序使用";
    }
    if (damaged()) {
        return "数据库文件已损坏";
    }
    if (full()) {
        return "磁盘空间不足";
    }
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
        return "无法打开数据库文件";
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return "数据库文件不可写";
    case SQLITE_IOERR:
        return "读写数据库文件出错";
    default:
        return "数据库出错";
    }
}

// ---------------------------------------------------------------------------------
// SqliteStatement

SqliteStatement::SqliteStatement(sqlite3_stmt* statement, std::string file)
    : statement_(statement), file_(std::move(file))
{
}

// The moved-from statement holds null, which sqlite3_finalize ignores, so its destructor does
// nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), file_(std::move(other.file_)),
      bind_error_(std::move(other.bind_error_))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // The statement held now is finalized before the other's is taken.
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        file_ = std::move(other.file_);
        bind_error_ = std::move(other.bind_error_);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

DbError SqliteStatement::error(std::string step) const
{
    sqlite3* db = sqlite3_db_handle(statement_);
    const char* sql = sqlite3_sql(statement_);
    return make_error(db, sqlite3_extended_errcode(db), std::move(step), file_, sql != nullptr ? sql : "");
}

void SqliteStatement::keep_bind_error(int rc)
{
    // The first failure is the one worth reporting; later binds fail for the same reason.
    if (rc != SQLITE_OK && !bind_error_) {
        bind_error_ = error("bind");
    }
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value)
{
    // Each bind returns the statement for chaining; a failure is kept, not returned, and surfaces
    // at step.
    keep_bind_error(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value)
{
    keep_bind_error(sqlite3_bind_double(statement_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT: SQLite copies the text, so a temporary string may be bound.
    keep_bind_error(
        sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::nullopt_t)
{
    keep_bind_error(sqlite3_bind_null(statement_, index));
    return *this;
}

DbResult<bool> SqliteStatement::step()
{
    if (bind_error_) {
        // The kept error is reported once and cleared; the statement is not stepped.
        DbError kept = std::move(*bind_error_);
        bind_error_.reset();
        return unexpected(std::move(kept));
    }
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    DbError e = error("step");
    // A failed step leaves the statement to be reset before it can run again.
    sqlite3_reset(statement_);
    return unexpected(std::move(e));
}

DbResult<> SqliteStatement::run()
{
    // Steps until SQLITE_DONE, dropping any rows; a failed step has already reset the statement.
    for (;;) {
        auto row = step();
        if (!row) {
            return unexpected(row.error());
        }
        if (!*row) {
            break;
        }
    }
    // Reset lets the statement run again; its bound values stay in place.
    sqlite3_reset(statement_);
    return {};
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement_);
    // Clears a kept bind failure as well, so rebinding starts fresh.
    bind_error_.reset();
}

DbResult<std::vector<std::int64_t>> SqliteStatement::int64_column()
{
    std::vector<std::int64_t> values;
    // The first column of each row; a NULL reads as 0.
    if (auto done = each_row([&values](const SqliteStatement& s) { values.push_back(s.int64(0)); }); !done) {
        return unexpected(done.error());
    }
    return values;
}

int SqliteStatement::column_count() const
{
    return sqlite3_column_count(statement_);
}

bool SqliteStatement::is_null(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

std::optional<double> SqliteStatement::optional_real(int column) const
{
    if (is_null(column)) {
        return std::nullopt;
    }
    return real(column);
}

std::string_view SqliteStatement::text(int column) const
{
    // The view points into the statement's own memory and lasts only until the next step, reset or
    // finalize. A NULL gives an empty view, as empty text does; is_null tells them apart. The
    // length is read after the text, as SQLite needs after a conversion.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (p == nullptr) {
        return {};
    }
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

// ---------------------------------------------------------------------------------
// SqliteTransaction

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : db_(std::exchange(other.db_, nullptr))
{
}

SqliteTransaction::~SqliteTransaction()
{
    // Autocommit off means a transaction is still open; db_ is null after a commit or a move, so
    // those leave nothing to roll back.
    if (db_ != nullptr && db_->handle() != nullptr && sqlite3_get_autocommit(db_->handle()) == 0) {
        sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

DbResult<> SqliteTransaction::commit()
{
    if (db_ == nullptr) {
        // A guard already committed or moved from has nothing to commit.
        return unexpected(DbError{SQLITE_MISUSE, "commit", "no transaction", {}, {}});
    }
    auto done = db_->exec("COMMIT");
    if (done) {
        db_ = nullptr;
    }
    // A failed COMMIT (busy, disk full) leaves the transaction open: the destructor rolls
    // it back, so nothing half-written stays.
    return done;
}

// ---------------------------------------------------------------------------------
// SqliteDb

DbResult<SqliteDb> SqliteDb::open(const std::filesystem::path& file, const Options& options)
{
    const std::string name = utf8_path(file);
    // A read-only open never creates the file.
    int flags = options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.create && !options.read_only) {
        flags |= SQLITE_OPEN_CREATE;
    }
    // One thread at a time per connection: SQLite's own mutexes would only cost.
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still give a handle that carries the message; the message is read
        // first, then the handle is closed.
        DbError e = make_error(raw, rc, "open", name, {});
        sqlite3_close_v2(raw);
        return unexpected(std::move(e));
    }
    // Extended codes make DbError::busy, damaged and full look at the low byte.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, static_cast<int>(options.busy_timeout.count()));
    // Owned from here, so every early return below closes the connection.
    SqliteDb db(raw, name);
    if (options.wal && !options.read_only) {
        // The answer is the journal mode in force: a file that cannot take a log (a
        // read-only folder) stays in its old mode and still works.
        auto mode = db.prepare("PRAGMA journal_mode=WAL");
        if (!mode) {
            return unexpected(mode.error());
        }
        // One step reads the row naming the mode in force; the statement is finalized when mode
        // leaves scope.
        if (auto row = mode->step(); !row) {
            return unexpected(row.error());
        }
    }
    // Only Sync::full gives FULL; every other choice gives NORMAL.
    auto sync = db.exec(options.sync == Sync::full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    if (!sync) {
        return unexpected(sync.error());
    }
    // Rows that point at a deleted product go with it.
    if (auto keys = db.exec("PRAGMA foreign_keys=ON"); !keys) {
        return unexpected(keys.error());
    }
    return db;
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), file_(std::move(other.file_))
{
}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept
{
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        file_ = std::move(other.file_);
    }
    return *this;
}

SqliteDb::~SqliteDb()
{
    close();
}

void SqliteDb::close()
{
    // close_v2: statements still alive keep the connection until they are finalized.
    sqlite3_close_v2(db_);
    // Null afterwards, so a second close, or the destructor after a move-assign, does nothing.
    db_ = nullptr;
}

DbError SqliteDb::error(std::string step, std::string_view sql) const
{
    // With no connection there is no last code, and SQLITE_MISUSE is reported.
    return make_error(db_, db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE, std::move(step),
                      file_, sql);
}

DbResult<> SqliteDb::exec(std::string_view sql)
{
    // Copied for a terminating NUL; sqlite3_exec runs each statement in the text in turn.
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return unexpected(error("exec", sql));
    }
    return {};
}

DbResult<SqliteStatement> SqliteDb::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    // The length is passed, so the view need not end in NUL; only the first statement is compiled.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        return unexpected(error("prepare", sql));
    }
    return SqliteStatement(statement, file_);
}

DbResult<SqliteTransaction> SqliteDb::begin()
{
    // IMMEDIATE takes the write lock at once, so a busy database fails here rather than at a later
    // write inside the transaction.
    if (auto begun = exec("BEGIN IMMEDIATE"); !begun) {
        return unexpected(begun.error());
    }
    // The guard keeps a pointer to this SqliteDb, which must stay at its address and stay alive
    // while the guard lives.
    return SqliteTransaction(*this);
}

DbResult<int> SqliteDb::user_version()
{
    auto statement = prepare("PRAGMA user_version");
    if (!statement) {
        return unexpected(statement.error());
    }
    auto row = statement->step();
    if (!row) {
        return unexpected(row.error());
    }
    // The one row holds the version as an integer.
    return static_cast<int>(statement->int64(0));
}

DbResult<> SqliteDb::set_user_version(int version)
{
    // A pragma takes no bound value; the number is ours, not outside text.
    return exec("PRAGMA user_version=" + std::to_string(version));
}

DbResult<> SqliteDb::integrity_check(Check depth)
{
    // The argument caps the report at 20 problem rows.
    const std::string_view sql =
        depth == Check::quick ? "PRAGMA quick_check(20)" : "PRAGMA integrity_check(20)";
    auto statement = prepare(sql);
    if (!statement) {
        return unexpected(statement.error());
    }
    std::string findings;
    auto done = statement->each_row([&findings](const SqliteStatement& row) {
        const std::string_view line = row.text(0);
        // A healthy database answers one row, "ok"; every other row is a finding, and findings are
        // joined with "; ".
        if (line == "ok") {
            return;
        }
        if (!findings.empty()) {
            findings += "; ";
        }
        findings += line;
    });
    if (!done) {
        return unexpected(done.error());
    }
    if (!findings.empty()) {
        // Reported as SQLITE_CORRUPT so that damaged() is true for it.
        return unexpected(
            DbError{SQLITE_CORRUPT, "integrity check", std::move(findings), file_, std::string(sql)});
    }
    return {};
}

DbResult<> SqliteDb::backup_to(const std::filesystem::path& target)
{
    std::filesystem::path partial = target;
    partial += ".partial";
    // The partial copy and any journal, log or shared-memory file beside it, left by a failed
    // earlier attempt, are removed before copying and again after any failure.
    const auto remove_partial = [&] {
        std::error_code ignored;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            std::filesystem::path p = partial;
            p += suffix;
            std::filesystem::remove(p, ignored);
        }
    };
    remove_partial();
    const auto copy_pages = [&]() -> DbResult<> {
        Options plain;
        plain.wal = false;
        auto copy = open(partial, plain);
        if (!copy) {
            return unexpected(copy.error());
        }
        // Pages go from this connection's main database to the copy's main database.
        sqlite3_backup* backup = sqlite3_backup_init(copy->handle(), "main", db_, "main");
        if (backup == nullptr) {
            return unexpected(copy->error("backup"));
        }
        // All pages in one step: in WAL mode this reader does not hold up the writers, and a
        // step cut short by another connection's write would start over anyway.
        const int rc = sqlite3_backup_step(backup, -1);
        // Finish frees the backup whatever happened; the result is judged from the step.
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            // No handle is passed, so the message comes from the code alone.
            return unexpected(make_error(nullptr, rc, "backup", utf8_path(target), {}));
        }
        return {};
        // Closing the copy here folds any log of its own into the file: the renamed file
        // stands alone.
    };
    if (auto copied = copy_pages(); !copied) {
        remove_partial();
        return copied;
    }
    std::error_code renamed;
    // The target is replaced only by a whole copy; on failure it stays as it was and the partial
    // file is removed.
    std::filesystem::rename(partial, target, renamed);
    if (renamed) {
        remove_partial();
        return unexpected(DbError{SQLITE_IOERR, "backup", renamed.message(), utf8_path(target), {}});
    }
    return {};
}

std::int64_t SqliteDb::last_insert_rowid() const
{
    // The rowid of the latest successful INSERT on this connection, from any statement.
    return sqlite3_last_insert_rowid(db_);
}

int SqliteDb::changes() const
{
    // Rows changed by the latest INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes(db_);
}

} // namespace qv
