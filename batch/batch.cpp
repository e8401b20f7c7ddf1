#include "batch/batch.h"

#include "batch/list_text.h"

#include "collect/product.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/gbk.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

namespace qv::batch {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------
// Folder names

bool is_blank(char32_t cp)
{
    return cp == U' ' || cp == U'\u3000';
}

void trim_name(std::u32string& name)
{
    auto droppable = [](char32_t cp) { return is_blank(cp) || cp == U'.'; };
    while (!name.empty() && droppable(name.back())) {
        name.pop_back();
    }
    std::size_t start = 0;
    while (start < name.size() && droppable(name[start])) {
        ++start;
    }
    name.erase(0, start);
}

// ---------------------------------------------------------------------------------
// The state file

const char* const kStateColumns[] = {"item_id",      "address",    "title",  "shop",     "price",   "coupon",
                                     "after_coupon", "state",      "reason", "attempts", "reviews", "photos",
                                     "gifs",         "elapsed_ms", "files",  "link"};

const char* state_word(ProductState state)
{
    switch (state) {
    case ProductState::Waiting:
        return "等待";
    case ProductState::Running:
        return "进行中";
    case ProductState::Done:
        return "完成";
    case ProductState::Failed:
        return "失败";
    }
    return "等待";
}

std::optional<ProductState> state_from_word(std::string_view word)
{
    for (const ProductState state :
         {ProductState::Waiting, ProductState::Running, ProductState::Done, ProductState::Failed}) {
        if (word == state_word(state)) {
            return state;
        }
    }
    return std::nullopt;
}

template <class Int> Int read_count(std::string_view text)
{
    Int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : 0;
}

std::string join_files(const std::vector<fs::path>& files)
{
    std::string joined;
    for (const fs::path& file : files) {
        if (!joined.empty()) {
            joined.push_back('\n');
        }
        const std::u8string name = file.generic_u8string();
        joined.append(name.begin(), name.end());
    }
    return joined;
}

// A text that came from the site or the user's list, as a cell a spreadsheet shows as text.
std::string cell(const GbkText& text)
{
    return csv_neutralised(gbk_to_utf8(text));
}

GbkText text_of(std::string_view cell)
{
    return utf8_to_gbk(csv_unneutralised(cell));
}

// Why the batch's files cannot be written, naming the folder (GBK).
GbkText unwritable(std::string_view what, const fs::path& folder, const WriteResult& written)
{
    return utf8_to_gbk(std::string(what) + "写不进输出文件夹【" + utf8_of(folder) +
                       "】，这个文件夹无法写入：") +
           written.reason();
}

std::vector<fs::path> split_files(std::string_view joined)
{
    std::vector<fs::path> files;
    while (!joined.empty()) {
        const auto end = joined.find('\n');
        const std::string_view name = joined.substr(0, end);
        if (!name.empty()) {
            files.emplace_back(std::u8string(name.begin(), name.end()));
        }
        if (end == std::string_view::npos) {
            break;
        }
        joined.remove_prefix(end + 1);
    }
    return files;
}

} // namespace

// ---------------------------------------------------------------------------------
// Folders and files

fs::path product_folder_name(std::string_view item_id, std::string_view gbk_title)
{
    std::u32string title;
    for (const char32_t cp : code_points(gbk_to_utf8(gbk_title))) {
        char32_t kept = cp;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == U'\u3000') {
            kept = U' ';
        } else if (std::u32string_view(U"/\\:*?\"<>|").find(cp) != std::u32string_view::npos) {
            kept = U'_';
        }
        if (kept == U' ' && (title.empty() || title.back() == U' ')) {
            continue;
        }
        title.push_back(kept);
    }
    trim_name(title);
    if (title.size() > kFolderTitleChars) {
        title.resize(kFolderTitleChars);
        trim_name(title);
    }
    // Ids are checked where they are read; this keeps the name one short component
    // whatever it is given.
    std::string name;
    for (const char c : item_id.substr(0, 20)) {
        name.push_back(c >= '0' && c <= '9' ? c : '_');
    }
    if (!title.empty()) {
        name.push_back('-');
        for (const char32_t cp : title) {
            append_utf8(name, cp);
        }
    }
    return fs::path(std::u8string(name.begin(), name.end()));
}

