#pragma once
// 商品库: every product the program collected, with one observation per collection, in
// one SQLite database (商品库.sqlite in the data folder). Qt-free; texts are UTF-8 and
// prices whole cents. A Library is one connection and belongs to one thread at a time:
// the window half runs it on a worker of its own (LibraryWorker).

#include "common/sqlite_db.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::library {

// The schema this program writes; older files are migrated at open.
inline constexpr int kSchemaVersion = 2;

// What one collection of one product gave, successful or not.
struct Observation
{
    std::int64_t time = 0; // seconds since 1970 (UTC)
    bool ok = false;       // 成功, else 失败 with `reason`
    std::string reason;
    std::string item_id;
    std::string address; // the product page collected
    // A failed collection leaves these empty: no price is claimed for it.
    std::string price_text;                   // as the page wrote it, "79.00-99.00" included
    std::optional<std::int64_t> low;          // cents, the low end of the range
    std::optional<std::int64_t> high;         // cents, the high end
    std::optional<std::int64_t> coupon;       // 领券价格, cents
    std::optional<std::int64_t> after_coupon; // 用券价格, cents
    std::string discount;                     // 折扣率 as the user wrote it
    std::string title;
    std::string shop;
    std::string link; // the promotion link; empty for none
    // Where the collection saved its files.
    std::string card;
    std::vector<std::string> composites;
    std::string post_text;
    bool operator==(const Observation&) const = default;
};

// A price text's low and high ends in cents: "79.00-99.00" gives 7900 and 9900, "12.5"
// gives 1250 for both; none for a text with no number.
struct PriceRange
{
    std::int64_t low = 0;
    std::int64_t high = 0;
};
std::optional<PriceRange> parse_price_range(std::string_view text);
// A number text ("62", "37.9") in cents; none when it is not one.
std::optional<std::int64_t> parse_cents(std::string_view text);
// "12.00", "-3.50".
std::string cents_text(std::int64_t cents);
// 变化 as the list shows it: "↓12.00", "↑3.50", or "—" for none or no change.
std::string change_text(std::optional<std::int64_t> change);
// "yyyy-MM-dd HH:mm" (with_seconds: ":ss") in the local time zone.
std::string local_time_text(std::int64_t time, bool with_seconds = false);

// One row of the product list.
struct ProductRow
{
    std::int64_t id = 0;
    std::string item_id;
    std::string title;
    std::string shop;
    std::string price_text;                   // 现价: the last successful observation's
    std::optional<std::int64_t> price;        // its low end, cents
    std::optional<std::int64_t> after_coupon; // 用券价格, the same observation's
    std::optional<std::int64_t> lowest;       // 最低价 over the successful observations
    std::optional<std::int64_t> highest;      // 最高价
    std::optional<std::int64_t> change;       // the last successful price minus the one before
    std::int64_t count = 0;                   // 采集次数, failed ones too
    std::int64_t last_time = 0;               // 最后采集
};

// The list's columns, in their order on screen.
enum class Column {
    ItemId,
    Title,
    Shop,
    Price,
    AfterCoupon,
    Lowest,
    Highest,
    Change,
    Count,
    LastTime,
};
inline constexpr int kColumnCount = 10;
// 商品ID, 标题, 店铺, 现价, 用券价格, 最低价, 最高价, 变化, 采集次数, 最后采集.
const char* column_caption(Column column);

struct ListQuery
{
    std::string search;      // in the title, shop or item id; empty for every product
    bool drops_only = false; // 只看降价: the last price below the one before
    Column sort = Column::LastTime;
    bool descending = true;
};

// The latest of a product, for 复制图片, 复制文案, 打开文件夹 and 重新采集.
struct ProductDetail
{
    ProductRow row;
    std::string address;
    Observation latest;    // the newest observation (its texts carried forward)
    Observation latest_ok; // the newest successful one; time 0 when none
    std::string card;      // the newest card saved for it; empty for none
    std::string folder;    // where its newest files are; empty for none
};

// One point of the chart: a successful observation.
struct PricePoint
{
    std::int64_t time = 0;
    std::int64_t price = 0;                   // cents, the low end
    std::optional<std::int64_t> after_coupon; // cents
};

