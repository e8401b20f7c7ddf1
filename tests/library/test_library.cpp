// The 商品库's core: the list's columns as observations come in (drops, rises, failures,
// renames), search, filter and every sort, paging, deletion that keeps files, the
// export's rows and its neutralised cells, importing a batch folder, damaged files and
// their recovery from the backup, and the migration of a first-version file.

#include "batch/batch.h"
#include "common/csv.h"
#include "common/gbk.h"
#include "library/library.h"
#include "library/recording.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>

namespace qv::library {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;

// Opens the library in folder and passes report through, so tests can read what opening found:
// damage, a restore or a migration. A failed open is recorded as a test failure carrying the
// error's message.
Library open_ok(const fs::path& folder, OpenReport* report = nullptr)
{
    auto library = Library::open(folder, report);
    EXPECT_TRUE(library) << (library ? "" : library.error().message());
    return std::move(library).value();
}

// Builds an observation of one item at time. A missing price makes it a failed observation with a
// fixed reason. A price fills every price field from that one number in cents.
Observation seen(std::string item, std::int64_t time, std::optional<std::int64_t> price,
                 std::string title = "连衣裙 夏季新款", std::string shop = "小店")
{
    Observation o;
    o.item_id = std::move(item);
    o.address = "https://item.taobao.com/item.htm?id=" + o.item_id;
    o.time = time;
    // Success is decided only by whether a price was given. Tests that need a failure carrying
    // stale price fields set ok afterwards.
    o.ok = price.has_value();
    o.title = std::move(title);
    o.shop = std::move(shop);
    o.discount = "0.3";
    if (price) {
        o.price_text = cents_text(*price);
        o.low = *price;
        o.high = *price;
        // The coupon is 30% of the price, truncated to whole yuan. For 9900 cents: 9900*3/10 =
        // 2970, /100 = 29, *100 = 2900, so after_coupon is 7000.
        o.coupon = *price * 3 / 10 / 100 * 100;
        o.after_coupon = *price - *o.coupon;
    } else {
        o.reason = "商品页面无法打开";
    }
    return o;
}

// A fatal assertion inside a helper ends only the helper. The calling test goes on to its next
// step after a failed record.
void record_ok(Library& library, const Observation& o)
{
    auto done = library.record(o);
    ASSERT_TRUE(done) << done.error().message();
}

// Reads a single page of up to 1000 rows from offset 0, which covers every test here except the
// paging one, which calls list itself. On error it records a failure and yields no rows.
std::vector<ProductRow> all_rows(Library& library, const ListQuery& query = {})
{
    auto rows = library.list(query, 0, 1000);
    EXPECT_TRUE(rows) << rows.error().message();
    return rows ? *rows : std::vector<ProductRow>{};
}

// Counts stored observations straight from the database rather than through the list, so rows left
// behind by a removed product would show up.
std::int64_t single_observation_count(Library& library)
{
    auto s = library.db().prepare("SELECT count(*) FROM observations");
    EXPECT_TRUE(s);
    auto row = s->step();
    EXPECT_TRUE(row && *row);
    return s->int64(0);
}

// Turns a path into its UTF-8 bytes in a std::string, so a Chinese folder name compares equal to
// the text the library stores and returns.
std::string path_text(const fs::path& p)
{
    const std::u8string u8 = p.u8string();
    return {u8.begin(), u8.end()};
}

// Binary mode keeps every byte as on disk, which the damage tests need to compare files exactly.
std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------------
// Texts

TEST(LibraryTexts, PricesAndChanges)
{
    // Whole or fractional yuan become cents. Surrounding spaces are ignored, and text that is not
    // a number, or is empty, gives nothing.
    EXPECT_EQ(parse_cents("79.00"), 7900);
    EXPECT_EQ(parse_cents("37.9"), 3790);
    EXPECT_EQ(parse_cents(" 12 "), 1200);
    // A third decimal is rounded: 0.125 yuan becomes 13 cents.
    EXPECT_EQ(parse_cents("0.125"), 13);
    EXPECT_EQ(parse_cents("abc"), std::nullopt);
    EXPECT_EQ(parse_cents(""), std::nullopt);
    // Thirteen digits of yuan are refused rather than stored.
    EXPECT_EQ(parse_cents("1234567890123"), std::nullopt);
    const auto range = parse_price_range("79.00-99.00");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->low, 7900);
    EXPECT_EQ(range->high, 9900);
    // A reversed range is put in order, so the smaller end becomes low.
    EXPECT_EQ(parse_price_range("99-79")->low, 7900);
    EXPECT_FALSE(parse_price_range("面议"));
    // Negative amounts keep their sign. Changes get an arrow, and zero or no change both show a
    // dash.
    EXPECT_EQ(cents_text(-350), "-3.50");
    EXPECT_EQ(change_text(-1200), "↓12.00");
    EXPECT_EQ(change_text(350), "↑3.50");
    EXPECT_EQ(change_text(0), "—");
    EXPECT_EQ(change_text(std::nullopt), "—");
}

