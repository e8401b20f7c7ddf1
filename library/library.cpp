/*
 * Keeps a product library in an SQLite database: one products row per item id, carrying summary
 * columns for the list, and one observations row per collection. Opening checks the file's
 * integrity, moves a damaged file aside, restores it from the backup when that backup passes a
 * full check, and then migrates the schema inside a transaction. add() inserts an observation and
 * then recomputes that product's summary columns, so list() and count() read and sort one row per
 * product. An observation stores its title, shop, link and files as NULL when they match the
 * product's own at the time, and observations() rebuilds them by carrying the previous row's
 * values forward. Around this sit price parsing and formatting in cents, CSV export, batch-folder
 * import and periodic backups.
 */
#include "library/library.h"

#include "batch/batch.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/gbk.h"
#include "library/recording.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace qv::library {

namespace fs = std::filesystem;

namespace {

// The first schema: a product per item id, an observation per collection.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE products(
  id INTEGER PRIMARY KEY,
  item_id TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL DEFAULT '',
  shop TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '');
CREATE TABLE observations(
  id INTEGER PRIMARY KEY,
  product INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
  time INTEGER NOT NULL,
  ok INTEGER NOT NULL,
  reason TEXT,
  price_text TEXT,
  low INTEGER,
  high INTEGER,
  coupon INTEGER,
  after_coupon INTEGER,
  discount TEXT,
  title TEXT,
  shop TEXT,
  link TEXT,
  files TEXT);
CREATE INDEX observations_product ON observations(product, time);
)sql";

// Version 2: the list's columns kept on the product, refreshed with each observation, so
// the list of a large library reads one row per product. An observation's title, shop,
// link and files are NULL when they are the product's own at the time (most are).
constexpr const char* kSchemaV2 = R"sql(
ALTER TABLE products ADD COLUMN link TEXT NOT NULL DEFAULT '';
ALTER TABLE products ADD COLUMN files TEXT NOT NULL DEFAULT '';
ALTER TABLE products ADD COLUMN price_text TEXT NOT NULL DEFAULT '';
ALTER TABLE products ADD COLUMN price INTEGER;
ALTER TABLE products ADD COLUMN after_coupon INTEGER;
ALTER TABLE products ADD COLUMN lowest INTEGER;
ALTER TABLE products ADD COLUMN highest INTEGER;
ALTER TABLE products ADD COLUMN change INTEGER;
ALTER TABLE products ADD COLUMN count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE products ADD COLUMN last_time INTEGER NOT NULL DEFAULT 0;
CREATE INDEX products_last_time ON products(last_time);
)sql";

// Recomputes a product's list columns from its observations (a few rows through the
// index on product and time).
constexpr const char* kRefreshSummary = R"sql(
UPDATE products SET
  count = (SELECT count(*) FROM observations WHERE product = ?1),
  last_time = coalesce((SELECT max(time) FROM observations WHERE product = ?1), 0),
  lowest = (SELECT min(low) FROM observations WHERE product = ?1 AND ok AND low IS NOT NULL),
  highest = (SELECT max(low) FROM observations WHERE product = ?1 AND ok AND low IS NOT NULL),
  price_text = coalesce((SELECT price_text FROM observations WHERE product = ?1 AND ok AND low IS NOT NULL
                         ORDER BY time DESC, id DESC LIMIT 1), ''),
  price = (SELECT low FROM observations WHERE product = ?1 AND ok AND low IS NOT NULL
           ORDER BY time DESC, id DESC LIMIT 1),
  after_coupon = (SELECT after_coupon FROM observations WHERE product = ?1 AND ok AND low IS NOT NULL
                  ORDER BY time DESC, id DESC LIMIT 1),
  change = (SELECT low FROM observations WHERE product = ?1 AND ok AND low IS NOT NULL
            ORDER BY time DESC, id DESC LIMIT 1)
         - (SELECT low FROM observations WHERE product = ?1 AND ok AND low IS NOT NULL
            ORDER BY time DESC, id DESC LIMIT 1 OFFSET 1),
  title = coalesce((SELECT title FROM observations WHERE product = ?1 AND title IS NOT NULL AND title <> ''
                    ORDER BY time DESC, id DESC LIMIT 1), title),
  shop = coalesce((SELECT shop FROM observations WHERE product = ?1 AND shop IS NOT NULL AND shop <> ''
                   ORDER BY time DESC, id DESC LIMIT 1), shop),
  link = coalesce((SELECT link FROM observations WHERE product = ?1 AND link IS NOT NULL
                   ORDER BY time DESC, id DESC LIMIT 1), link),
  files = coalesce((SELECT files FROM observations WHERE product = ?1 AND files IS NOT NULL AND files <> ''
                    ORDER BY time DESC, id DESC LIMIT 1), files)
WHERE id = ?1
)sql";

// The order here fixes the column indices in read_row (0 to 11), and detail() appends address as
// column 12, so adding a column means changing both.
constexpr const char* kListColumns =
    "id, item_id, title, shop, price_text, price, after_coupon, lowest, highest, change, count, last_time";

// The files of an observation in one text: a line per file, its kind, a tab, its path.
std::string encode_files(const Observation& o)
{
    // Empty paths are skipped, so an observation with no files encodes to an empty text; add()
    // stores that as NULL. Example: card "a/c.png" and one gif "a/1.gif" give
    // "card\ta/c.png\ngif\ta/1.gif\n".
    std::string text;
    const auto add = [&](const char* kind, const std::string& path) {
        if (!path.empty()) {
            text += kind;
            text += '\t';
            text += path;
            text += '\n';
        }
    };
    add("card", o.card);
    add("text", o.post_text);
    for (const std::string& gif : o.composites) {
        add("gif", gif);
    }
    return text;
}