fs::path batch_state_file(const fs::path& folder)
{
    return folder / fs::path(u8"批量状态.csv");
}

fs::path batch_summary_file(const fs::path& folder)
{
    return folder / fs::path(u8"批量汇总.csv");
}

fs::path batch_backup_file(const fs::path& folder)
{
    return folder / fs::path(u8"批量状态.备份.csv");
}

fs::path batch_damaged_file(const fs::path& folder)
{
    return folder / fs::path(u8"批量状态.损坏.csv");
}

// ---------------------------------------------------------------------------------
// The state of the batch

GbkText product_state_text(ProductState state)
{
    return utf8_to_gbk(state_word(state));
}

std::string state_file_text(const std::vector<ProductRecord>& products)
{
    std::vector<CsvRow> rows;
    rows.emplace_back(std::begin(kStateColumns), std::end(kStateColumns));
    for (const ProductRecord& p : products) {
        rows.push_back({gbk_to_utf8(p.item_id), cell(p.address), cell(p.title), cell(p.shop), cell(p.price),
                        cell(p.coupon), cell(p.after_coupon), state_word(p.state), cell(p.reason),
                        std::to_string(p.attempts), std::to_string(p.reviews), std::to_string(p.photos),
                        std::to_string(p.gifs), std::to_string(p.elapsed_ms), join_files(p.files),
                        cell(p.link)});
    }
    return write_csv(rows, true);
}

std::optional<std::vector<ProductRecord>> parse_state_file(std::string_view text)
{
    std::optional<StateFileRead> read = read_state_file(text);
    if (!read) {
        return std::nullopt;
    }
    return std::move(read->products);
}

std::optional<StateFileRead> read_state_file(std::string_view text)
{
    const CsvTable table = read_csv(text);
    if (table.rows.empty()) {
        return std::nullopt;
    }
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < table.rows.front().size(); ++i) {
        column.emplace(table.rows.front()[i], i);
    }
    if (!column.count("item_id")) {
        return std::nullopt;
    }
    StateFileRead read;
    std::map<GbkText, std::size_t> seen; // item id -> place in read.products
    // The program ends every row with a line break: a file that does not end with one
    // was cut inside its last row.
    read.cut = !table.well_formed || (!text.empty() && text.back() != '\n');
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        const CsvRow& row = table.rows[r];
        if (read.cut && r + 1 == table.rows.size()) {
            ++read.dropped;
            continue;
        }
        auto field = [&](const char* name) -> std::string_view {
            const auto it = column.find(name);
            return it != column.end() && it->second < row.size() ? std::string_view(row[it->second])
                                                                 : std::string_view();
        };
        ProductRecord p;
        p.item_id = std::string(field("item_id"));
        if (!is_item_id(p.item_id)) {
            ++read.dropped;
            continue;
        }
        p.address = text_of(field("address"));
        p.title = text_of(field("title"));
        p.shop = text_of(field("shop"));
        p.price = text_of(field("price"));
        p.coupon = text_of(field("coupon"));
        p.after_coupon = text_of(field("after_coupon"));
        p.state = state_from_word(field("state")).value_or(ProductState::Waiting);
        p.reason = text_of(field("reason"));
        p.attempts = read_count<int>(field("attempts"));
        p.reviews = read_count<int>(field("reviews"));
        p.photos = read_count<int>(field("photos"));
        p.gifs = read_count<int>(field("gifs"));
        p.elapsed_ms = read_count<std::int64_t>(field("elapsed_ms"));
        p.files = split_files(field("files"));
        p.link = text_of(field("link"));
        if (const auto [it, added] = seen.emplace(p.item_id, read.products.size()); !added) {
            ++read.duplicates;
            ProductRecord& first = read.products[it->second];
            if (p.state == ProductState::Done && first.state != ProductState::Done) {
                first = std::move(p);
            }
            continue;
        }
        read.products.push_back(std::move(p));
    }
    return read;
}

std::string summary_text(const std::vector<ProductRecord>& products)
{
    std::vector<CsvRow> rows;
    rows.push_back(
        {"商品ID", "标题", "店铺", "价格", "优惠券", "券后价", "评论数", "图片数", "GIF数", "状态", "原因"});
    for (const ProductRecord& p : products) {
        rows.push_back({gbk_to_utf8(p.item_id), cell(p.title), cell(p.shop), cell(p.price), cell(p.coupon),
                        cell(p.after_coupon), std::to_string(p.reviews), std::to_string(p.photos),
                        std::to_string(p.gifs), state_word(p.state), cell(p.reason)});
    }
    return write_csv(rows, true);
}

