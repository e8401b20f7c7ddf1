#include "reviews/review_export.h"

#include "common/csv.h"
#include "common/gbk.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace qv::reviews;
namespace fs = std::filesystem;

qv::GbkText to_gbk(const char* utf8)
{
    return qv::utf8_to_gbk(utf8);
}

CollectedReviews sample()
{
    CollectedReviews c;
    c.item_id = "520000000001";
    c.collected_at = "2026-12-13 09:30:00";
    c.records = {
        {to_gbk("好看，舒服"), to_gbk("洗了两次没有变形"), {"h/rate/1", "h/rate/2"}},
        {to_gbk("他说\"很好\"，\r\n第二行"), {}, {}},
        {to_gbk("一般"), {}, {"h/rate/9"}},
    };
    return c;
}

// The sample's photos are on host "h", the site's picture server here.
ExportPlan plan_of(const CollectedReviews& collected, const char* pictures = "h")
{
    qv::SiteHosts hosts;
    hosts.pictures = pictures;
    return plan_export(collected, hosts);
}

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The export's own steps for a whole table: the folder made ready, then the table.
bool write_table(const fs::path& folder, const ExportPlan& plan)
{
    return prepare_export_folder(folder) && static_cast<bool>(write_export_csv(folder, plan.rows));
}

TEST(ReviewExport, PlanNamesEveryPhotoOfEveryReview)
{
    const ExportPlan plan = plan_of(sample());
    ASSERT_EQ(plan.rows.size(), 4u);
    EXPECT_EQ(plan.rows[0], (qv::CsvRow{"序号", "评论", "追评", "图片数", "图片文件", "商品ID", "采集时间"}));
    EXPECT_EQ(plan.rows[1],
              (qv::CsvRow{"1", "好看，舒服", "洗了两次没有变形", "2", "图片/1-1.jpg\n图片/1-2.jpg",
                          "520000000001", "2026-12-13 09:30:00"}));
    EXPECT_EQ(plan.rows[3][4], "图片/3-1.jpg");
    ASSERT_EQ(plan.photos.size(), 3u);
    EXPECT_EQ(plan.photos[0].address, "http://h/rate/1");
    EXPECT_EQ(plan.photos[2].file_name, "3-1.jpg");
}

// The review data names its photos' servers itself: only the site's picture servers are
// read from, at most kMaxExportPhotos a time, and the table names only what is read.
TEST(ReviewExport, ReadsPhotosOnlyFromThePictureServersAndUpToTheLimit)
{
    CollectedReviews c;
    c.item_id = "1";
    c.records.push_back(
        {"a", {}, {"img.alicdn.com/1", "evil.example/2", "alicdn.com.evil.example/3", "gw.alicdn.com/4"}});
    ReviewRecord many{"b", {}, {}};
    for (std::size_t i = 0; i < kMaxExportPhotos + 10; ++i) {
        many.photos.push_back("img.alicdn.com/m" + std::to_string(i));
    }
    c.records.push_back(many);

    const ExportPlan plan = plan_export(c, qv::SiteHosts{});
    EXPECT_EQ(plan.off_site, 2u);
    ASSERT_EQ(plan.photos.size(), kMaxExportPhotos);
    EXPECT_EQ(plan.over_limit, 12u); // the first review's two, then 498 of the second's 510
    EXPECT_EQ(plan.photos[0].address, "http://img.alicdn.com/1");
    // A photo keeps its place in the review's numbering whatever was left out before it.
    EXPECT_EQ(plan.photos[1].file_name, "1-4.jpg");
    EXPECT_EQ(plan.rows[1][3], "4");
    EXPECT_EQ(plan.rows[1][4], "图片/1-1.jpg\n图片/1-4.jpg");
    EXPECT_EQ(plan.photos.back().file_name, "2-498.jpg");
}

// A photo address that names its own scheme is read from the host that was checked, never
// as "http://https://…" (which the transport sends to a host named "https").
TEST(ReviewExport, PhotoWithItsOwnSchemeIsReadFromTheCheckedHost)
{
    CollectedReviews c;
    c.item_id = "1";
    c.records = {{"a", {}, {"https://h/rate/1", "//https://h/rate/2", "h:8443/rate/3", "HTTP://H/rate/4"}}};
    const ExportPlan plan = plan_of(c);
    ASSERT_EQ(plan.photos.size(), 2u);
    EXPECT_EQ(plan.photos[0].address, "https://h/rate/1");
    EXPECT_EQ(plan.photos[1].address, "http://h/rate/4");
    EXPECT_EQ(plan.off_site, 2u);
}