void decode_files(std::string_view text, Observation& o)
{
    // The last line need not end in a newline: find returns npos, min clamps end to the text's
    // size, and remove_prefix then takes the rest, which ends the loop.
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // A line without a tab is skipped, and so is an unknown kind. The path is everything after
        // the first tab, so a tab inside a path survives. A repeated card or text replaces the
        // earlier one, and gifs append in order onto whatever o already holds.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        const std::string_view kind = line.substr(0, tab);
        std::string path(line.substr(tab + 1));
        if (kind == "card") {
            o.card = std::move(path);
        } else if (kind == "text") {
            o.post_text = std::move(path);
        } else if (kind == "gif") {
            o.composites.push_back(std::move(path));
        }
    }
}

std::optional<std::int64_t> optional_int(const SqliteStatement& s, int column)
{
    // Maps SQL NULL to an empty optional, because the price columns are NULL when a collection
    // found no price.
    if (s.is_null(column)) {
        return std::nullopt;
    }
    return s.int64(column);
}

ProductRow read_row(const SqliteStatement& s)
{
    // The indices follow kListColumns.
    ProductRow r;
    r.id = s.int64(0);
    r.item_id = s.text(1);
    r.title = s.text(2);
    r.shop = s.text(3);
    r.price_text = s.text(4);
    r.price = optional_int(s, 5);
    r.after_coupon = optional_int(s, 6);
    r.lowest = optional_int(s, 7);
    r.highest = optional_int(s, 8);
    r.change = optional_int(s, 9);
    r.count = s.int64(10);
    r.last_time = s.int64(11);
    return r;
}

// LIKE's own characters in the user's text stand for themselves.
std::string like_pattern(std::string_view search)
{
    // The leading and trailing % make the pattern a substring match. The backslash matches the
    // ESCAPE '\\' in where_clause. Example: "50%_off" becomes "%50\%\_off%".
    std::string p = "%";
    for (const char c : search) {
        if (c == '%' || c == '_' || c == '\\') {
            p += '\\';
        }
        p += c;
    }
    p += '%';
    return p;
}

std::string where_clause(const ListQuery& q)
{
    std::string where;
    // The single ?1 is used for all three columns, so the caller binds the pattern once.
    if (!q.search.empty()) {
        where +=
            " WHERE (title LIKE ?1 ESCAPE '\\' OR shop LIKE ?1 ESCAPE '\\' OR item_id LIKE ?1 ESCAPE '\\')";
    }
    // change is the newest priced low minus the one before it, so this keeps products whose last
    // price fell. A product with a NULL change fails the comparison and is left out.
    if (q.drops_only) {
        where += where.empty() ? " WHERE" : " AND";
        where += " change < 0";
    }
    return where;
}

std::string order_clause(const ListQuery& q)
{
    // The direction applies to the value and to the id tie-breaker. The id keeps the order total,
    // so LIMIT and OFFSET pages neither repeat nor skip a row.
    const char* dir = q.descending ? " DESC" : " ASC";
    // Products without a value (no successful observation) go last either way.
    const auto nullable = [&](const char* column) {
        // "column IS NULL" is 0 or 1 with no direction attached, so products with a value always
        // come first. Example: descending by price gives " ORDER BY price IS NULL, price DESC, id
        // DESC".
        return std::string(" ORDER BY ") + column + " IS NULL, " + column + dir + ", id" + dir;
    };
    switch (q.sort) {
    // Comparing length first and then text sorts digit strings as numbers: "99" (length 2) comes
    // before "100" (length 3), where text order alone would put "100" first.
    case Column::ItemId:
        // Item ids are numbers of any length.
        return std::string(" ORDER BY length(item_id)") + dir + ", item_id" + dir;
    // title and shop are NOT NULL in the schema, so these need no NULL-last term.
    case Column::Title:
        return std::string(" ORDER BY title") + dir + ", id" + dir;
    case Column::Shop:
        return std::string(" ORDER BY shop") + dir + ", id" + dir;
    case Column::Price:
        return nullable("price");
    case Column::AfterCoupon:
        return nullable("after_coupon");
    case Column::Lowest:
        return nullable("lowest");
    case Column::Highest:
        return nullable("highest");
    case Column::Change:
        return nullable("change");
    case Column::Count:
        return std::string(" ORDER BY count") + dir + ", id" + dir;
    // LastTime breaks out to the order after the switch, which also serves any value outside the
    // enum.
    case Column::LastTime:
        break;
    }
    return std::string(" ORDER BY last_time") + dir + ", id" + dir;
}

// Returns 0 when the query yields no row. Open() uses it for the restored counts and treats an
// error as 0 too.
DbResult<std::int64_t> single_int(SqliteDb& db, std::string_view sql)
{
    auto s = db.prepare(sql);
    if (!s) {
        return unexpected(s.error());
    }
    auto row = s->step();
    if (!row) {
        return unexpected(row.error());
    }
    return *row ? s->int64(0) : 0;
}

