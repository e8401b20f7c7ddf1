/*
 * Keeps a batch's state in the folder's SQLite database and writes the two CSV files from it. open
 * either takes up the folder's CSV state into a fresh schema in one transaction or loads the rows
 * already there. It then appends any summary rows a killed run still owed before handing out the
 * store. put and reset_failed change product rows by place. put_finished also records an owed
 * summary row, which append_owed_summary writes to 批量汇总.csv and then clears together with the
 * file's new byte length. write_copy rebuilds 批量状态.csv from the rows.
 */
#include "batch/state_store.h"

#include "batch/list_text.h"
#include "common/files.h"
#include "common/gbk.h"

#include <system_error>

namespace qv::batch {

namespace fs = std::filesystem;

namespace {

// Stored as the database's user_version: 0 means the schema has not been made yet, and open
// refuses any value above this one.
constexpr int kSchemaVersion = 1;

// place is the product's position in the batch from 0 and the primary key, so INSERT OR REPLACE on
// a place overwrites that product's row. summary holds exactly one row (CHECK one = 1) with the
// summary file's confirmed byte length. summary_owed keeps finished places in the order they were
// noted (seq).
constexpr std::string_view kSchema = R"sql(
CREATE TABLE products(
    place INTEGER PRIMARY KEY,
    item_id TEXT NOT NULL,
    address TEXT NOT NULL,
    title TEXT NOT NULL,
    shop TEXT NOT NULL,
    price TEXT NOT NULL,
    coupon TEXT NOT NULL,
    after_coupon TEXT NOT NULL,
    state TEXT NOT NULL,
    reason TEXT NOT NULL,
    attempts INTEGER NOT NULL,
    reviews INTEGER NOT NULL,
    photos INTEGER NOT NULL,
    gifs INTEGER NOT NULL,
    elapsed_ms INTEGER NOT NULL,
    files TEXT NOT NULL,
    link TEXT NOT NULL);
CREATE TABLE summary(one INTEGER PRIMARY KEY CHECK (one = 1), bytes INTEGER NOT NULL);
CREATE TABLE summary_owed(seq INTEGER PRIMARY KEY, place INTEGER NOT NULL);
INSERT INTO summary VALUES(1, 0);
)sql";

// The order here must match the ?1..?17 binds in put_row and the indexes 0..16 that record_of
// reads; changing one means changing all three.
constexpr std::string_view kColumns =
    "place, item_id, address, title, shop, price, coupon, after_coupon, state, "
    "reason, attempts, reviews, photos, gifs, elapsed_ms, files, link";

// Joins a UTF-8 label and the database's reason with a full-width colon, then converts the whole
// message to GBK.
GbkText said(std::string_view what, const DbError& error)
{
    return utf8_to_gbk(std::string(what) + "：" + error.reason());
}

// The write's reason is appended after the conversion, so it is added to the GBK text as it comes.
GbkText unwritable(std::string_view what, const fs::path& folder, const WriteResult& written)
{
    return utf8_to_gbk(std::string(what) + "写不进输出文件夹【" + utf8_of(folder) +
                       "】，这个文件夹无法写入：") +
           written.reason();
}

std::string put_sql()
{
    return "INSERT OR REPLACE INTO products(" + std::string(kColumns) +
           ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
}

// Text fields are kept in the database as UTF-8 converted from GBK, the state as its UTF-8 word,
// and the file list joined into one text.
DbResult<> put_row(SqliteStatement& statement, std::size_t place, const ProductRecord& p)
{
    statement.bind_all(static_cast<std::int64_t>(place), gbk_to_utf8(p.item_id), gbk_to_utf8(p.address),
                       gbk_to_utf8(p.title), gbk_to_utf8(p.shop), gbk_to_utf8(p.price), gbk_to_utf8(p.coupon),
                       gbk_to_utf8(p.after_coupon), product_state_word(p.state), gbk_to_utf8(p.reason),
                       p.attempts, p.reviews, p.photos, p.gifs, p.elapsed_ms, joined_files(p.files),
                       gbk_to_utf8(p.link));
    return statement.run();
}

// Column 0 (place) is not read. A state word that is not recognised reads as Waiting, and the
// counts are narrowed to int.
ProductRecord record_of(const SqliteStatement& row)
{
    ProductRecord p;
    p.item_id = utf8_to_gbk(row.text(1));
    p.address = utf8_to_gbk(row.text(2));
    p.title = utf8_to_gbk(row.text(3));
    p.shop = utf8_to_gbk(row.text(4));
    p.price = utf8_to_gbk(row.text(5));
    p.coupon = utf8_to_gbk(row.text(6));
    p.after_coupon = utf8_to_gbk(row.text(7));
    p.state = product_state_from_word(row.text(8)).value_or(ProductState::Waiting);
    p.reason = utf8_to_gbk(row.text(9));
    p.attempts = static_cast<int>(row.int64(10));
    p.reviews = static_cast<int>(row.int64(11));
    p.photos = static_cast<int>(row.int64(12));
    p.gifs = static_cast<int>(row.int64(13));
    p.elapsed_ms = row.int64(14);
    p.files = split_files(row.text(15));
    p.link = utf8_to_gbk(row.text(16));
    return p;
}

DbResult<std::vector<ProductRecord>> load_products(SqliteDb& db)
{
    // Ordering by place gives the batch's order, so the vector's index equals the place for a
    // batch written from 0 without gaps.
    auto select = db.prepare("SELECT " + std::string(kColumns) + " FROM products ORDER BY place");
    if (!select) {
        return unexpected(select.error());
    }
    std::vector<ProductRecord> products;
    auto done =
        select->each_row([&products](const SqliteStatement& row) { products.push_back(record_of(row)); });
    if (!done) {
        return unexpected(done.error());
    }
    return products;
}

// The first damaged-file name not taken yet: an earlier damage is never overwritten.
fs::path free_damaged_name(const fs::path& folder)
{
    // An error while checking a name makes exists return false, so that name is returned as free.
    std::error_code ec;
    for (int n = 1;; ++n) {
        const fs::path name = batch_damaged_file(folder, n);
        if (!fs::exists(name, ec)) {
            return name;
        }
    }
}

} // namespace

