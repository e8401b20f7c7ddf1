#pragma once
// The batch's CSV files in the output folder: 批量状态.csv, the readable copy of the
// batch's state (and the whole state of folders written before the state moved into
// its database, taken up from it once), and 批量汇总.csv, a row per finished product.
//
// 批量状态.csv is a CSV file (UTF-8 with a byte-order mark) whose first row names the
// columns and each further row is one product, in the batch's order:
//   item_id       the item id; rows are matched by it
//   address       the product address collected
//   title, shop, price, coupon, after_coupon
//                 what the collection found (coupon value and price after the coupon)
//   state         等待, 进行中, 完成 or 失败
//   reason        why the last attempt failed; for a product done, what it lacks (a
//                 picture or photo that could not be read or written); else empty
//   attempts      attempts made so far
//   reviews, photos, gifs
//                 how many of each the product gave
//   elapsed_ms    the time its attempts took together, waits for the user left out
//   files         the files made for it, relative to the output folder with "/"
//                 between names, one per line inside the field
//   link          the promoter's link given beside the address (its QR code and
//                 文案.txt); empty for none
// Columns are found by their names, so a file with columns added or missing still
// reads; a first row without "item_id" is not a state file.

#include "common/text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::batch {

enum class ProductState { Waiting, Running, Done, Failed };

// 等待, 进行中, 完成, 失败 (GBK).
GbkText product_state_text(ProductState state);
// The same in UTF-8, as the files hold it.
const char* product_state_word(ProductState state);
std::optional<ProductState> product_state_from_word(std::string_view utf8);

struct ProductRecord
{
    GbkText address;
    GbkText item_id;
    GbkText title;
    GbkText shop;
    GbkText price;
    GbkText coupon;
    GbkText after_coupon;
    ProductState state = ProductState::Waiting;
    GbkText reason;
    int attempts = 0;
    int reviews = 0;
    int photos = 0;
    int gifs = 0;
    std::int64_t elapsed_ms = 0;
    std::vector<std::filesystem::path> files; // relative to the output folder
    GbkText link;                             // the promotion link, empty for none
    bool operator==(const ProductRecord&) const = default;
};

// The batch's own files in the output folder.
std::filesystem::path batch_state_file(const std::filesystem::path& folder);   // 批量状态.csv
std::filesystem::path batch_summary_file(const std::filesystem::path& folder); // 批量汇总.csv
// The copy of the state as it was before the last write of a folder's CSV state
// (批量状态.备份.csv), and a damaged state file as it was found (批量状态.损坏.csv; a
// later damage goes to 批量状态.损坏2.csv, 3, … and never over an earlier one).
std::filesystem::path batch_backup_file(const std::filesystem::path& folder);
std::filesystem::path batch_damaged_file(const std::filesystem::path& folder, int number = 1);

// The files list of a record as one text ("/" between names, one per line) and back.
std::string joined_files(const std::vector<std::filesystem::path>& files);
std::vector<std::filesystem::path> split_files(std::string_view joined);

// The state file's text for these products, and the products read back from one;
// nullopt when the text is not a state file.
std::string state_file_text(const std::vector<ProductRecord>& products);
std::optional<std::vector<ProductRecord>> parse_state_file(std::string_view text);

// A state file as read, with what was wrong with it. Rows whose item id is not 1 to
// 20 digits are dropped; a row cut short (the file ends inside it) is dropped; a
// product listed twice keeps its first place, and its 完成 row when one says so. A text
// that is the start of the program's own header row (the file was cut inside it, or is
// empty) is a state cut before its first product.
struct StateFileRead
{
    std::vector<ProductRecord> products;
    int dropped = 0;    // rows dropped: a bad item id or cut short
    int duplicates = 0; // rows of a product listed already
    bool cut = false;   // the file ends inside a row, a quoted field or its header
    bool damaged() const { return dropped > 0 || duplicates > 0 || cut; }
};
std::optional<StateFileRead> read_state_file(std::string_view text);

// The products of a folder's CSV state (批量状态.csv with 批量状态.备份.csv beside it) as
// a batch there takes them up. The program only ever changes a product's row or adds
// products at the end, so a state that lacks products its backup holds was cut (even
// right after a line end) and is damaged. A damaged state is mended from a sound backup
// that shares products with it, or from any sound backup when the state holds none:
// every product of the two is kept, in the backup's order with the state's newer rows,
// then those only the state has. Only reads.
struct CsvState
{
    std::vector<ProductRecord> products;
    bool found = false;   // the folder has a state file
    bool damaged = false; // the state file is damaged
    int from_backup = 0;  // products that only the backup held
    std::string text;     // the state file's text as read
    GbkText error;        // why a state file that is there cannot be taken up; empty when it can
};
CsvState read_csv_state(const std::filesystem::path& folder);

// What the user is told of a damaged state that was taken up (GBK): how many products
// were recovered and from where, and the file the damaged one was kept as (empty while
// it has not been kept yet).
GbkText damage_notice(const CsvState& state, const std::filesystem::path& kept_as);

// 批量汇总.csv: its header row (商品ID, 标题, 店铺, 价格, 优惠券, 券后价, 评论数, 图片数,
// GIF数, 状态, 原因) after a byte-order mark, and one product's row. The summary's text for
// products is the header and their rows.
std::string summary_header();
std::string summary_row(const ProductRecord& product);
std::string summary_text(const std::vector<ProductRecord>& products);

} // namespace qv::batch