// The -wal, -shm and -journal files belong to the database file of the same name. A leftover log
// beside a new file of that name would be taken as that file's own. Errors are ignored, so missing
// companions are fine.
void remove_with_companions(const fs::path& file)
{
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path p = file;
        p += suffix;
        fs::remove(p, ignored);
    }
}

// Moves the file and its log aside under `target`'s name, replacing an older one.
void move_aside(const fs::path& file, const fs::path& target)
{
    // The target's old companions go first, so none of them stays beside the file moved in. Only
    // parts that exist are renamed, and failures are ignored so that opening can go on.
    remove_with_companions(target);
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path from = file;
        from += suffix;
        fs::path to = target;
        to += suffix;
        if (fs::exists(from, ignored)) {
            fs::rename(from, to, ignored);
        }
    }
}

fs::path path_of(std::string_view utf8)
{
    // The text is taken as UTF-8 through u8string. Constructing from a plain std::string would use
    // the platform's narrow encoding, which on Windows mangles non-ASCII paths.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const fs::path& p)
{
    // The reverse of path_of: the path's UTF-8 bytes as a std::string.
    const std::u8string u8 = p.u8string();
    return {u8.begin(), u8.end()};
}

std::int64_t to_unix_seconds(fs::file_time_type t)
{
    // The file clock's epoch is not the system clock's, so t is measured as a distance from the
    // file clock's now and that distance is added to the system clock's now. Example: a file
    // written 90 s ago maps to the system time of 90 s ago, give or take the moment between the
    // two now() calls.
    const auto now_file = fs::file_time_type::clock::now();
    const auto now_sys = std::chrono::system_clock::now();
    const auto sys = now_sys + std::chrono::duration_cast<std::chrono::system_clock::duration>(t - now_file);
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

} // namespace

// ---------------------------------------------------------------------------------
// Texts

std::optional<std::int64_t> parse_cents(std::string_view text)
{
    // Only spaces and tabs are trimmed. Any other character, such as a comma in "1,000" or a
    // currency sign, fails the digit checks below.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // "." and "-" leave both parts empty and return none. ".5" gives 50 and "5." gives 500.
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    // A price of more than twelve digits is no price.
    if (whole.size() > 12) {
        return std::nullopt;
    }
    std::int64_t cents = 0;
    for (const char c : whole) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        cents = cents * 10 + (c - '0');
    }
    // The whole part becomes cents first. The first two decimals add tens and units of cents
    // through place (10, then 1).
    cents *= 100;
    int place = 10;
    bool round_up = false;
    // Every decimal is checked as a digit, but only the third one rounds. Digits after the third
    // are ignored. Example: "12.345" gives 1200 + 30 + 4 = 1234, and the 5 rounds it to 1235.
    // "0.995" gives 99 + 1 = 100.
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        const char c = fraction[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        if (i < 2) {
            cents += static_cast<std::int64_t>(c - '0') * place;
            place /= 10;
        } else if (i == 2) {
            round_up = c >= '5';
        }
    }
    if (round_up) {
        ++cents;
    }
    return negative ? -cents : cents;
}

std::optional<PriceRange> parse_price_range(std::string_view text)
{
    // The search starts at index 1, so a leading minus of the first number is not taken as the
    // separator: "-5" parses as the single price -500.
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string_view::npos) {
        const auto one = parse_cents(text);
        if (!one) {
            return std::nullopt;
        }
        return PriceRange{*one, *one};
    }
    // The text splits at the first dash after index 0. "12.5-20" gives 1250 and 2000, and
    // "20-12.5" gives the same range, because min and max order the two ends.
    const auto low = parse_cents(text.substr(0, dash));
    const auto high = parse_cents(text.substr(dash + 1));
    if (!low || !high) {
        return std::nullopt;
    }
    return PriceRange{std::min(*low, *high), std::max(*low, *high)};
}

std::string cents_text(std::int64_t cents)
{
    const bool negative = cents < 0;
    // The magnitude is taken in unsigned arithmetic, so the most negative int64 does not overflow
    // when negated. Example: -1205 becomes the sign, 12 and 05, giving "-12.05".
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    // 32 bytes hold the sign, up to 18 whole digits, the dot and two decimals.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return buffer;
}

std::string change_text(std::optional<std::int64_t> change)
{
    // No change and a zero change both show the same dash. Otherwise an arrow gives the direction
    // and the amount is printed without sign: -150 shows as "↓1.50".
    if (!change || *change == 0) {
        return "—";
    }
    return (*change < 0 ? "↓" : "↑") + cents_text(*change < 0 ? -*change : *change);
}

std::string local_time_text(std::int64_t time, bool with_seconds)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
#ifdef _WIN32
    // localtime_s (Microsoft's argument order, tm first) and localtime_r both write into local
    // instead of a shared static result.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, with_seconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &local);
    return buffer;
}

const char* column_caption(Column column)
{
    // Captions are string literals. A value outside the enum gets the empty text after the switch.
    switch (column) {
    case Column::ItemId:
        return "商品ID";
    case Column::Title:
        return "标题";
    case Column::Shop:
        return "店铺";
    case Column::Price:
        return "现价";
    case Column::AfterCoupon:
        return "用券价格";
    case Column::Lowest:
        return "最低价";
    case Column::Highest:
        return "最高价";
    case Column::Change:
        return "变化";
    case Column::Count:
        return "采集次数";
    case Column::LastTime:
        return "最后采集";
    }
    return "";
}

