#pragma once
// The Qt-free half of the batch collection: the list of products, the state kept in
// the output folder, the pace between products and the summary. The window half
// drives each product through the program's own collection and reports back here.
//
// Texts the program keeps (addresses, titles, reasons) are GBK; folder and file names
// are native paths; the CSV files are UTF-8.
//
// The state file, 批量状态.csv in the output folder, is a CSV file (UTF-8 with a
// byte-order mark) whose first row names the columns and each further row is one
// product, in the batch's order:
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

#include "batch/address_list.h"
#include "common/text.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

namespace qv::batch {

// ---------------------------------------------------------------------------------
// Folders and files

// The longest title part of a product's folder name, in characters.
inline constexpr std::size_t kFolderTitleChars = 40;

// "<item id>-<title>" for a product's folder, a name every file system takes: the
// characters / \ : * ? " < > | become "_", control characters and runs of spaces one
// space, dots and spaces are dropped from both ends, and the title is cut to
// kFolderTitleChars characters. An empty title (or one with nothing left) gives the
// item id alone.
std::filesystem::path product_folder_name(std::string_view item_id, std::string_view gbk_title);

// The batch's own files in the output folder.
std::filesystem::path batch_state_file(const std::filesystem::path& folder);   // 批量状态.csv
std::filesystem::path batch_summary_file(const std::filesystem::path& folder); // 批量汇总.csv
// The state as it was before the last write (批量状态.备份.csv), and a damaged state
// file as it was found (批量状态.损坏.csv), kept before it is rewritten.
std::filesystem::path batch_backup_file(const std::filesystem::path& folder);
std::filesystem::path batch_damaged_file(const std::filesystem::path& folder);

// ---------------------------------------------------------------------------------
// The state of the batch

enum class ProductState { Waiting, Running, Done, Failed };

// 等待, 进行中, 完成, 失败 (GBK).
GbkText product_state_text(ProductState state);

// A failed attempt is tried once more; the product fails after this many.
inline constexpr int kMaxAttempts = 2;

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

// What one attempt at a product gave. Fields the collection found are kept even when
// the attempt failed later, so the summary shows what was known.
struct ProductReport
{
    bool ok = false;
    GbkText reason; // why it failed; when ok, what the product lacks (empty: nothing)
    GbkText title;
    GbkText shop;
    GbkText price;
    GbkText coupon;
    GbkText after_coupon;
    int reviews = 0;
    int photos = 0;
    int gifs = 0;
    std::vector<std::filesystem::path> files; // relative to the output folder
};

// The state file's text for these products, and the products read back from one;
// nullopt when the text is not a state file.
std::string state_file_text(const std::vector<ProductRecord>& products);
std::optional<std::vector<ProductRecord>> parse_state_file(std::string_view text);

// A state file as read, with what was wrong with it. Rows whose item id is not 1 to
// 20 digits are dropped; a row cut short (the file ends inside it) is dropped; a
// product listed twice keeps its first place, and its 完成 row when one says so.
struct StateFileRead
{
    std::vector<ProductRecord> products;
    int dropped = 0;    // rows dropped: a bad item id or cut short
    int duplicates = 0; // rows of a product listed already
    bool cut = false;   // the file ends inside a row or a quoted field
    bool damaged() const { return dropped > 0 || duplicates > 0 || cut; }
};
std::optional<StateFileRead> read_state_file(std::string_view text);

// The products an output folder's state file holds, as a batch there would take them
// up: a damaged file as far as it reads, or the backup instead when that is sound and
// holds more products. Only reads.
struct SavedState
{
    std::vector<ProductRecord> products;
    bool found = false;       // the folder has a state file
    bool damaged = false;     // the state file is damaged (see StateFileRead)
    bool from_backup = false; // the products are the backup's
    std::string text;         // the state file's text as read
    GbkText error;            // why a state file that is there cannot be taken up; empty when it can
};
SavedState read_saved_state(const std::filesystem::path& folder);

// The summary's text: a header row (商品ID, 标题, 店铺, 价格, 优惠券, 券后价, 评论数,
// 图片数, GIF数, 状态, 原因) and a row per product, UTF-8 with a byte-order mark.
std::string summary_text(const std::vector<ProductRecord>& products);

struct BatchProgress
{
    int total = 0;
    int done = 0;
    int failed = 0;
    int left = 0; // waiting or running
    // The time left: the mean time of the products finished so far for every product
    // left (less what the running one has had), plus a base pause before each waiting
    // one. None until a product has finished.
    std::optional<std::chrono::milliseconds> time_left;
};

// A batch of products in an output folder. Every change of a product's state is
// written to the state file at once (a temporary file renamed over it), so a batch
// that stops in any way is continued by opening the same folder again.
class Batch final
{
public:
    explicit Batch(std::filesystem::path folder);

    // Makes the folder if needed and reads its state file. A product left running (the
    // program stopped in its middle) is waiting again, the broken attempt not counted.
    // The folder's products are all kept, in their order (a waiting one the list names
    // takes the list's address and link), and the list's other products are added after
    // them in the list's order; an empty list continues the folder's batch as it was.
    // A damaged state file (see StateFileRead) is kept as batch_damaged_file, the
    // backup is taken instead when it holds more products, and notice() says so. The
    // state is written back before this returns. False, with error(), when the folder
    // cannot be made, its state file cannot be read or is not one, or the state cannot
    // be written.
    bool open(const std::vector<BatchEntry>& list);

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<ProductRecord>& products() const { return products_; }
    // Why the last open or write failed (GBK).
    const GbkText& error() const { return error_; }
    // What the last open found wrong with the state file and what it recovered (GBK);
    // empty when the file was sound.
    const GbkText& notice() const { return notice_; }

    // The product to work on next: the first one waiting, none when all are finished
    // or one is running (one product at a time).
    std::optional<std::size_t> next() const;

    // The product at `index` (waiting, with none running) is running from `now_ms` (the
    // clock's tick count); its attempt is counted. False when it cannot start, or when
    // the state cannot be written (the product then stays waiting).
    bool start(std::size_t index, std::int64_t now_ms);

    // The running product's attempt ended at `now_ms`: 完成 when it went well, else
    // waiting for its second attempt, else 失败 with the report's reason. False when no
    // product is running at `index` or the state cannot be written (the product is
    // finished all the same; the batch should stop and say why).
    bool finish(std::size_t index, const ProductReport& report, std::int64_t now_ms);

    // The batch was stopped in the middle of the running product: it waits again and
    // the broken attempt does not count.
    bool abandon(std::size_t index);

    // Every failed product waits again with its attempts reset.
    bool retry_failed();

    BatchProgress progress(std::int64_t now_ms, std::chrono::milliseconds pause) const;

    // 批量汇总.csv in the folder.
    bool write_summary();

private:
    bool save();

    std::filesystem::path folder_;
    std::vector<ProductRecord> products_;
    std::optional<std::size_t> running_;
    std::int64_t running_since_ = 0;
    GbkText error_;
    GbkText notice_;
    std::string saved_text_; // what the state file holds, the backup's next text
};

// ---------------------------------------------------------------------------------
// The pace

struct PaceSettings
{
    std::chrono::milliseconds base{3000};
    double spread = 0.3; // the pause is base x (1 +- spread), evenly spread
};

// The pause before the next product. The engine is the caller's, so that tests can fix
// the sequence.
std::chrono::milliseconds next_pause(const PaceSettings& pace, std::mt19937& random);

} // namespace qv::batch