fs::path batch_database_file(const fs::path& folder)
{
    return folder / fs::path(u8"批量状态.sqlite");
}

StoredState read_state_database(const fs::path& folder)
{
    StoredState stored;
    // create is off, so a missing database fails at open and is reported as an error rather than
    // made.
    SqliteDb::Options options;
    options.create = false;
    options.read_only = true;
    auto db = SqliteDb::open(batch_database_file(folder), options);
    if (!db) {
        stored.error = said("批量状态数据库无法打开", db.error());
        return stored;
    }
    const DbResult<int> version = db->user_version();
    if (!version) {
        stored.error = said("批量状态数据库无法读取", version.error());
        return stored;
    }
    if (*version == 0) {
        return stored; // made, but nothing taken up into it yet
    }
    auto products = load_products(*db);
    if (!products) {
        stored.error = said("批量状态数据库无法读取", products.error());
        return stored;
    }
    stored.present = true;
    stored.products = std::move(*products);
    return stored;
}

StateStore::StateStore(fs::path folder, SqliteDb db) : folder_(std::move(folder)), db_(std::move(db)) {}
StateStore::StateStore(StateStore&&) noexcept = default;
StateStore& StateStore::operator=(StateStore&&) noexcept = default;
StateStore::~StateStore() = default;

StateStore::OpenResult StateStore::open(const fs::path& folder)
{
    OpenResult result;
    const fs::path file = batch_database_file(folder);
    std::error_code ec;
    // Whether the file existed before open, which would otherwise create it; a failed check counts
    // as not made.
    const bool made = fs::exists(file, ec);

    // A folder of the earlier versions: its CSV state is read (and a damaged one kept
    // aside) before a database is made, so a file that is no state file stays alone.
    std::optional<CsvState> csv;
    // Returns false with result.error set. When the CSV is damaged, its raw text must be written
    // to a fresh damaged-file name first, and the notice names that file.
    auto take_csv = [&]() -> bool {
        csv = read_csv_state(folder);
        if (!csv->error.empty()) {
            result.error = csv->error;
            return false;
        }
        if (csv->damaged) {
            const fs::path kept = free_damaged_name(folder);
            if (const WriteResult written = write_native_file(kept, csv->text); !written) {
                // Taking it up would overwrite the only copy of what could not be read.
                result.error = utf8_to_gbk("批量状态文件已损坏，但无法另存为 " + utf8_of(kept.filename()) +
                                           "，为免丢失，批量采集没有开始：") +
                               written.reason();
                return false;
            }
            result.opened.notice = damage_notice(*csv, kept);
        }
        return true;
    };
    // Without a database, the CSV is read before one is made, so a CSV that cannot be taken up
    // leaves no database behind.
    if (!made && !take_csv()) {
        return result;
    }

    auto db = SqliteDb::open(file);
    if (!db) {
        result.error = said("批量状态数据库无法打开", db.error());
        return result;
    }
    if (made) {
        // Only an existing file is checked; a file just created has nothing to check.
        if (const DbResult<> check = db->integrity_check(SqliteDb::Check::quick); !check) {
            result.error = said("批量状态数据库已损坏", check.error());
            return result;
        }
    }
    DbResult<int> version = db->user_version();
    if (!version) {
        result.error = said("批量状态数据库无法读取", version.error());
        return result;
    }
    if (*version > kSchemaVersion) {
        result.error = utf8_to_gbk("批量状态数据库来自更新版本的程序，请用新版本继续这个批量采集");
        return result;
    }
    if (*version == 0) {
        // Made by a run killed before its first commit: take up the CSV state now.
        if (!csv && !take_csv()) {
            return result;
        }
        auto transaction = db->begin();
        if (!transaction) {
            result.error = said("批量状态数据库无法写入", transaction.error());
            return result;
        }
        DbResult<> step = db->exec(kSchema);
        // Each step runs only if the one before it succeeded, and otherwise carries that error
        // forward, so checking owe alone covers all three.
        auto put = step ? db->prepare(put_sql()) : DbResult<SqliteStatement>(unexpected(step.error()));
        auto owe = put ? db->prepare("INSERT INTO summary_owed(place) VALUES(?1)")
                       : DbResult<SqliteStatement>(unexpected(put.error()));
        if (!owe) {
            result.error = said("批量状态数据库无法写入", owe.error());
            return result;
        }
        // i becomes the place. For example, Done at 0, Waiting at 1 and Failed at 2 give owed rows
        // for places 0 and 2, in that order. The first failure ends the loop, and the commit is
        // then skipped.
        for (std::size_t i = 0; step && i < csv->products.size(); ++i) {
            const ProductRecord& p = csv->products[i];
            step = put_row(*put, i, p);
            if (step && (p.state == ProductState::Done || p.state == ProductState::Failed)) {
                // 批量汇总.csv is written anew from the finished products, in the batch's order.
                step = owe->bind(1, static_cast<std::int64_t>(i)).run();
            }
        }
        if (step) {
            step = db->set_user_version(kSchemaVersion);
        }
        if (step) {
            step = transaction->commit();
        }
        if (!step) {
            result.error = said("批量状态数据库无法写入", step.error());
            return result;
        }
        // The products returned are the CSV's, exactly as they were written.
        result.opened.products = std::move(csv->products);
    } else {
        auto products = load_products(*db);
        if (!products) {
            result.error = said("批量状态数据库无法读取", products.error());
            return result;
        }
        result.opened.products = std::move(*products);
    }
    // The store is built first because append_owed_summary is a member. An open with nothing owed
    // leaves 批量汇总.csv untouched.
    StateStore store(folder, std::move(*db));
    // Rows a killed run still owed the summary.
    if (const StoreStatus owed = store.append_owed_summary(); !owed) {
        result.error = owed.error;
        return result;
    }
    result.store.emplace(std::move(store));
    return result;
}