std::string OpenReport::message() const
{
    // The result is empty when the library was neither damaged nor migrated. When both happened,
    // the migration note follows the damage text on a new line.
    std::string m;
    if (damaged) {
        m = "商品库文件已损坏，已另存为 商品库.损坏.sqlite。";
        // backup_time is shown only when a restore succeeded, since Open() sets it only then.
        if (restored) {
            m += "已从 " + local_time_text(backup_time) + " 的备份恢复：" +
                 std::to_string(restored_products) + " 个商品，" + std::to_string(restored_observations) +
                 " 次采集记录；之后的记录未能恢复。";
        } else {
            m += "没有可用的备份，商品库从空白开始。";
        }
    }
    if (migrated_from > 0) {
        if (!m.empty()) {
            m += '\n';
        }
        m += "商品库已升级到新版本格式。";
    }
    return m;
}

fs::path database_file(const fs::path& folder)
{
    // The database, its backup and the damaged copy share one folder. Open() and backup_if_due()
    // find the other two through these helpers.
    return folder / fs::path(u8"商品库.sqlite");
}

fs::path backup_file(const fs::path& folder)
{
    return folder / fs::path(u8"商品库.备份.sqlite");
}

fs::path damaged_file(const fs::path& folder)
{
    return folder / fs::path(u8"商品库.损坏.sqlite");
}

// ---------------------------------------------------------------------------------
// Opening

namespace {

DbResult<SqliteDb> open_checked(const fs::path& file, const Library::Options& options)
{
    // Only the busy timeout is passed through. The integrity check runs at the level the caller
    // asked for, and Open() raises it to a full check for the backup.
    SqliteDb::Options o;
    o.busy_timeout = options.busy_timeout;
    auto db = SqliteDb::open(file, o);
    if (!db) {
        return db;
    }
    // A failed check is returned as an error. Open() tells damage from other failures through
    // error().damaged().
    if (auto check = db->integrity_check(options.check); !check) {
        return unexpected(check.error());
    }
    return db;
}

} // namespace

DbResult<Library> Library::open(const fs::path& folder, OpenReport* report, const Options& options)
{
    // The local report lets the rest of Open() write to r without checking for null. r = {} clears
    // anything the caller left in it.
    OpenReport local;
    OpenReport& r = report != nullptr ? *report : local;
    r = {};
    std::error_code made;
    // An error here is ignored. Opening the file below reports the failure instead.
    fs::create_directories(folder, made);
    const fs::path file = database_file(folder);

    auto db = open_checked(file, options);
    if (db) {
        Library library(std::move(db).value(), folder);
        // The file opened cleanly but may still fail to migrate. Only a migration failure that
        // counts as damage falls through to recovery.
        auto migrated = library.migrate(&r);
        if (migrated) {
            return library;
        }
        if (!migrated.error().damaged()) {
            return unexpected(migrated.error());
        }
        // Both failure paths end with db holding the error, so the single damaged() test below
        // handles them alike. The library leaves scope at the end of this block, before the file
        // is moved aside.
        db = unexpected(migrated.error());
    }
    if (!db.error().damaged()) {
        return unexpected(db.error());
    }

    // The file is kept for whoever wants to look into it, and the library starts again
    // from the newest sound backup.
    r.damaged = true;
    r.detail = db.error().detail;
    move_aside(file, damaged_file(folder));
    const fs::path backup = backup_file(folder);
    std::error_code ignored;
    if (fs::exists(backup, ignored)) {
        // The backup must pass a full check whatever level was asked for, so a damaged backup is
        // never copied over the file.
        Options strict = options;
        strict.check = SqliteDb::Check::full;
        if (auto copy = open_checked(backup, strict)) {
            if (copy->backup_to(file)) {
                r.restored = true;
                r.backup_time = to_unix_seconds(fs::last_write_time(backup, ignored));
            }
        }
    }
    // The file is opened again, either as the restored copy or, when nothing was copied, as a new
    // database. migrate() builds the schema on a new database, whose user_version is 0.
    auto fresh = open_checked(file, options);
    if (!fresh) {
        return unexpected(fresh.error());
    }
    Library library(std::move(fresh).value(), folder);
    if (auto migrated = library.migrate(&r); !migrated) {
        return unexpected(migrated.error());
    }
    if (r.restored) {
        // These counts are taken after migrate(), so they describe the restored rows in the
        // current schema.
        r.restored_products = single_int(library.db_, "SELECT count(*) FROM products").value_or(0);
        r.restored_observations = single_int(library.db_, "SELECT count(*) FROM observations").value_or(0);
    }
    return library;
}

DbResult<> Library::migrate(OpenReport* report)
{
    auto version = db_.user_version();
    if (!version) {
        return unexpected(version.error());
    }
    // The usual case needs no transaction.
    if (*version == kSchemaVersion) {
        return {};
    }
    // A newer schema is refused, so this program never writes tables it does not know.
    if (*version > kSchemaVersion) {
        return unexpected(DbError{0, "schema", "商品库由更新版本的程序创建", db_.file(), {}});
    }
    auto tx = db_.begin();
    if (!tx) {
        return unexpected(tx.error());
    }
    // Another copy of the program may have migrated while this one waited for the lock.
    version = db_.user_version();
    if (!version) {
        return unexpected(version.error());
    }
    // The steps add up from the version read inside the transaction: 0 runs V1, then V2 and the
    // summary refresh; 1 runs only V2 and the refresh. If another copy already migrated, none of
    // them run.
    const int from = *version;
    if (from == 0) {
        if (auto made = db_.exec(kSchemaV1); !made) {
            return made;
        }
    }
    if (from < 2) {
        if (auto added = db_.exec(kSchemaV2); !added) {
            return added;
        }
        // This must follow V2, because it fills the columns V2 adds from the observations a
        // version 1 library already holds.
        if (auto refreshed = refresh_each_summary(); !refreshed) {
            return refreshed;
        }
    }
    // Any early return above leaves the transaction uncommitted, so the version is set only
    // together with a complete schema.
    if (auto set = db_.set_user_version(kSchemaVersion); !set) {
        return set;
    }
    if (auto committed = tx->commit(); !committed) {
        return committed;
    }
    // Only an existing, older library is reported as upgraded. A new file (from 0) or one another
    // copy already migrated is not.
    if (report != nullptr && from > 0 && from < kSchemaVersion) {
        report->migrated_from = from;
    }
    return {};
}

