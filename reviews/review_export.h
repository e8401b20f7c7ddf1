#pragma once
// 导出评论…: what the last collection gathered, as a CSV that a spreadsheet opens
// (UTF-8 with a byte-order mark) and a 图片 folder with the photos of those reviews.

#include "common/csv.h"
#include "common/files.h"
#include "common/sites.h"
#include "common/text.h"
#include "reviews/review_records.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qv::reviews {

// The reviews of the last collection, every page read, in order.
struct CollectedReviews
{
    GbkText item_id;
    std::string collected_at; // local time, "2026-12-13 09:30:00"
    std::vector<ReviewRecord> records;
};

inline constexpr const char* kExportCsvName = "评论.csv"; // UTF-8 file names
inline constexpr const char* kExportPhotoFolder = "图片";

struct ExportPhoto
{
    std::string address;   // the address to read, "http://" + the photo's address
    std::string file_name; // "<序号>-<k>.jpg" inside the photo folder
};

// The most photos one export reads; the rest are named in its report.
inline constexpr std::size_t kMaxExportPhotos = 500;

struct ExportPlan
{
    // The header (序号, 评论, 追评, 图片数, 图片文件, 商品ID, 采集时间) and a row per review,
    // in UTF-8; 图片文件 names the review's photo files, "图片/1-1.jpg", one a line.
    std::vector<CsvRow> rows;
    // The photos to read: only from the site's picture servers, at most kMaxExportPhotos.
    std::vector<ExportPhoto> photos;
    std::size_t off_site = 0;   // photos the data places on other servers, not read
    std::size_t over_limit = 0; // photos past kMaxExportPhotos, not read
};

// The review data comes from the site but names its photos' addresses itself: an export
// reads nothing from a server that is not one of the site's picture servers.
ExportPlan plan_export(const CollectedReviews& collected, const SiteHosts& hosts = site_hosts());

// True when the folder already holds an export (its CSV or its photo folder).
bool export_exists(const std::filesystem::path& folder);

// Makes the photo folder and takes an earlier export's photos out of it (the user's own
// files stay); false when the folder cannot be made.
bool prepare_export_folder(const std::filesystem::path& folder);

// The plan's rows with 图片文件 naming only the photos in `written` (file names inside
// the photo folder): the table never names a file that is not there.
std::vector<CsvRow> rows_with_photos(const ExportPlan& plan, const std::vector<std::string>& written);

// Writes the CSV whole (through a temporary file).
WriteResult write_export_csv(const std::filesystem::path& folder, const std::vector<CsvRow>& rows);

} // namespace qv::reviews