StoreStatus StateStore::put(const std::vector<std::pair<std::size_t, const ProductRecord*>>& rows)
{
    auto transaction = db_.begin();
    if (!transaction) {
        return {said("批量状态无法写入", transaction.error())};
    }
    // A failing row returns before the commit, so none of the rows given are committed.
    auto statement = db_.prepare(put_sql());
    if (!statement) {
        return {said("批量状态无法写入", statement.error())};
    }
    for (const auto& [place, product] : rows) {
        if (const DbResult<> put = put_row(*statement, place, *product); !put) {
            return {said("批量状态无法写入", put.error())};
        }
    }
    if (const DbResult<> committed = transaction->commit(); !committed) {
        return {said("批量状态无法写入", committed.error())};
    }
    return {};
}

StoreStatus StateStore::put_finished(std::size_t place, const ProductRecord& product)
{
    {
        auto transaction = db_.begin();
        if (!transaction) {
            return {said("批量状态无法写入", transaction.error())};
        }
        auto statement = db_.prepare(put_sql());
        auto owe = db_.prepare("INSERT INTO summary_owed(place) VALUES(?1)");
        DbResult<> step =
            statement ? put_row(*statement, place, product) : DbResult<>(unexpected(statement.error()));
        if (step) {
            step = owe ? owe->bind(1, static_cast<std::int64_t>(place)).run()
                       : DbResult<>(unexpected(owe.error()));
        }
        if (step) {
            step = transaction->commit();
        }
        if (!step) {
            return {said("批量状态无法写入", step.error())};
        }
    }
    return append_owed_summary();
}