// ---------------------------------------------------------------------------------
// Recording

DbResult<> Library::refresh_summary(std::int64_t product)
{
    // kRefreshSummary recomputes each list column from observations. price, price_text and
    // after_coupon come from the newest successful priced observation, and lowest and highest from
    // the low of all such observations. change is the newest low minus the one before it, so lows
    // 1200 then 1050 give -150, and fewer than two such observations give NULL. Title, shop, link
    // and files keep their current value when no observation supplies one.
    auto s = db_.prepare(kRefreshSummary);
    if (!s) {
        return unexpected(s.error());
    }
    return s->bind(1, product).run();
}

DbResult<> Library::refresh_each_summary()
{
    // The ids are read in full before any update, so the SELECT is not stepping through products
    // while their rows change.
    auto products = db_.prepare("SELECT id FROM products");
    if (!products) {
        return unexpected(products.error());
    }
    auto ids = products->int64_column();
    if (!ids) {
        return unexpected(ids.error());
    }
    // This runs in the caller's transaction, the one from migrate() or refresh_summaries(), and
    // opens none of its own.
    for (const std::int64_t id : *ids) {
        if (auto refreshed = refresh_summary(id); !refreshed) {
            return refreshed;
        }
    }
    return {};
}

DbResult<> Library::refresh_summaries()
{
    // All products are refreshed together, or none are.
    auto tx = db_.begin();
    if (!tx) {
        return unexpected(tx.error());
    }
    if (auto done = refresh_each_summary(); !done) {
        return done;
    }
    return tx->commit();
}

DbResult<> Library::add(const Observation& o, bool* added)
{
    // Callers hold a transaction: record() and import_batch_folder(). The observation, the address
    // update and the summary land together.
    if (o.item_id.empty()) {
        return unexpected(DbError{0, "record", "no item id", db_.file(), {}});
    }
    // A new item id gets a product row with this address. For a known id the existing row is kept
    // unchanged here.
    auto upsert =
        db_.prepare("INSERT INTO products(item_id, address) VALUES(?1, ?2) ON CONFLICT(item_id) DO NOTHING");
    if (!upsert) {
        return unexpected(upsert.error());
    }
    if (auto done = upsert->bind_all(o.item_id, o.address).run(); !done) {
        return done;
    }
    auto product =
        db_.prepare("SELECT id, title, shop, link, files, last_time FROM products WHERE item_id = ?1");
    if (!product) {
        return unexpected(product.error());
    }
    auto found = product->bind(1, o.item_id).step();
    if (!found || !*found) {
        return unexpected(found ? DbError{0, "record", "product not found", db_.file(), {}} : found.error());
    }
    // The product's current texts and last_time are copied out before reset(), which ends this
    // read before the writes below.
    const std::int64_t id = product->int64(0);
    const std::string title(product->text(1));
    const std::string shop(product->text(2));
    const std::string link(product->text(3));
    const std::string files(product->text(4));
    const std::int64_t last_time = product->int64(5);
    product->reset();

    auto same =
        db_.prepare("SELECT 1 FROM observations WHERE product = ?1 AND time = ?2 AND ok = ?3 LIMIT 1");
    if (!same) {
        return unexpected(same.error());
    }
    // The duplicate check runs only when the caller asks for it. The same product, time and
    // success counts as already recorded, so importing the same folder twice adds nothing the
    // second time. record() passes null and always inserts.
    if (added != nullptr) {
        auto exists = same->bind_all(id, o.time, o.ok ? 1 : 0).step();
        if (!exists) {
            return unexpected(exists.error());
        }
        if (*exists) {
            *added = false;
            return {};
        }
        *added = true;
    }

    // The product's own texts need not be stored again, but only while they describe the
    // time just before this one: an older observation imported later keeps its own.
    const bool newest = o.time >= last_time;
    // A product that is new here has last_time 0, so its first observation counts as newest.
    // Example: the product's title is "X" and a newest observation titled "X" stores NULL, while
    // an older observation imported later stores "X" itself.
    const std::string my_files = encode_files(o);
    const auto unless_same = [&](const std::string& mine, const std::string& product_text) {
        return newest && mine == product_text ? std::nullopt : std::optional<std::string>(mine);
    };
    auto insert = db_.prepare(
        "INSERT INTO observations(product, time, ok, reason, price_text, low, high, coupon, after_coupon, "
        "discount, title, shop, link, files) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
        "?14)");
    if (!insert) {
        return unexpected(insert.error());
    }
    // An empty reason, price text or discount is stored as NULL.
    const auto text_or_null = [](const std::string& s) {
        return s.empty() ? std::nullopt : std::optional<std::string>(s);
    };
    // A failed collection claims no price, whatever the caller still had.
    const auto price = [&](const std::optional<std::int64_t>& v) { return o.ok ? v : std::nullopt; };
    // An empty files text is stored as NULL before the comparison with the product's files is
    // made.
    insert->bind_all(id, o.time, o.ok ? 1 : 0, text_or_null(o.reason),
                     o.ok ? text_or_null(o.price_text) : std::nullopt, price(o.low), price(o.high),
                     price(o.coupon), price(o.after_coupon), text_or_null(o.discount),
                     unless_same(o.title, title), unless_same(o.shop, shop), unless_same(o.link, link),
                     my_files.empty() ? std::nullopt : unless_same(my_files, files));
    if (auto done = insert->run(); !done) {
        return done;
    }
    // Only the newest observation moves the product's address. An older import keeps the newer
    // address already stored.
    if (newest && !o.address.empty()) {
        auto address = db_.prepare("UPDATE products SET address = ?2 WHERE id = ?1");
        if (!address) {
            return unexpected(address.error());
        }
        if (auto done = address->bind_all(id, o.address).run(); !done) {
            return done;
        }
    }
    // The summary is recomputed last, so count, last_time and the prices include the row just
    // inserted.
    return refresh_summary(id);
}

