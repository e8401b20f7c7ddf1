#pragma once
// 导出评论…: what the last collection gathered, as a CSV that a spreadsheet opens
// (UTF-8 with a byte-order mark) and a 图片 folder with the photos of those reviews.

#include "common/csv.h"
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

struct ExportPlan
{
    // The header (序号, 评论, 追评, 图片数, 图片文件, 商品ID, 采集时间) and a row per review,
    // in UTF-8; 图片文件 names the review's photo files, "图片/1-1.jpg", one a line.
    std::vector<CsvRow> rows;
    std::vector<ExportPhoto> photos;
};

ExportPlan plan_export(const CollectedReviews& collected);

// True when the folder already holds an export (its CSV or its photo folder).
bool export_exists(const std::filesystem::path& folder);

// Writes the CSV (whole, through a temporary file) and makes the photo folder; false
// when either fails.
bool write_export_table(const std::filesystem::path& folder, const ExportPlan& plan);

} // namespace qv::reviews