// ---------------------------------------------------------------------------------
// The list's columns

TEST(Library, DropSameFailureRiseGiveTheRowAndOneExportedRowEach)
{
    TempFolder folder;
    Library library = open_ok(folder.path());
    // Five observations of one item: 99.00, 87.00, 87.00, a failure, then 90.50. The columns below
    // follow from this sequence.
    record_ok(library, seen("600001", 1'000, 9900)); // first
    record_ok(library, seen("600001", 2'000, 8700)); // a drop
    record_ok(library, seen("600001", 3'000, 8700)); // no change
    record_ok(library, seen("600001", 4'000, {}));   // failed
    record_ok(library, seen("600001", 5'000, 9050)); // a rise
    const auto rows = all_rows(library);
    ASSERT_EQ(rows.size(), 1U);
    const ProductRow& r = rows[0];
    EXPECT_EQ(r.lowest, 8700);
    EXPECT_EQ(r.highest, 9900);
    EXPECT_EQ(r.price, 9050);
    // The change is 9050 - 8700; the failure at time 4000 is skipped when looking for the previous
    // price.
    EXPECT_EQ(r.change, 350); // the failure in between is no price
    EXPECT_EQ(change_text(r.change), "↑3.50");
    // The count includes the failed observation, unlike the history.
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(r.last_time, 5'000);

    // Before the rise the last price equalled the one before: no change.
    auto history = library.history(r.id);
    ASSERT_TRUE(history);
    // History holds only the four priced observations, equal consecutive prices included.
    ASSERT_EQ(history->size(), 4U);
    EXPECT_EQ((*history)[1].price, 8700);

    auto csv = library.export_csv({});
    ASSERT_TRUE(csv);
    // The export starts with the UTF-8 byte order mark; rfind at position 0 checks for a prefix.
    ASSERT_EQ(csv->rfind(std::string(kUtf8Bom), 0), 0U);
    const CsvTable table = read_csv(*csv);
    // One header row plus one row per observation, the failed one included.
    ASSERT_EQ(table.rows.size(), 6U);
    EXPECT_EQ(table.rows[0], (CsvRow{"商品ID", "时间", "结果", "原因", "现价文本", "现价", "领券价格",
                                     "用券价格", "折扣率", "标题", "店铺"}));
    EXPECT_EQ(table.rows[2][2], "成功");
    EXPECT_EQ(table.rows[2][5], "87.00");
    // Row 4 is the fourth observation, the failure. All of its price cells are empty, while its
    // title is kept.
    const CsvRow& failed = table.rows[4];
    EXPECT_EQ(failed[2], "失败");
    EXPECT_EQ(failed[3], "商品页面无法打开");
    EXPECT_EQ(failed[4], "");
    EXPECT_EQ(failed[5], "");
    EXPECT_EQ(failed[6], "");
    EXPECT_EQ(failed[7], "");
    EXPECT_EQ(failed[9], "连衣裙 夏季新款"); // the title as then shown, carried over
}

TEST(Library, FailedObservationNeverCarriesAPrice)
{
    TempFolder folder;
    Library library = open_ok(folder.path());
    Observation o = seen("600002", 100, 5000);
    // Recording must look at ok, not at the price fields, which still hold 50.00 here.
    o.ok = false; // the caller still had the page's price from before the failure
    o.reason = "页面没有商品";
    record_ok(library, o);
    const auto rows = all_rows(library);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].price, std::nullopt);
    EXPECT_EQ(rows[0].lowest, std::nullopt);
    EXPECT_EQ(rows[0].count, 1);
    auto history = library.history(rows[0].id);
    ASSERT_TRUE(history);
    // A failed observation adds nothing to the history even when its price fields are filled.
    EXPECT_TRUE(history->empty());
}

TEST(Library, RenameUpdatesTheTitleAndKeepsTheHistoryDeleteKeepsTheFiles)
{
    TempFolder folder;
    Library library = open_ok(folder.path());
    // The card image is placed on disk so the test can check that deleting the product leaves it
    // there.
    const fs::path card = folder.path() / "600003-旧名" / "优惠券.png";
    fs::create_directories(card.parent_path());
    std::ofstream(card) << "png";
    Observation first = seen("600003", 100, 1000, "旧名");
    // Only the first observation has a card. The later one without a card must not hide it in the
    // detail.
    first.card = path_text(card);
    record_ok(library, first);
    record_ok(library, seen("600003", 200, 900, "新名"));
    record_ok(library, seen("600004", 150, 500, "别的"));

    ListQuery by_new;
    // Searching by the newer title finds the product, so the list shows the latest title, not the
    // first.
    by_new.search = "新名";
    auto rows = all_rows(library, by_new);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].title, "新名");
    EXPECT_EQ(rows[0].count, 2);
    auto all = library.observations(rows[0].id);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2U);
    // The observations keep the title each one was recorded with, oldest first.
    EXPECT_EQ((*all)[0].title, "旧名");
    EXPECT_EQ((*all)[1].title, "新名");
    auto detail = library.detail(rows[0].id);
    ASSERT_TRUE(detail && *detail);
    EXPECT_EQ((*detail)->card, first.card); // the newest card, from an older observation

    // Removal takes a list of product ids and returns how many products went.
    auto removed = library.remove({rows[0].id});
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, 1);
    EXPECT_EQ(all_rows(library).size(), 1U);
    // The file on disk is untouched by removing the product that pointed to it.
    EXPECT_TRUE(fs::exists(card));
    auto count = library.count({});
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 1);
    // The removed product's observations went with it.
    EXPECT_EQ(single_observation_count(library), 1);
}

// ---------------------------------------------------------------------------------
// Search, filter, sort, paging

struct SortCase
{
    const char* name;
    Column column;
    bool descending;
    // The expected item ids in the order the list must return them.
    std::vector<std::string> order; // item ids, top to bottom
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const SortCase& c, std::ostream* os)
{
    *os << c.name;
}

class LibrarySort : public ::testing::TestWithParam<SortCase>
{
};

// Three products and one never priced: 9 (cheap, dropped), 10 (dear, rose), 100 (no change), 8 (failed only).
void fill_four(Library& library)
{
    // Last times are 400 for 9, 310 for 10, 500 for 100 and 50 for 8, which fixes the last_time
    // order. Item 8 has no price, title or shop.
    record_ok(library, seen("9", 100, 3000, "b 围巾", "甲店"));
    record_ok(library, seen("9", 400, 2000, "b 围巾", "甲店"));
    record_ok(library, seen("10", 200, 8000, "a 大衣", "乙店"));
    record_ok(library, seen("10", 300, 9000, "a 大衣", "乙店"));
    record_ok(library, seen("10", 310, 9000, "a 大衣", "乙店"));
    record_ok(library, seen("100", 500, 5000, "c 帽子", "丙店"));
    record_ok(library, seen("8", 50, {}, "", ""));
}

TEST_P(LibrarySort, EveryColumnSortsBothWaysWithEmptyValuesLast)
{
    TempFolder folder;
    Library library = open_ok(folder.path());
    fill_four(library);
    ListQuery q;
    // Only the sort column and direction change between cases, and every case uses the same four
    // products.
    q.sort = GetParam().column;
    q.descending = GetParam().descending;
    std::vector<std::string> ids;
    for (const ProductRow& r : all_rows(library, q)) {
        ids.push_back(r.item_id);
    }
    EXPECT_EQ(ids, GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, LibrarySort,
    ::testing::Values(SortCase{"item_id_as_number", Column::ItemId, false, {"8", "9", "10", "100"}},
                      SortCase{"item_id_descending", Column::ItemId, true, {"100", "10", "9", "8"}},
                      SortCase{"title", Column::Title, false, {"8", "10", "9", "100"}},
                      SortCase{"shop_descending_by_utf8_bytes", Column::Shop, true, {"9", "10", "100", "8"}},
                      SortCase{"price", Column::Price, false, {"9", "100", "10", "8"}},
                      SortCase{"price_descending", Column::Price, true, {"10", "100", "9", "8"}},
                      SortCase{"after_coupon", Column::AfterCoupon, false, {"9", "100", "10", "8"}},
                      SortCase{"lowest", Column::Lowest, false, {"9", "100", "10", "8"}},
                      SortCase{"highest_descending", Column::Highest, true, {"10", "100", "9", "8"}},
                      SortCase{"change", Column::Change, false, {"9", "10", "100", "8"}},
                      SortCase{
                          "count_descending_ties_newest_first", Column::Count, true, {"10", "9", "8", "100"}},
                      SortCase{"last_time", Column::LastTime, false, {"8", "10", "9", "100"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(Library, SearchFindsTitleShopOrIdAndDropsOnlyShowsDrops)
{
    TempFolder folder;
    Library library = open_ok(folder.path());
    fill_four(library);
    // The lambda forces item id order so results compare as fixed lists. It also checks that count
    // agrees with the number of rows listed for the same query.
    const auto ids = [&](ListQuery q) {
        std::vector<std::string> out;
        q.sort = Column::ItemId;
        q.descending = false;
        for (const ProductRow& r : all_rows(library, q)) {
            out.push_back(r.item_id);
        }
        auto count = library.count(q);
        EXPECT_TRUE(count);
        EXPECT_EQ(count.value_or(-1), static_cast<std::int64_t>(out.size()));
        return out;
    };
    ListQuery q;
    q.search = "大衣";
    EXPECT_EQ(ids(q), std::vector<std::string>{"10"});
    q.search = "丙";
    EXPECT_EQ(ids(q), std::vector<std::string>{"100"});
    // Search matches parts of an item id, so "10" finds both 10 and 100 but not 9 or 8.
    q.search = "10";
    EXPECT_EQ(ids(q), (std::vector<std::string>{"10", "100"}));
    q.search = "%";
    EXPECT_TRUE(ids(q).empty()); // LIKE's wildcard is a plain character
    q.search.clear();
    // Only item 9 ended lower than its previous price.
    q.drops_only = true;
    EXPECT_EQ(ids(q), std::vector<std::string>{"9"});
    // Search and the drops filter combine: 大衣 is item 10, which rose, so nothing is left.
    q.search = "大衣";
    EXPECT_TRUE(ids(q).empty());
}

TEST(Library, PagesFollowEachOtherWithoutGapsOrRepeats)
{
    TempFolder folder;
    Library library = open_ok(folder.path());
    // 450 products, but only five distinct prices and seven distinct times. Sorting by price alone
    // would leave the order inside each tie undefined.
    for (int i = 0; i < 450; ++i) {
        // Many equal prices: the order needs its tie-break to page.
        record_ok(library, seen(std::to_string(700000 + i), 1000 + i % 7, 1000 + (i % 5) * 100));
    }
    ListQuery q;
    q.sort = Column::Price;
    std::set<std::string> seen_ids;
    // Offsets 0, 200 and 400; the last page holds the remaining 50.
    for (std::int64_t offset = 0; offset < 450; offset += 200) {
        auto page = library.list(q, offset, 200);
        ASSERT_TRUE(page);
        for (const ProductRow& r : *page) {
            // insert reports false for an id already seen, which would mean pages overlapped.
            EXPECT_TRUE(seen_ids.insert(r.item_id).second) << r.item_id;
        }
    }
    // All 450 ids arriving means no product fell between pages.
    EXPECT_EQ(seen_ids.size(), 450U);
}

// ---------------------------------------------------------------------------------
// Export

TEST(Library, ExportNeutralisesFormulaCellsFromTheSite)
{
    TempFolder folder;
    Library library = open_ok(folder.path());
    // The title and shop begin with characters a spreadsheet would read as a formula.
    record_ok(library, seen("600010", 100, 1000, "=HYPERLINK(\"http://x\",\"点我\")", "+店"));
    Observation failed = seen("600010", 200, {}, "-1+1", "@SUM(A1)");
    failed.reason = "\t=cmd";
    record_ok(library, failed);
    auto csv = library.export_csv({});
    ASSERT_TRUE(csv);
    const CsvTable table = read_csv(*csv);
    // Header plus the successful and the failed observation.
    ASSERT_EQ(table.rows.size(), 3U);
    // 标题, 店铺 and 原因 as the site or the collection gave them; none is a live formula.
    EXPECT_EQ(table.rows[1][9], "'=HYPERLINK(\"http://x\",\"点我\")");
    EXPECT_EQ(table.rows[1][10], "'+店");
    EXPECT_EQ(table.rows[2][9], "'-1+1");
    EXPECT_EQ(table.rows[2][10], "'@SUM(A1)");
    // A leading tab before a formula also gets the apostrophe prefix.
    EXPECT_EQ(table.rows[2][3], "'\t=cmd");
    // csv_unneutralised removes the prefix again and gives back the text as recorded.
    EXPECT_EQ(csv_unneutralised(table.rows[1][9]), "=HYPERLINK(\"http://x\",\"点我\")");
    EXPECT_EQ(csv_unneutralised(table.rows[2][3]), "\t=cmd");
}

// ---------------------------------------------------------------------------------
// Importing a batch folder

TEST(Library, ImportsABatchFolderWithItsTimesOnce)
{
    TempFolder folder;
    const fs::path out = folder.path() / "批量输出";
    // The batch output holds one folder per product, named by item id and title, with its files.
    fs::create_directories(out / "700001-外套");
    std::ofstream(out / "700001-外套" / "优惠券.png") << "png";
    std::ofstream(out / "700001-外套" / "合成图片1.gif") << "gif";
    // The files are dated 48 hours back, and the import takes the observation's time from them, as
    // expected_time below shows.
    const auto file_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(out / "700001-外套" / "优惠券.png", file_time);
    fs::last_write_time(out / "700001-外套" / "合成图片1.gif", file_time);

    std::vector<batch::ProductRecord> records(3);
    records[0].item_id = "700001";
    records[0].address = "https://item.taobao.com/item.htm?id=700001";
    // Batch records hold their texts as GBK, while the library returns UTF-8, as rows[0].title
    // shows.
    records[0].title = utf8_to_gbk("外套");
    records[0].shop = utf8_to_gbk("甲店");
    records[0].price = "128.00-168.00";
    records[0].coupon = "38";
    records[0].after_coupon = "90";
    records[0].state = batch::ProductState::Done;
    records[0].files = {fs::path(u8"700001-外套") / fs::path(u8"优惠券.png"),
                        fs::path(u8"700001-外套") / fs::path(u8"合成图片1.gif")};
    records[1].item_id = "700002";
    records[1].address = "https://item.taobao.com/item.htm?id=700002";
    records[1].state = batch::ProductState::Failed;
    records[1].reason = utf8_to_gbk("商品已下架");
    records[1].price = "10.00"; // shown before it failed: not a price the library takes
    records[2].item_id = "700003";
    // A product still waiting has no attempt, so only two observations are imported.
    records[2].state = batch::ProductState::Waiting;
    // The state file is written in the batch's own format, so the import reads records the same
    // way a batch run would have left them.
    std::ofstream(batch::batch_state_file(out), std::ios::binary) << batch::state_file_text(records);

    // The library lives in its own folder apart from the batch output.
    Library library = open_ok(folder.path() / "data");
    auto report = library.import_batch_folder(out);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->observations, 2);
    EXPECT_EQ(report->skipped, 0);
    ListQuery q;
    q.sort = Column::ItemId;
    q.descending = false;
    const auto rows = all_rows(library, q);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].title, "外套");
    // The range 128.00-168.00 gives a price of 12800, the low end.
    EXPECT_EQ(rows[0].price, 12800);
    EXPECT_EQ(rows[0].after_coupon, 9000);
    // Seconds since the epoch minus 48 hours, the time the files were dated.
    const auto expected_time =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() -
        std::int64_t{48} * 3600;
    // Allows 5 seconds between setting the file times and reading the clock.
    EXPECT_NEAR(static_cast<double>(rows[0].last_time), static_cast<double>(expected_time), 5.0);
    // The failed product is listed with one observation and no price, whatever price text its
    // record had.
    EXPECT_EQ(rows[1].price, std::nullopt);
    EXPECT_EQ(rows[1].count, 1);
    auto detail = library.detail(rows[0].id);
    ASSERT_TRUE(detail && *detail);
    EXPECT_NE((*detail)->card.find("优惠券.png"), std::string::npos);
    // Only the composite gif counts as a composite, while the png is the card.
    ASSERT_EQ((*detail)->latest.composites.size(), 1U);

    // A second import of the same folder adds nothing; both attempts already taken are counted as
    // skipped.
    auto again = library.import_batch_folder(out);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->observations, 0);
    EXPECT_EQ(again->skipped, 2);
}

// ---------------------------------------------------------------------------------
// Damage and recovery

struct DamageCase
{
    const char* name;
    // Takes the healthy file's bytes and returns what is written over the database file.
    std::string (*damage)(std::string bytes);
    // Whether a backup is made before the last observation.
    bool with_backup;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class LibraryDamage : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(LibraryDamage, DamagedFileIsKeptAndTheLibraryStartsFromTheBackupOrEmpty)
{
    TempFolder folder;
    {
        Library library = open_ok(folder.path());
        // 300 products with 40-character titles, enough to push the file past 16384 bytes, as
        // checked below.
        for (int i = 0; i < 300; ++i) {
            record_ok(library, seen(std::to_string(800000 + i), 100 + i, 1000 + i, std::string(40, 'x')));
        }
        if (GetParam().with_backup) {
            // A zero interval makes a backup due at once; the inner value says one was made.
            auto made = library.backup_if_due(std::chrono::seconds(0));
            ASSERT_TRUE(made && *made);
        }
        // Recorded after the backup: lost with the damaged file.
        record_ok(library, seen("899999", 5000, 100));
    }
    // The library is closed here, since the block above has ended, so the file can be overwritten.
    const fs::path file = database_file(folder.path());
    const std::string healthy = read_all(file);
    ASSERT_GT(healthy.size(), 16384U);
    // The damage is written over the database file in place.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << GetParam().damage(healthy);

    OpenReport report;
    Library library = open_ok(folder.path(), &report);
    EXPECT_TRUE(report.damaged);
    // The damaged bytes are kept, unchanged, in a separate file.
    EXPECT_EQ(read_all(damaged_file(folder.path())), GetParam().damage(healthy));
    // The reopened database passes a full integrity check, whether it came from the backup or
    // started empty.
    EXPECT_TRUE(library.db().integrity_check(SqliteDb::Check::full));
    auto count = library.count({});
    ASSERT_TRUE(count);
    const std::string message = report.message();
    // The report's message names the file the damaged bytes were kept in.
    EXPECT_NE(message.find("商品库.损坏.sqlite"), std::string::npos) << message;
    if (GetParam().with_backup) {
        EXPECT_TRUE(report.restored);
        // The backup's 300 products come back; 899999, recorded after it, does not.
        EXPECT_EQ(*count, 300);
        EXPECT_EQ(report.restored_products, 300);
        EXPECT_EQ(report.restored_observations, 300);
        EXPECT_NE(message.find("300 个商品"), std::string::npos) << message;
    } else {
        EXPECT_FALSE(report.restored);
        EXPECT_EQ(*count, 0);
        EXPECT_NE(message.find("从空白开始"), std::string::npos) << message;
    }
    // The library works on: a new observation is kept.
    record_ok(library, seen("900001", 9000, 100));
}

INSTANTIATE_TEST_SUITE_P(Files, LibraryDamage,
                         ::testing::Values(DamageCase{"garbage_with_backup",
                                                      [](std::string b) {
                                                          // Every byte is replaced by one constant, so nothing
                                                          // of the format is left.
                                                          b.assign(b.size(), '\x5a');
                                                          return b;
                                                      },
                                                      true},
                                           DamageCase{"truncated_with_backup",
                                                      [](std::string b) {
                                                          // Keeps the first third of the file.
                                                          b.resize(b.size() / 3);
                                                          return b;
                                                      },
                                                      true},
                                           DamageCase{"truncated_without_backup",
                                                      [](std::string b) {
                                                          b.resize(b.size() / 3);
                                                          return b;
                                                      },
                                                      false},
                                           DamageCase{"empty_file_header_only_without_backup",
                                                      [](std::string b) {
                                                          // Keeps only the first 100 bytes.
                                                          b.resize(100);
                                                          return b;
                                                      },
                                                      false}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.name);
                         });

// Both the database file and its backup are overwritten, so opening finds damage and nothing to
// restore from.
TEST(Library, DamagedBackupIsNotRestored)
{
    TempFolder folder;
    {
        Library library = open_ok(folder.path());
        record_ok(library, seen("810000", 100, 1000));
    }
    // 8192 bytes of one repeated character replace the database file; the backup gets another
    // character.
    std::ofstream(database_file(folder.path()), std::ios::binary | std::ios::trunc) << std::string(8192, 'Q');
    std::ofstream(backup_file(folder.path()), std::ios::binary | std::ios::trunc) << std::string(8192, 'R');
    OpenReport report;
    Library library = open_ok(folder.path(), &report);
    EXPECT_TRUE(report.damaged);
    // The damaged backup is refused, and the library starts empty.
    EXPECT_FALSE(report.restored);
    auto count = library.count({});
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 0);
}

// ---------------------------------------------------------------------------------
// Migration

TEST(Library, FirstVersionFileIsMigratedWithItsHistory)
{
    TempFolder folder;
    // A fixture file from the first schema version is placed where the library expects its
    // database.
    fs::copy_file(fs::path(QUORVIX_LIBRARY_FIXTURES) / "library_v1.sqlite", database_file(folder.path()));
    OpenReport report;
    Library library = open_ok(folder.path(), &report);
    // The report says which version the file was migrated from.
    EXPECT_EQ(report.migrated_from, 1);
    EXPECT_FALSE(report.damaged);
    auto version = library.db().user_version();
    ASSERT_TRUE(version);
    // After opening, the file carries the current schema version.
    EXPECT_EQ(*version, kSchemaVersion);
    ListQuery q;
    q.sort = Column::ItemId;
    q.descending = false;
    const auto rows = all_rows(library, q);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].item_id, "520001");
    // The latest title of the fixture's product, with its three observations kept.
    EXPECT_EQ(rows[0].title, "新标题");
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_EQ(rows[0].price, 7900);
    // The change is 7900 - 9900, the migrated history's last two prices.
    EXPECT_EQ(rows[0].change, -2000);
    EXPECT_EQ(rows[0].lowest, 7900);
    EXPECT_EQ(rows[0].highest, 9900);
    EXPECT_EQ(rows[0].last_time, 1700172800);
    EXPECT_EQ(rows[1].price_text, "15.50");
    auto detail = library.detail(rows[0].id);
    ASSERT_TRUE(detail && *detail);
    EXPECT_EQ((*detail)->card, "/out/520001-新标题/优惠券.png");
    // And it records on as a file of this version.
    record_ok(library, seen("520002", 1700100000, 1450, "第二个商品", "二店"));
    const auto after = all_rows(library, q);
    EXPECT_EQ(after[1].change, -100);
}

// ---------------------------------------------------------------------------------
// Recording from the collections

TEST(LibraryRecording, BatchAttemptBecomesAnObservationWithItsFiles)
{
    // Builds an observation from one batch attempt, output folder "/out", discount "0.3" and time
    // 77.
    batch::ProductRecord product;
    product.item_id = "123456";
    product.address = "https://item.taobao.com/item.htm?id=123456";
    product.link = "https://s.click.example/x";
    batch::ProductReport report;
    report.ok = true;
    report.title = utf8_to_gbk("毛衣");
    report.shop = utf8_to_gbk("店");
    report.price = "59.90-79.90";
    report.coupon = "17";
    report.after_coupon = "42.9";
    // Among these files, the png becomes the card, the txt the post text and the gif the
    // composites; the bmp is none of these.
    report.files = {fs::path(u8"123456-毛衣/优惠券.bmp"), fs::path(u8"123456-毛衣/优惠券.png"),
                    fs::path(u8"123456-毛衣/文案.txt"), fs::path(u8"123456-毛衣/合成图片1.gif")};
    const Observation o = batch_observation(product, report, "/out", "0.3", 77);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.time, 77);
    // The GBK title comes out as UTF-8.
    EXPECT_EQ(o.title, "毛衣");
    // The range gives low and high; coupon "17" and after_coupon "42.9" become 1700 and 4290
    // cents.
    EXPECT_EQ(o.low, 5990);
    EXPECT_EQ(o.high, 7990);
    EXPECT_EQ(o.coupon, 1700);
    EXPECT_EQ(o.after_coupon, 4290);
    // Card and other paths are the output folder joined with each file's relative path.
    EXPECT_EQ(o.card, "/out/123456-毛衣/优惠券.png");
    EXPECT_EQ(o.post_text, "/out/123456-毛衣/文案.txt");
    EXPECT_EQ(o.composites, std::vector<std::string>{"/out/123456-毛衣/合成图片1.gif"});
    EXPECT_EQ(o.link, "https://s.click.example/x");

    // The same attempt marked failed keeps no price text or price, and takes the report's reason.
    report.ok = false;
    report.reason = utf8_to_gbk("商品页面无法打开");
    const Observation failed = batch_observation(product, report, "/out", "0.3", 78);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.price_text, "");
    EXPECT_EQ(failed.low, std::nullopt);
    EXPECT_EQ(failed.reason, "商品页面无法打开");
}