DbResult<> Library::record(const Observation& observation)
{
    // One observation in its own transaction, with no duplicate check.
    auto tx = db_.begin();
    if (!tx) {
        return unexpected(tx.error());
    }
    if (auto added = add(observation, nullptr); !added) {
        return added;
    }
    return tx->commit();
}

// ---------------------------------------------------------------------------------
// Reading

DbResult<std::int64_t> Library::count(const ListQuery& query)
{
    // It uses the same WHERE as list(), so the total matches the pages list() returns.
    auto s = db_.prepare("SELECT count(*) FROM products" + where_clause(query));
    if (!s) {
        return unexpected(s.error());
    }
    if (!query.search.empty()) {
        s->bind(1, like_pattern(query.search));
    }
    auto row = s->step();
    if (!row) {
        return unexpected(row.error());
    }
    return s->int64(0);
}

DbResult<std::vector<ProductRow>> Library::list(const ListQuery& query, std::int64_t offset,
                                                std::int64_t limit)
{
    // LIMIT and OFFSET are ?2 and ?3, numbered after the search's ?1, so where_clause can use ?1
    // unchanged. Example: offset 100 and limit 50 give rows 101 to 150 in order_clause's order.
    auto s = db_.prepare(std::string("SELECT ") + kListColumns + " FROM products" + where_clause(query) +
                         order_clause(query) + " LIMIT ?2 OFFSET ?3");
    if (!s) {
        return unexpected(s.error());
    }
    s->bind(1, like_pattern(query.search)).bind(2, limit).bind(3, offset);
    std::vector<ProductRow> rows;
    if (auto done = s->each_row([&rows](const SqliteStatement& r) { rows.push_back(read_row(r)); }); !done) {
        return unexpected(done.error());
    }
    return rows;
}

DbResult<std::vector<Observation>> Library::observations(std::int64_t product)
{
    // Rows come oldest first, by time and then id, because each NULL text is filled from the
    // observation before it.
    auto s = db_.prepare(
        "SELECT p.item_id, p.address, o.time, o.ok, o.reason, o.price_text, o.low, o.high, o.coupon, "
        "o.after_coupon, o.discount, o.title, o.shop, o.link, o.files FROM observations o "
        "JOIN products p ON p.id = o.product WHERE o.product = ?1 ORDER BY o.time, o.id");
    if (!s) {
        return unexpected(s.error());
    }
    s->bind(1, product);
    std::vector<Observation> list;
    // carried holds the previous rebuilt observation and starts empty. It is updated after each
    // row, so a run of NULLs keeps the last stored value.
    Observation carried;
    auto done = s->each_row([&list, &carried](const SqliteStatement& r) {
        Observation o;
        o.item_id = r.text(0);
        o.address = r.text(1);
        o.time = r.int64(2);
        o.ok = r.int64(3) != 0;
        o.reason = r.text(4);
        o.price_text = r.text(5);
        o.low = optional_int(r, 6);
        o.high = optional_int(r, 7);
        o.coupon = optional_int(r, 8);
        o.after_coupon = optional_int(r, 9);
        o.discount = r.text(10);
        // NULL: as the observation before (the product's texts did not change).
        o.title = r.is_null(11) ? carried.title : std::string(r.text(11));
        o.shop = r.is_null(12) ? carried.shop : std::string(r.text(12));
        o.link = r.is_null(13) ? carried.link : std::string(r.text(13));
        if (r.is_null(14)) {
            o.card = carried.card;
            o.post_text = carried.post_text;
            o.composites = carried.composites;
        } else {
            decode_files(r.text(14), o);
        }
        carried = o;
        list.push_back(std::move(o));
    });
    if (!done) {
        return unexpected(done.error());
    }
    return list;
}