SavedState read_saved_state(const fs::path& folder)
{
    SavedState state;
    const fs::path state_file = batch_state_file(folder);
    std::error_code ec;
    if (!fs::exists(state_file, ec)) {
        return state;
    }
    state.found = true;
    std::optional<std::string> text = read_native_file(state_file);
    std::optional<StateFileRead> parsed;
    if (text) {
        parsed = read_state_file(*text);
    }
    if (!parsed) {
        state.error = utf8_to_gbk("输出文件夹里的批量状态文件无法读取");
        return state;
    }
    state.text = std::move(*text);
    state.damaged = parsed->damaged();
    if (state.damaged) {
        const std::optional<std::string> backup_text = read_native_file(batch_backup_file(folder));
        std::optional<StateFileRead> backup;
        if (backup_text) {
            backup = read_state_file(*backup_text);
        }
        if (backup && !backup->damaged() && backup->products.size() > parsed->products.size()) {
            state.from_backup = true;
            parsed = std::move(backup);
        }
    }
    state.products = std::move(parsed->products);
    return state;
}

Batch::Batch(fs::path folder) : folder_(std::move(folder)) {}

bool Batch::open(const std::vector<BatchEntry>& list)
{
    error_.clear();
    notice_.clear();
    saved_text_.clear();
    products_.clear();
    running_.reset();
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (!fs::is_directory(folder_, ec)) {
        error_ = utf8_to_gbk("无法建立输出文件夹【" + utf8_of(folder_) + "】");
        return false;
    }
    SavedState state = read_saved_state(folder_);
    if (!state.error.empty()) {
        error_ = std::move(state.error);
        return false;
    }
    if (state.damaged) {
        // Nothing of the damaged file is lost: it is kept beside the state.
        static_cast<void>(write_native_file(batch_damaged_file(folder_), state.text));
        notice_ = state.from_backup
                      ? utf8_to_gbk("批量状态文件已损坏，已从备份恢复 " +
                                    std::to_string(state.products.size()) + " 个商品")
                      : utf8_to_gbk("批量状态文件已损坏，恢复了 " + std::to_string(state.products.size()) +
                                    " 个商品，损坏的文件另存为 批量状态.损坏.csv");
    } else {
        saved_text_ = std::move(state.text);
    }
    std::vector<ProductRecord> saved = std::move(state.products);
    for (ProductRecord& p : saved) {
        if (p.state == ProductState::Running) {
            p.state = ProductState::Waiting;
            p.attempts = std::max(0, p.attempts - 1);
        }
    }

    if (list.empty()) {
        products_ = std::move(saved);
    } else {
        std::map<GbkText, const BatchEntry*> listed;
        for (const BatchEntry& entry : list) {
            listed.emplace(entry.item_id, &entry);
        }
        std::set<GbkText> kept;
        for (ProductRecord& p : saved) {
            const bool finished = p.state == ProductState::Done || p.state == ProductState::Failed;
            const auto it = listed.find(p.item_id);
            if (!finished && it != listed.end()) {
                p.address = it->second->address;
                p.link = it->second->link;
            }
            kept.insert(p.item_id);
            products_.push_back(std::move(p));
        }
        for (const BatchEntry& entry : list) {
            if (kept.insert(entry.item_id).second) {
                ProductRecord p;
                p.address = entry.address;
                p.item_id = entry.item_id;
                p.link = entry.link;
                products_.push_back(std::move(p));
            }
        }
    }
    return save();
}

std::optional<std::size_t> Batch::next() const
{
    if (running_) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < products_.size(); ++i) {
        if (products_[i].state == ProductState::Waiting) {
            return i;
        }
    }
    return std::nullopt;
}

bool Batch::start(std::size_t index, std::int64_t now_ms)
{
    if (running_ || index >= products_.size() || products_[index].state != ProductState::Waiting) {
        return false;
    }
    ProductRecord& p = products_[index];
    p.state = ProductState::Running;
    ++p.attempts;
    running_ = index;
    running_since_ = now_ms;
    if (!save()) {
        // Nothing runs that the folder does not know about.
        p.state = ProductState::Waiting;
        --p.attempts;
        running_.reset();
        return false;
    }
    return true;
}

