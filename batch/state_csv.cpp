/*
 * Writes and reads the batch state file, a UTF-8 CSV with a byte-order mark, one header row and
 * one row per product, and builds the summary CSV from the same records. Texts are kept as GBK in
 * memory and converted at each cell. read_state_file finds columns by header name, drops bad or
 * cut-off rows and folds duplicate ids. read_csv_state reads the state file from a folder and
 * merges it with the backup file when the state is damaged, or when a related backup has products
 * the state lacks.
 */
#include "batch/state_csv.h"

#include "batch/address_list.h"
#include "batch/list_text.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/gbk.h"

#include <charconv>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

namespace qv::batch {

namespace fs = std::filesystem;

namespace {

// Columns are found by these header names when reading, so their order here only fixes how files
// are written.
const char* const kStateColumns[] = {"item_id",      "address",    "title",  "shop",     "price",   "coupon",
                                     "after_coupon", "state",      "reason", "attempts", "reviews", "photos",
                                     "gifs",         "elapsed_ms", "files",  "link"};

// Only a whole non-negative number counts: "12" gives 12, while "12x", "-3" and "" give 0.
template <class Int> Int read_count(std::string_view text)
{
    Int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : 0;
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

std::string header_row()
{
    return std::string(kUtf8Bom) + csv_row(CsvRow(std::begin(kStateColumns), std::end(kStateColumns)));
}

// A file cut before its first product: empty, or the program's header row cut short.
bool is_cut_header(std::string_view text)
{
    const std::string header = header_row();
    if (text.size() >= header.size()) {
        return false;
    }
    // A text shorter than the header that matches its start, with or without the byte-order mark,
    // counts as cut, and so does an empty text; a text at least as long goes on to the full parse.
    return std::string_view(header).substr(0, text.size()) == text ||
           std::string_view(header).substr(kUtf8Bom.size()).starts_with(text);
}

std::optional<StateFileRead> read_file(const fs::path& file)
{
    const std::optional<std::string> text = read_native_file(file);
    // An unreadable file and a file that is not a state file both give no value.
    return text ? read_state_file(*text) : std::nullopt;
}

} // namespace

const char* product_state_word(ProductState state)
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
    // Reached only for a value outside the four enumerators, which is written as waiting.
    return "等待";
}

std::optional<ProductState> product_state_from_word(std::string_view word)
{
    for (const ProductState state :
         {ProductState::Waiting, ProductState::Running, ProductState::Done, ProductState::Failed}) {
        // An unknown word gives no value, and read_state_file turns that into Waiting.
        if (word == product_state_word(state)) {
            return state;
        }
    }
    return std::nullopt;
}

GbkText product_state_text(ProductState state)
{
    return utf8_to_gbk(product_state_word(state));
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

fs::path batch_damaged_file(const fs::path& folder, int number)
{
    // Numbers up to 1 give the unnumbered name; 3 gives 批量状态.损坏3.csv.
    if (number <= 1) {
        return folder / fs::path(u8"批量状态.损坏.csv");
    }
    const std::string name = "批量状态.损坏" + std::to_string(number) + ".csv";
    return folder / fs::path(std::u8string(name.begin(), name.end()));
}

// Paths are joined by line breaks in generic form. split_files undoes this and skips empty names,
// so {a, "", b} comes back as {a, b}.
std::string joined_files(const std::vector<fs::path>& files)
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

std::string state_file_text(const std::vector<ProductRecord>& products)
{
    std::string text = header_row();
    for (const ProductRecord& p : products) {
        // The item id is the only text written without cell(); on reading it is taken as it is and
        // must pass is_item_id.
        text += csv_row({gbk_to_utf8(p.item_id), cell(p.address), cell(p.title), cell(p.shop), cell(p.price),
                         cell(p.coupon), cell(p.after_coupon), product_state_word(p.state), cell(p.reason),
                         std::to_string(p.attempts), std::to_string(p.reviews), std::to_string(p.photos),
                         std::to_string(p.gifs), std::to_string(p.elapsed_ms), joined_files(p.files),
                         cell(p.link)});
    }
    return text;
}

std::optional<std::vector<ProductRecord>> parse_state_file(std::string_view text)
{
    std::optional<StateFileRead> read = read_state_file(text);
    if (!read) {
        return std::nullopt;
    }
    // Drops the cut, dropped and duplicate counts that read_state_file also gives.
    return std::move(read->products);
}

std::optional<StateFileRead> read_state_file(std::string_view text)
{
    // A file cut before its first product reads as an empty list marked cut, not as an unreadable
    // file.
    if (is_cut_header(text)) {
        StateFileRead read;
        read.cut = true;
        return read;
    }
    const CsvTable table = read_csv(text);
    if (table.rows.empty()) {
        return std::nullopt;
    }
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < table.rows.front().size(); ++i) {
        // When a header name is repeated, emplace keeps its first column.
        column.emplace(table.rows.front()[i], i);
    }
    // Without an item_id column the text is not taken for a state file.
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
        // In a cut file the last row is dropped even when it has every field, since its last cell
        // may be cut short.
        if (read.cut && r + 1 == table.rows.size()) {
            ++read.dropped;
            continue;
        }
        // A missing column or a short row gives an empty field, which reads as empty text, 0 or
        // Waiting.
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
        p.state = product_state_from_word(field("state")).value_or(ProductState::Waiting);
        p.reason = text_of(field("reason"));
        p.attempts = read_count<int>(field("attempts"));
        p.reviews = read_count<int>(field("reviews"));
        p.photos = read_count<int>(field("photos"));
        p.gifs = read_count<int>(field("gifs"));
        p.elapsed_ms = read_count<std::int64_t>(field("elapsed_ms"));
        p.files = split_files(field("files"));
        p.link = text_of(field("link"));
        // The first row of an id keeps its place, and a later copy replaces it only when the copy
        // is done and the first is not. Rows "A failed" then "A done" give one done A and
        // duplicates 1; "A done" then "A failed" keep the done one.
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

CsvState read_csv_state(const fs::path& folder)
{
    CsvState state;
    const fs::path state_file = batch_state_file(folder);
    std::error_code ec;
    // An error while checking counts as no state file: found stays false and there are no
    // products.
    if (!fs::exists(state_file, ec)) {
        return state;
    }
    state.found = true;
    std::optional<std::string> text = read_native_file(state_file);
    std::optional<StateFileRead> parsed;
    if (text) {
        parsed = read_state_file(*text);
    }
    // An unreadable or unrecognised file sets the error and returns with no products.
    if (!parsed) {
        state.error = utf8_to_gbk("输出文件夹里的批量状态文件无法读取");
        return state;
    }
    state.text = std::move(*text);
    state.damaged = parsed->damaged();

    // A backup that is missing, unreadable or damaged itself is ignored.
    std::optional<StateFileRead> backup = read_file(batch_backup_file(folder));
    if (backup && !backup->damaged()) {
        std::set<GbkText> ids;
        for (const ProductRecord& p : parsed->products) {
            ids.insert(p.item_id);
        }
        bool shared = false;
        bool lacking = false;
        for (const ProductRecord& p : backup->products) {
            (ids.contains(p.item_id) ? shared : lacking) = true;
        }
        // A backup of another batch (no product in common) says nothing about this state.
        const bool related = shared || parsed->products.empty();
        // A related backup holding an id the state lacks marks the state damaged even when it
        // parsed whole: state {A, B} with backup {A, B, C} is damaged.
        state.damaged = state.damaged || (related && lacking);
        // Merges in backup order, taking each product from the state when the state has it and
        // from the backup otherwise, then appends the state-only products. Backup {A, B, C} with
        // state {B, D} gives A and C from the backup and B and D from the state, in the order A,
        // B, C, D, with from_backup 2.
        if (state.damaged && related) {
            std::set<GbkText> in_backup;
            for (const ProductRecord& p : backup->products) {
                in_backup.insert(p.item_id);
            }
            std::map<GbkText, ProductRecord*> newer;
            std::vector<ProductRecord*> state_only;
            for (ProductRecord& p : parsed->products) {
                newer.emplace(p.item_id, &p);
                if (!in_backup.contains(p.item_id)) {
                    state_only.push_back(&p);
                }
            }
            std::vector<ProductRecord> merged;
            merged.reserve(backup->products.size() + state_only.size());
            for (ProductRecord& p : backup->products) {
                if (const auto it = newer.find(p.item_id); it != newer.end()) {
                    merged.push_back(std::move(*it->second));
                } else {
                    ++state.from_backup;
                    merged.push_back(std::move(p));
                }
            }
            for (ProductRecord* p : state_only) {
                merged.push_back(std::move(*p));
            }
            state.products = std::move(merged);
            return state;
        }
    }
    // Otherwise the state file's products are used as read.
    state.products = std::move(parsed->products);
    return state;
}

GbkText damage_notice(const CsvState& state, const fs::path& kept_as)
{
    std::string text = "批量状态文件已损坏，";
    // An empty kept_as means the damaged file has not been saved yet, and the wording says it will
    // be; otherwise the saved copy's file name is shown.
    text += kept_as.empty() ? "能恢复 " : "恢复了 ";
    text += std::to_string(state.products.size()) + " 个商品";
    if (state.from_backup > 0) {
        text += "（其中 " + std::to_string(state.from_backup) + " 个从备份 批量状态.备份.csv 恢复）";
    }
    text += kept_as.empty() ? "，开始时损坏的文件将另存一份"
                            : "，损坏的文件另存为 " + utf8_of(kept_as.filename());
    return utf8_to_gbk(text);
}

std::string summary_header()
{
    // Eleven columns, in the order summary_row writes its cells.
    return std::string(kUtf8Bom) + csv_row({"商品ID", "标题", "店铺", "价格", "优惠券", "券后价", "评论数",
                                            "图片数", "GIF数", "状态", "原因"});
}

std::string summary_row(const ProductRecord& p)
{
    return csv_row({gbk_to_utf8(p.item_id), cell(p.title), cell(p.shop), cell(p.price), cell(p.coupon),
                    cell(p.after_coupon), std::to_string(p.reviews), std::to_string(p.photos),
                    std::to_string(p.gifs), product_state_word(p.state), cell(p.reason)});
}

std::string summary_text(const std::vector<ProductRecord>& products)
{
    std::string text = summary_header();
    for (const ProductRecord& p : products) {
        text += summary_row(p);
    }
    return text;
}

} // namespace qv::batch