DbResult<std::optional<ProductDetail>> Library::detail(std::int64_t product)
{
    // address is appended after kListColumns, so it is read as column 12.
    auto s = db_.prepare(std::string("SELECT ") + kListColumns + ", address FROM products WHERE id = ?1");
    if (!s) {
        return unexpected(s.error());
    }
    auto row = s->bind(1, product).step();
    if (!row) {
        return unexpected(row.error());
    }
    // An unknown id is an empty optional rather than an error.
    if (!*row) {
        return std::optional<ProductDetail>();
    }
    ProductDetail d;
    d.row = read_row(*s);
    d.address = s->text(12);
    auto all = observations(product);
    if (!all) {
        return unexpected(all.error());
    }
    // The newest observation shows the product's summary title and shop, which are the current
    // ones.
    if (!all->empty()) {
        d.latest = all->back();
        d.latest.title = d.row.title;
        d.latest.shop = d.row.shop;
    }
    for (auto it = all->rbegin(); it != all->rend(); ++it) {
        if (it->ok) {
            d.latest_ok = *it;
            break;
        }
    }
    // Walking newest first, card is the newest non-empty card. folder is the parent directory of
    // the newest observation's first file: its card, else its text, else its first gif.
    for (auto it = all->rbegin(); it != all->rend(); ++it) {
        if (d.card.empty() && !it->card.empty()) {
            d.card = it->card;
        }
        if (d.folder.empty()) {
            const std::string& any = !it->card.empty()         ? it->card
                                     : !it->post_text.empty()  ? it->post_text
                                     : !it->composites.empty() ? it->composites.front()
                                                               : std::string();
            if (!any.empty()) {
                d.folder = path_text(path_of(any).parent_path());
            }
        }
    }
    return std::optional<ProductDetail>(std::move(d));
}

DbResult<std::vector<PricePoint>> Library::history(std::int64_t product)
{
    // Only successful observations with a price become points, so low is read without a NULL
    // check. after_coupon may still be NULL.
    auto s = db_.prepare(
        "SELECT time, low, after_coupon FROM observations WHERE product = ?1 AND ok AND low IS NOT "
        "NULL ORDER BY time, id");
    if (!s) {
        return unexpected(s.error());
    }
    s->bind(1, product);
    std::vector<PricePoint> points;
    auto done = s->each_row([&points](const SqliteStatement& r) {
        points.push_back({r.int64(0), r.int64(1), optional_int(r, 2)});
    });
    if (!done) {
        return unexpected(done.error());
    }
    return points;
}

DbResult<std::int64_t> Library::remove(const std::vector<std::int64_t>& products)
{
    auto tx = db_.begin();
    if (!tx) {
        return unexpected(tx.error());
    }
    // The schema declares ON DELETE CASCADE from observations to products, so each product's
    // observations are removed with it.
    auto s = db_.prepare("DELETE FROM products WHERE id = ?1");
    if (!s) {
        return unexpected(s.error());
    }
    std::int64_t removed = 0;
    for (const std::int64_t id : products) {
        if (auto done = s->bind(1, id).run(); !done) {
            return unexpected(done.error());
        }
        // changes() counts the rows this DELETE removed. An unknown id adds 0, and an id listed
        // twice counts once.
        removed += db_.changes();
    }
    if (auto committed = tx->commit(); !committed) {
        return unexpected(committed.error());
    }
    return removed;
}

// ---------------------------------------------------------------------------------
// Export and import

DbResult<std::string> Library::export_csv(const ListQuery& query, const std::vector<std::int64_t>& only)
{
    // With no ids given, the export takes every product matching the query, in the list's order.
    std::vector<std::int64_t> ids = only;
    if (ids.empty()) {
        auto s = db_.prepare("SELECT id FROM products" + where_clause(query) + order_clause(query));
        if (!s) {
            return unexpected(s.error());
        }
        if (!query.search.empty()) {
            s->bind(1, like_pattern(query.search));
        }
        auto found = s->int64_column();
        if (!found) {
            return unexpected(found.error());
        }
        ids = std::move(*found);
    }
    // The byte order mark lets spreadsheet programs read the UTF-8 text. The header's eleven
    // columns match the eleven cells of each row below.
    std::string out(kUtf8Bom);
    out += csv_row({"商品ID", "时间", "结果", "原因", "现价文本", "现价", "领券价格", "用券价格", "折扣率",
                    "标题", "店铺"});
    // Prices print as cents_text, for example 1235 as "12.35". A missing price is an empty cell.
    const auto money = [](const std::optional<std::int64_t>& v) {
        return v ? cents_text(*v) : std::string();
    };
    for (const std::int64_t id : ids) {
        auto list = observations(id);
        if (!list) {
            return unexpected(list.error());
        }
        // Each observation is one CSV row, with its texts rebuilt by observations().
        for (const Observation& o : *list) {
            out += csv_row({csv_neutralised(o.item_id), local_time_text(o.time, true), o.ok ? "成功" : "失败",
                            csv_neutralised(o.reason), csv_neutralised(o.price_text), money(o.low),
                            money(o.coupon), money(o.after_coupon), csv_neutralised(o.discount),
                            csv_neutralised(o.title), csv_neutralised(o.shop)});
        }
    }
    return out;
}