bool Batch::finish(std::size_t index, const ProductReport& report, std::int64_t now_ms)
{
    if (running_ != index) {
        return false;
    }
    ProductRecord& p = products_[index];
    running_.reset();
    p.elapsed_ms += std::max<std::int64_t>(0, now_ms - running_since_);
    for (auto [field, value] : {std::pair{&p.title, &report.title}, std::pair{&p.shop, &report.shop},
                                std::pair{&p.price, &report.price}, std::pair{&p.coupon, &report.coupon},
                                std::pair{&p.after_coupon, &report.after_coupon}}) {
        if (!value->empty()) {
            *field = *value;
        }
    }
    p.reviews = report.reviews;
    p.photos = report.photos;
    p.gifs = report.gifs;
    p.files = report.files;
    p.reason = report.reason;
    if (report.ok) {
        p.state = ProductState::Done;
    } else {
        p.state = p.attempts >= kMaxAttempts ? ProductState::Failed : ProductState::Waiting;
    }
    return save();
}

bool Batch::abandon(std::size_t index)
{
    if (running_ != index) {
        return false;
    }
    running_.reset();
    ProductRecord& p = products_[index];
    p.state = ProductState::Waiting;
    p.attempts = std::max(0, p.attempts - 1);
    return save();
}

bool Batch::retry_failed()
{
    for (ProductRecord& p : products_) {
        if (p.state == ProductState::Failed) {
            p.state = ProductState::Waiting;
            p.attempts = 0;
        }
    }
    return save();
}

BatchProgress Batch::progress(std::int64_t now_ms, std::chrono::milliseconds pause) const
{
    BatchProgress progress;
    progress.total = static_cast<int>(products_.size());
    std::int64_t finished_time = 0;
    int waiting = 0;
    for (const ProductRecord& p : products_) {
        switch (p.state) {
        case ProductState::Done:
            ++progress.done;
            finished_time += p.elapsed_ms;
            break;
        case ProductState::Failed:
            ++progress.failed;
            finished_time += p.elapsed_ms;
            break;
        case ProductState::Waiting:
            ++waiting;
            ++progress.left;
            break;
        case ProductState::Running:
            ++progress.left;
            break;
        }
    }
    const int finished = progress.done + progress.failed;
    if (finished == 0) {
        return progress;
    }
    const std::int64_t mean = finished_time / finished;
    std::int64_t left = waiting * (mean + pause.count());
    if (running_) {
        left += std::max<std::int64_t>(0, mean - (now_ms - running_since_));
    }
    progress.time_left = std::chrono::milliseconds(left);
    return progress;
}

bool Batch::write_summary()
{
    if (const WriteResult written = write_native_file(batch_summary_file(folder_), summary_text(products_));
        !written) {
        error_ = unwritable("汇总文件", folder_, written);
        return false;
    }
    return true;
}

bool Batch::save()
{
    std::string text = state_file_text(products_);
    if (!saved_text_.empty() && saved_text_ != text) {
        // The backup is a second chance only: the state itself is what must be written.
        static_cast<void>(write_native_file(batch_backup_file(folder_), saved_text_));
    }
    if (const WriteResult written = write_native_file(batch_state_file(folder_), text); !written) {
        error_ = unwritable("批量状态", folder_, written);
        return false;
    }
    saved_text_ = std::move(text);
    return true;
}

// ---------------------------------------------------------------------------------
// The pace

std::chrono::milliseconds next_pause(const PaceSettings& pace, std::mt19937& random)
{
    // A fraction in [0, 1) made from the engine's own output, so that a seed gives the
    // same pauses whatever the library's distributions do.
    const double fraction = static_cast<double>(random() - std::mt19937::min()) /
                            (static_cast<double>(std::mt19937::max() - std::mt19937::min()) + 1.0);
    const double spread = std::clamp(pace.spread, 0.0, 1.0);
    const double factor = 1.0 + spread * (2.0 * fraction - 1.0);
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(static_cast<double>(pace.base.count()) * factor));
}

} // namespace qv::batch
