/*
 * Turns the last collection into an export plan, namely CSV rows in UTF-8 and a list of photos to
 * read, then supports the steps that write it. plan_export keeps only photos on the site's picture
 * servers, up to kMaxExportPhotos. prepare_export_folder makes the photo folder and clears out
 * photos left by an earlier export. Once the photos are written, rows_with_photos trims each row's
 * 图片文件 column to the files actually written, and write_export_csv writes the table last. Row 0 of
 * every plan is the header, so rows_with_photos starts at row 1.
 */
#include "reviews/review_export.h"

#include "common/files.h"
#include "common/gbk.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

namespace qv::reviews {

namespace fs = std::filesystem;

namespace {

// The constant names are UTF-8 bytes, so they go in through char8_t. Built from a plain
// std::string, std::filesystem would read them in the native narrow encoding.
fs::path utf8_path(const char* name)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
}

} // namespace

ExportPlan plan_export(const CollectedReviews& collected, const SiteHosts& hosts)
{
    ExportPlan plan;
    plan.rows.push_back({"序号", "评论", "追评", "图片数", "图片文件", "商品ID", "采集时间"});
    // The id comes from what the user typed or listed.
    const std::string item = csv_neutralised(gbk_to_utf8(collected.item_id));
    // number counts every review, including those whose photos are all skipped, so 序号 always
    // matches the row's position.
    std::size_t number = 0;
    for (const ReviewRecord& record : collected.records) {
        ++number;
        std::string files;
        // k counts every photo of the review, including skipped ones, so a name keeps the photo's
        // position. For example, if review 3's second photo is off-site, its files are 3-1.jpg and
        // 3-3.jpg.
        std::size_t k = 0;
        for (const GbkText& photo : record.photos) {
            ++k;
            std::optional<GbkText> request = picture_request(photo, hosts);
            if (!request) {
                ++plan.off_site;
                continue;
            }
            // The limit is checked after the site check, so off-site photos never use up one of
            // the 500 places. Once the limit is reached, each later on-site photo only adds to
            // over_limit.
            if (plan.photos.size() >= kMaxExportPhotos) {
                ++plan.over_limit;
                continue;
            }
            ExportPhoto entry{std::move(*request), std::to_string(number) + "-" + std::to_string(k) + ".jpg"};
            // Entries are joined by "\n", the separator rows_with_photos splits on.
            files += (files.empty() ? "" : "\n") + std::string(kExportPhotoFolder) + "/" + entry.file_name;
            plan.photos.push_back(std::move(entry));
        }
        // 图片数 is the record's full photo count, including photos that will not be read, while 图片文件
        // lists only the planned files.
        plan.rows.push_back({std::to_string(number), csv_neutralised(record.unicode_text()),
                             csv_neutralised(record.unicode_follow_up()),
                             std::to_string(record.photos.size()), files, item, collected.collected_at});
    }
    return plan;
}

// The error_code overloads turn a folder that cannot be examined into false instead of an
// exception.
bool export_exists(const fs::path& folder)
{
    std::error_code ec;
    return fs::exists(folder / utf8_path(kExportCsvName), ec) ||
           fs::exists(folder / utf8_path(kExportPhotoFolder), ec);
}

bool prepare_export_folder(const fs::path& folder)
{
    std::error_code ec;
    const fs::path photos = folder / utf8_path(kExportPhotoFolder);
    // This also creates the folder itself when it is missing; a photo folder that already exists
    // is not an error.
    fs::create_directories(photos, ec);
    if (ec) {
        return false;
    }
    // An export written over an earlier one leaves none of the earlier photos behind;
    // files of other names are the user's and stay.
    for (const auto& entry : fs::directory_iterator(photos, ec)) {
        // As UTF-8: string() would use the code page on Windows and throw on a Chinese name.
        const std::u8string u8name = entry.path().filename().u8string();
        const std::string name(u8name.begin(), u8name.end());
        const auto dash = name.find('-');
        // Matches only "<digits>-<digits>.jpg" with both digit runs non-empty, the shape
        // plan_export produces. "12-3.jpg" is removed, while "a-1.jpg", "-1.jpg" and "1-.jpg"
        // stay.
        const bool ours =
            name.size() > 4 && name.ends_with(".jpg") && dash != std::string::npos && dash > 0 &&
            std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash), ::isdigit) &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end() - 4, ::isdigit) &&
            dash + 1 < name.size() - 4;
        // Only regular files are removed, and a failed removal is ignored.
        if (ours && entry.is_regular_file(ec)) {
            fs::remove(entry.path(), ec);
        }
    }
    // Only a failure to create the folder gives false; failed listing or removal still returns
    // true.
    return true;
}

std::vector<CsvRow> rows_with_photos(const ExportPlan& plan, const std::vector<std::string>& written)
{
    // Index of the 图片文件 column in the header order.
    constexpr std::size_t kFiles = 4;
    const std::string prefix = std::string(kExportPhotoFolder) + "/";
    std::vector<CsvRow> rows = plan.rows;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].size() <= kFiles) {
            continue;
        }
        std::string kept;
        std::string_view files = rows[r][kFiles];
        while (!files.empty()) {
            // end is the next newline or the end of the text; remove_prefix also drops the newline
            // so the next loop starts at the following entry.
            const std::size_t end = std::min(files.find('\n'), files.size());
            const std::string_view entry = files.substr(0, end);
            files.remove_prefix(std::min(end + 1, files.size()));
            // An entry is kept when it begins with "图片/" and its remainder is among the written
            // names. With "图片/1-1.jpg\n图片/1-2.jpg" and written {"1-2.jpg"}, the column becomes
            // "图片/1-2.jpg".
            const bool there =
                entry.starts_with(prefix) &&
                std::find(written.begin(), written.end(), entry.substr(prefix.size())) != written.end();
            if (there) {
                kept += (kept.empty() ? "" : "\n") + std::string(entry);
            }
        }
        rows[r][kFiles] = kept;
    }
    return rows;
}

WriteResult write_export_csv(const fs::path& folder, const std::vector<CsvRow>& rows)
{
    // The WriteResult converts to bool for success, which finish() stores as table_written.
    return write_native_file(folder / utf8_path(kExportCsvName), write_csv(rows, true));
}

} // namespace qv::reviews
