#include "reviews/review_export.h"

#include "common/files.h"
#include "common/gbk.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace qv::reviews {

namespace fs = std::filesystem;

namespace {

fs::path utf8_path(const char* name)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
}

} // namespace

ExportPlan plan_export(const CollectedReviews& collected)
{
    ExportPlan plan;
    plan.rows.push_back({"序号", "评论", "追评", "图片数", "图片文件", "商品ID", "采集时间"});
    const std::string item = gbk_to_utf8(collected.item_id);
    std::size_t number = 0;
    for (const ReviewRecord& record : collected.records) {
        ++number;
        std::string files;
        std::size_t k = 0;
        for (const GbkText& photo : record.photos) {
            ExportPhoto entry{"http://" + photo, std::to_string(number) + "-" + std::to_string(++k) + ".jpg"};
            files += (files.empty() ? "" : "\n") + std::string(kExportPhotoFolder) + "/" + entry.file_name;
            plan.photos.push_back(std::move(entry));
        }
        plan.rows.push_back({std::to_string(number), gbk_to_utf8(record.text), gbk_to_utf8(record.follow_up),
                             std::to_string(record.photos.size()), files, item, collected.collected_at});
    }
    return plan;
}

bool export_exists(const fs::path& folder)
{
    std::error_code ec;
    return fs::exists(folder / utf8_path(kExportCsvName), ec) ||
           fs::exists(folder / utf8_path(kExportPhotoFolder), ec);
}

bool write_export_table(const fs::path& folder, const ExportPlan& plan)
{
    std::error_code ec;
    const fs::path photos = folder / utf8_path(kExportPhotoFolder);
    fs::create_directories(photos, ec);
    if (ec) {
        return false;
    }
    // An export written over an earlier one leaves none of the earlier photos behind;
    // files of other names are the user's and stay.
    for (const auto& entry : fs::directory_iterator(photos, ec)) {
        const std::string name = entry.path().filename().string();
        const auto dash = name.find('-');
        const bool ours =
            name.size() > 4 && name.ends_with(".jpg") && dash != std::string::npos && dash > 0 &&
            std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash), ::isdigit) &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end() - 4, ::isdigit) &&
            dash + 1 < name.size() - 4;
        if (ours && entry.is_regular_file(ec)) {
            fs::remove(entry.path(), ec);
        }
    }
    const std::string csv = write_csv(plan.rows, true);
    return static_cast<bool>(write_native_file(folder / utf8_path(kExportCsvName), csv));
}

} // namespace qv::reviews