StoreStatus StateStore::append_owed_summary()
{
    // The join gives each owed place its current row, so a product finished twice is written with
    // its latest values each time.
    auto owed = db_.prepare("SELECT " + std::string(kColumns) +
                            " FROM summary_owed JOIN products USING (place) ORDER BY seq");
    auto length = db_.prepare("SELECT bytes FROM summary");
    if (!owed || !length) {
        return {said("批量汇总无法写入", owed ? length.error() : owed.error())};
    }
    std::string rows;
    auto listed =
        owed->each_row([&rows](const SqliteStatement& row) { rows += summary_row(record_of(row)); });
    if (!listed) {
        return {said("批量汇总无法写入", listed.error())};
    }
    if (rows.empty()) {
        return {};
    }
    const DbResult<bool> has_length = length->step();
    if (!has_length) {
        return {said("批量汇总无法写入", has_length.error())};
    }
    // A missing summary row counts as length 0. At 0 the header comes before the rows, which also
    // covers the first finished product.
    const auto recorded = static_cast<std::uintmax_t>(*has_length ? length->int64(0) : 0);
    // Past the recorded length lies at most a row half written when the program was
    // killed: it is cut off and written again.
    const AppendResult appended = append_native_file(batch_summary_file(folder_), recorded,
                                                     recorded == 0 ? summary_header() + rows : rows);
    if (!appended) {
        return {unwritable("汇总文件", folder_, appended.written)};
    }
    // The new length and the cleared notes are committed together. If this fails, the rows stay
    // owed, and the next append cuts back to the old length and writes them again.
    auto transaction = db_.begin();
    if (!transaction) {
        return {said("批量汇总无法写入", transaction.error())};
    }
    auto record = db_.prepare("UPDATE summary SET bytes = ?1");
    DbResult<> step = record ? record->bind(1, static_cast<std::int64_t>(appended.size)).run()
                             : DbResult<>(unexpected(record.error()));
    if (step) {
        step = db_.exec("DELETE FROM summary_owed");
    }
    if (step) {
        step = transaction->commit();
    }
    if (!step) {
        return {said("批量汇总无法写入", step.error())};
    }
    return {};
}

StoreStatus StateStore::reset_failed()
{
    // This is a single statement with no explicit transaction. It matches the UTF-8 state words
    // that put_row stores.
    if (const DbResult<> reset =
            db_.exec("UPDATE products SET state = '等待', attempts = 0 WHERE state = '失败'");
        !reset) {
        return {said("批量状态无法写入", reset.error())};
    }
    return {};
}

// Reads every row again and replaces 批量状态.csv as a whole.
StoreStatus StateStore::write_copy()
{
    auto products = load_products(db_);
    if (!products) {
        return {said("批量状态无法读取", products.error())};
    }
    if (const WriteResult written = write_native_file(batch_state_file(folder_), state_file_text(*products));
        !written) {
        return {unwritable("批量状态", folder_, written)};
    }
    return {};
}

} // namespace qv::batch