namespace {

// The newest time among a product's files, none when none can be read.
std::optional<std::int64_t> newest_file_time(const fs::path& folder, const std::vector<fs::path>& files)
{
    // The paths are relative to folder. Files that cannot be read are skipped, and with none
    // readable the caller falls back to the source file's time.
    std::optional<std::int64_t> newest;
    for (const fs::path& f : files) {
        std::error_code e;
        const auto t = fs::last_write_time(folder / f, e);
        if (!e) {
            const std::int64_t s = to_unix_seconds(t);
            newest = newest ? std::max(*newest, s) : s;
        }
    }
    return newest;
}

Observation from_record(const batch::ProductRecord& p, const fs::path& folder, std::int64_t time)
{
    batch::ProductReport report;
    // Only a Done record is a success. Failed records become failed observations.
    report.ok = p.state == batch::ProductState::Done;
    report.reason = p.reason;
    report.title = p.title;
    report.shop = p.shop;
    report.price = p.price;
    report.coupon = p.coupon;
    report.after_coupon = p.after_coupon;
    report.files = p.files;
    return batch_observation(p, report, folder, {}, time);
}

// The summary's rows as records: 商品ID, 标题, 店铺, 价格, 优惠券, 券后价, …, 状态, 原因.
std::vector<batch::ProductRecord> records_of_summary(std::string_view text)
{
    // Columns are found by their header name, so their order may vary. Without an item id column
    // nothing is read, and any other missing column gives empty cells.
    const CsvTable table = read_csv(text);
    std::vector<batch::ProductRecord> products;
    if (table.rows.empty()) {
        return products;
    }
    const CsvRow& header = table.rows.front();
    const auto column = [&](std::string_view name) -> std::optional<std::size_t> {
        const auto it = std::find(header.begin(), header.end(), name);
        return it == header.end() ? std::nullopt : std::optional<std::size_t>(it - header.begin());
    };
    const auto id = column("商品ID");
    if (!id) {
        return products;
    }
    const auto title = column("标题");
    const auto shop = column("店铺");
    const auto price = column("价格");
    const auto coupon = column("优惠券");
    const auto after = column("券后价");
    const auto state = column("状态");
    const auto reason = column("原因");
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        const CsvRow& row = table.rows[r];
        const auto cell = [&](const std::optional<std::size_t>& c) {
            // Cells are converted from UTF-8 to GBK, the text type ProductRecord fields hold here.
            return c && *c < row.size() ? utf8_to_gbk(csv_unneutralised(row[*c])) : GbkText();
        };
        batch::ProductRecord p;
        p.item_id = cell(id);
        if (!batch::is_item_id(p.item_id)) {
            continue;
        }
        p.title = cell(title);
        p.shop = cell(shop);
        p.price = cell(price);
        p.coupon = cell(coupon);
        p.after_coupon = cell(after);
        p.reason = cell(reason);
        // The state is compared as UTF-8. An unknown or empty state becomes Waiting, which the
        // import then skips.
        const std::string s = gbk_to_utf8(cell(state));
        p.state = s == "完成"   ? batch::ProductState::Done
                  : s == "失败" ? batch::ProductState::Failed
                                : batch::ProductState::Waiting;
        products.push_back(std::move(p));
    }
    return products;
}

} // namespace

DbResult<ImportReport> Library::import_batch_folder(const fs::path& folder)
{
    std::vector<batch::ProductRecord> products;
    fs::path source = batch::batch_state_file(folder);
    const batch::SavedState saved = batch::read_saved_state(folder);
    // The saved state file is preferred when it was found and read without error. Otherwise the
    // summary CSV is the source, and source names whichever file was used.
    if (saved.found && saved.error.empty()) {
        products = saved.products;
    } else {
        source = batch::batch_summary_file(folder);
        // A summary of many thousand products is a few megabytes; more is no summary.
        if (const auto text = read_native_file(source, 64u << 20)) {
            products = records_of_summary(*text);
        }
    }
    std::error_code e;
    const auto source_time = fs::last_write_time(source, e);
    // The source file's time stands in for products whose files cannot be read. It is 0 when the
    // source itself cannot be read.
    const std::int64_t fallback_time = e ? 0 : to_unix_seconds(source_time);

    ImportReport report;
    auto tx = db_.begin();
    if (!tx) {
        return unexpected(tx.error());
    }
    for (const batch::ProductRecord& p : products) {
        // Only what a collection finished is an observation.
        if (p.state != batch::ProductState::Done && p.state != batch::ProductState::Failed) {
            continue;
        }
        if (!batch::is_item_id(p.item_id)) {
            continue;
        }
        // The time comes from the product's files, so importing the same folder again gives the
        // same time, and add()'s duplicate check counts the product as skipped.
        const std::int64_t time = newest_file_time(folder, p.files).value_or(fallback_time);
        bool added = false;
        // Everything is in one transaction, so an error returns before the commit and nothing from
        // this folder is kept.
        if (auto done = add(from_record(p, folder, time), &added); !done) {
            return unexpected(done.error());
        }
        if (added) {
            ++report.observations;
            ++report.products;
        } else {
            ++report.skipped;
        }
    }
    if (auto committed = tx->commit(); !committed) {
        return unexpected(committed.error());
    }
    return report;
}

DbResult<bool> Library::backup_if_due(std::chrono::seconds max_age)
{
    const fs::path backup = backup_file(folder_);
    std::error_code e;
    const auto made = fs::last_write_time(backup, e);
    // A missing or unreadable backup sets e and always gets a new backup. Example: with max_age 24
    // h, a backup 3 h old returns false and a 30 h old one is replaced.
    if (!e && fs::file_time_type::clock::now() - made < max_age) {
        return false;
    }
    // The backup is copied over the existing file under the same name. Open() restores from that
    // file when the database is damaged.
    if (auto done = db_.backup_to(backup); !done) {
        return unexpected(done.error());
    }
    return true;
}

} // namespace qv::library