TEST(LibraryRecording, CollectionWithoutAPriceIsAFailure)
{
    collect::ProductRun run;
    run.item_id = "520000000001";
    // A page that gave a title but no price is recorded as a failure whose reason mentions the
    // missing price.
    run.fields.title = utf8_to_gbk("亲，您查看的宝贝不存在");
    const Observation taken_down = collection_observation(
        run, "https://item.taobao.com/item.htm?id=520000000001", true, {}, "0.3", {}, 5);
    EXPECT_FALSE(taken_down.ok);
    EXPECT_NE(taken_down.reason.find("没有价格"), std::string::npos);
    EXPECT_EQ(taken_down.low, std::nullopt);

    run.fields.title = utf8_to_gbk("短袖");
    run.fields.price = "79.00-99.00";
    // Prices are computed from the range and discount as a collection run does before recording.
    run.prices = collect::compute_prices(run.fields.price, "0.3");
    const Observation fine = collection_observation(run, "https://item.taobao.com/item.htm?id=520000000001",
                                                    true, {}, "0.3", "https://s.click.example/y", 6);
    EXPECT_TRUE(fine.ok);
    EXPECT_EQ(fine.low, 7900);
    EXPECT_EQ(fine.high, 9900);
    // 7900 × 0.3 = 2370, kept as 2300, so after_coupon is 7900 - 2300 = 5600.
    EXPECT_EQ(fine.coupon, 2300);
    EXPECT_EQ(fine.after_coupon, 5600);
    EXPECT_EQ(fine.link, "https://s.click.example/y");
    // No card file was given, so the card is left empty.
    EXPECT_TRUE(fine.card.empty());
}

} // namespace
} // namespace qv::library