// What open found and did, for the user.
struct OpenReport
{
    bool damaged = false;  // the file did not pass the integrity check (or is no database)
    bool restored = false; // from 商品库.备份.sqlite
    std::int64_t restored_products = 0;
    std::int64_t restored_observations = 0;
    std::int64_t backup_time = 0; // the backup's time, when restored
    int migrated_from = 0;        // the schema version before a migration; 0 for none
    std::string detail;           // the integrity check's findings
    // What to tell the user (UTF-8); empty when the file opened as it was.
    std::string message() const;
};

struct ImportReport
{
    std::int64_t products = 0;     // products with at least one new observation
    std::int64_t observations = 0; // observations added
    std::int64_t skipped = 0;      // already in the library (an earlier import)
};

// The database file and its companions in `folder` (the data folder).
std::filesystem::path database_file(const std::filesystem::path& folder); // 商品库.sqlite
std::filesystem::path backup_file(const std::filesystem::path& folder);   // 商品库.备份.sqlite
std::filesystem::path damaged_file(const std::filesystem::path& folder);  // 商品库.损坏.sqlite

struct LibraryOptions
{
    // How long a second copy of the program waits for the other's write.
    std::chrono::milliseconds busy_timeout{10'000};
    SqliteDb::Check check = SqliteDb::Check::quick;
};

class Library final
{
public:
    using Options = LibraryOptions;

    // Opens 商品库.sqlite in `folder`, creating it (and the folder) when missing. A file
    // that fails the integrity check is moved aside as 商品库.损坏.sqlite and replaced by
    // the backup when that one is sound, else by an empty library; the report says which.
    // An error only when no library can be opened at all (the folder cannot be written,
    // another copy of the program holds the database beyond the busy timeout).
    static DbResult<Library> open(const std::filesystem::path& folder, OpenReport* report = nullptr,
                                  const LibraryOptions& options = {});

    Library(Library&&) noexcept = default;
    Library& operator=(Library&&) noexcept = default;

    // Adds the observation in one transaction; the product is made on its first one.
    DbResult<> record(const Observation& observation);

    DbResult<std::int64_t> count(const ListQuery& query);
    // `limit` rows from `offset` in the query's order.
    DbResult<std::vector<ProductRow>> list(const ListQuery& query, std::int64_t offset, std::int64_t limit);
    DbResult<std::optional<ProductDetail>> detail(std::int64_t product);
    // The successful observations, oldest first.
    DbResult<std::vector<PricePoint>> history(std::int64_t product);
    // Every observation of the product, oldest first, texts carried forward.
    DbResult<std::vector<Observation>> observations(std::int64_t product);

    // Removes the products and their observations from the database; their files stay.
    DbResult<std::int64_t> remove(const std::vector<std::int64_t>& products);

    // The CSV file's text: a header and one row per observation of the products the query
    // finds (all its rows when `only` is empty, else those products), UTF-8 with a
    // byte-order mark, cells from outside neutralised.
    DbResult<std::string> export_csv(const ListQuery& query, const std::vector<std::int64_t>& only = {});

    // Adds a batch output folder's finished products: their state file (批量状态.csv), or
    // its summary (批量汇总.csv) when there is no state file. An observation's time is
    // its newest file's, else the state file's. Observations already imported are skipped.
    DbResult<ImportReport> import_batch_folder(const std::filesystem::path& folder);

    // A backup to 商品库.备份.sqlite when the last is `max_age` old or missing; true when
    // one was made.
    DbResult<bool> backup_if_due(std::chrono::seconds max_age = std::chrono::hours(24));

    // Recomputes every product's list columns from its observations, in one transaction
    // (after observations were written by other means, as the migration does).
    DbResult<> refresh_summaries();

    SqliteDb& db() { return db_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    Library(SqliteDb db, std::filesystem::path folder) : db_(std::move(db)), folder_(std::move(folder)) {}
    DbResult<> migrate(OpenReport* report);
    DbResult<> add(const Observation& observation, bool* added);
    DbResult<> refresh_summary(std::int64_t product);
    DbResult<> refresh_each_summary();

    SqliteDb db_;
    std::filesystem::path folder_;
};

} // namespace qv::library