// A review that begins like a formula is text in a spreadsheet: written with a leading
// quote, so =HYPERLINK(...) never becomes a live link.
TEST(ReviewExport, FormulaLikeReviewsAreWrittenAsText)
{
    CollectedReviews c;
    c.item_id = "1";
    c.records = {{"=HYPERLINK(\"http://x\",\"y\")", "+1", {}}, {"@SUM(A1)", "-2", {}}, {"fine", {}, {}}};
    const ExportPlan plan = plan_of(c);
    EXPECT_EQ(plan.rows[1][1], "'=HYPERLINK(\"http://x\",\"y\")");
    EXPECT_EQ(plan.rows[1][2], "'+1");
    EXPECT_EQ(plan.rows[2][1], "'@SUM(A1)");
    EXPECT_EQ(plan.rows[2][2], "'-2");
    EXPECT_EQ(plan.rows[3][1], "fine");
}

// The item id came from the address the user typed or listed: it is text too.
TEST(ReviewExport, FormulaLikeItemIdIsWrittenAsText)
{
    CollectedReviews c;
    c.item_id = "=1+1";
    c.records = {{"fine", {}, {}}};
    const ExportPlan plan = plan_of(c);
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0][5], "商品ID");
    EXPECT_EQ(plan.rows[1][5], "'=1+1");
}

// A spreadsheet reads the file back field by field: a review holding a comma, a quote
// and a line break stays one field.
TEST(ReviewExport, TableReadsBackWithAwkwardReviews)
{
    qv::test::TempDataDir data;
    const fs::path folder = data.path() / "导出";
    EXPECT_FALSE(export_exists(folder));
    ASSERT_TRUE(write_table(folder, plan_of(sample())));
    EXPECT_TRUE(export_exists(folder));
    EXPECT_TRUE(fs::is_directory(folder / u8"图片"));

    const std::string bytes = read_all(folder / u8"评论.csv");
    ASSERT_EQ(bytes.substr(0, 3), qv::kUtf8Bom);
    const qv::CsvTable table = qv::read_csv(bytes);
    EXPECT_TRUE(table.well_formed);
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_EQ(table.rows[2][1], "他说\"很好\"，\r\n第二行");
    EXPECT_EQ(table.rows[2][3], "0");
    EXPECT_EQ(table.rows[1][2], "洗了两次没有变形");
}

// Written over a larger earlier export, none of the earlier photos stay; the user's own
// files do.
TEST(ReviewExport, RewriteLeavesNoEarlierPhotoBehind)
{
    qv::test::TempDataDir data;
    const fs::path folder = data.path() / "导出";
    ASSERT_TRUE(write_table(folder, plan_of(sample())));
    std::ofstream(folder / u8"图片" / "7-3.jpg") << "old";
    std::ofstream(folder / u8"图片" / "mine.jpg") << "mine";
    // A name outside the system's code page (on Windows) must not stop the sweep.
    std::ofstream(folder / u8"图片" / u8"我的照片.jpg") << "mine too";
    ASSERT_TRUE(write_table(folder, plan_of(sample())));
    EXPECT_FALSE(fs::exists(folder / u8"图片" / "7-3.jpg"));
    EXPECT_TRUE(fs::exists(folder / u8"图片" / "mine.jpg"));
    EXPECT_TRUE(fs::exists(folder / u8"图片" / u8"我的照片.jpg"));
}

TEST(ReviewExport, AFolderThatCannotBeMadeFails)
{
    qv::test::TempDataDir data;
    const fs::path file = data.path() / "not-a-folder";
    std::ofstream(file) << "x";
    EXPECT_FALSE(write_table(file / "sub", plan_of(sample())));
}

} // namespace

namespace {

// The table names only the photo files that were written: a review whose second photo
// was not written names its first alone, and one whose photo was not written names none.
TEST(ReviewExport, TableNamesOnlyPhotosWritten)
{
    const ExportPlan plan = plan_of(sample());
    const std::vector<qv::CsvRow> rows = rows_with_photos(plan, {"1-1.jpg"});
    ASSERT_EQ(rows.size(), plan.rows.size());
    EXPECT_EQ(rows[0], plan.rows[0]);
    EXPECT_EQ(rows[1][4], "图片/1-1.jpg");
    EXPECT_EQ(rows[1][3], "2"); // the review still had two photos
    EXPECT_EQ(rows[3][4], "");
    EXPECT_EQ(rows_with_photos(plan, {"1-1.jpg", "1-2.jpg", "3-1.jpg"}), plan.rows);
}

// Texts read from the page keep characters that GBK cannot hold: the CSV gets them.
TEST(ReviewExport, UnicodeTextsReachTheTable)
{
    CollectedReviews c = sample();
    c.records[0].text_unicode = "好看😀𠮷";
    c.records[0].follow_up_unicode = "追加👍";
    const ExportPlan plan = plan_export(c);
    EXPECT_EQ(plan.rows[1][1], "好看😀𠮷");
    EXPECT_EQ(plan.rows[1][2], "追加👍");
    EXPECT_EQ(plan.rows[2][1], "他说\"很好\"，\r\n第二行"); // from the GBK text alone
}

} // namespace
