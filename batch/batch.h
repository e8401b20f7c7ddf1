#pragma once
// The Qt-free half of the batch collection: the state of a batch in its output folder,
// the pace between products and the time left. The window half drives each product
// through the program's own collection and reports back here. The list reader
// (address_list.h), the CSV files (state_csv.h) and the database the state lives in
// (state_store.h) sit beside it.
//
// Texts the program keeps (addresses, titles, reasons) are GBK; folder and file names
// are native paths; the CSV files are UTF-8.

#include "batch/address_list.h"
#include "batch/folder_lock.h"
#include "batch/state_csv.h"
#include "common/text.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace qv::batch {

class StateWriter;

// ---------------------------------------------------------------------------------
// Folders

// The longest title part of a product's folder name, in characters.
inline constexpr std::size_t kFolderTitleChars = 40;

// "<item id>-<title>" for a product's folder, a name every file system takes: the
// characters / \ : * ? " < > | become "_", control characters and runs of spaces one
// space, dots and spaces are dropped from both ends, and the title is cut to
// kFolderTitleChars characters. An empty title (or one with nothing left) gives the
// item id alone.
std::filesystem::path product_folder_name(std::string_view item_id, std::string_view gbk_title);

// ---------------------------------------------------------------------------------
// The state of the batch

// A failed attempt is tried once more; the product fails after this many.
inline constexpr int kMaxAttempts = 2;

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

// The products an output folder holds, as a batch there would take them up: from its
// state database, else from its CSV state (see read_csv_state), damage and all. Only
// reads, and never the window thread's work: a folder of 100,000 products takes a
// moment.
struct SavedState
{
    std::vector<ProductRecord> products;
    bool found = false;   // the folder holds a batch
    bool damaged = false; // its state needs mending when the batch is opened
    GbkText notice;       // what is wrong and what would be recovered (GBK); empty when sound
    GbkText error;        // why the state that is there cannot be taken up; empty when it can
};
SavedState read_saved_state(const std::filesystem::path& folder);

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

// A batch of products in an output folder. Its state lives in the folder's database
// (state_store.h): every change of a product is one short transaction, written in the
// order made by a worker of the batch's own, so a change costs the same whatever the
// list's length and the thread that makes it never waits for the disk. A batch that
// stops in any way is continued by opening the same folder again.
class Batch final
{
public:
    explicit Batch(std::filesystem::path folder);
    // Waits for the changes still being written.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Makes the folder if needed and takes up its state: the database, or on the first
    // open of a folder whose state is a CSV file, that file (damage mended as
    // read_csv_state says, the damaged file kept under a name of its own first). A
    // product left running (the program stopped in its middle) is waiting again, the
    // broken attempt not counted. The folder's products are all kept, in their order (a
    // waiting one the list names takes the list's address and link), and the list's
    // other products are added after them in the list's order; an empty list continues
    // the folder's batch as it was. Reads and writes files: run it off the window
    // thread. False, with error(), when the folder cannot be made, its state cannot be
    // read or is not one, a damaged state cannot be kept aside, or nothing can be
    // written.
    bool open(const std::vector<BatchEntry>& list);

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<ProductRecord>& products() const { return products_; }
    // Why the last open or write failed (GBK).
    GbkText error() const;
    // What the open found wrong with the state and what it recovered (GBK); empty when
    // the state was sound.
    const GbkText& notice() const { return notice_; }

    // The product to work on next: the first one waiting, none when all are finished
    // or one is running (one product at a time).
    std::optional<std::size_t> next() const;

    // The product at `index` (waiting, with none running) is running from `now_ms` (the
    // clock's tick count); its attempt is counted. False when it cannot start, or when
    // an earlier change could not be written (error() says why).
    bool start(std::size_t index, std::int64_t now_ms);

    // The running product's attempt ended at `now_ms`: 完成 when it went well, else
    // waiting for its second attempt, else 失败 with the report's reason; a product
    // finished gains its row in 批量汇总.csv. False when no product is running at
    // `index`, or an earlier change could not be written (the product is finished all
    // the same; the batch should stop and say why).
    bool finish(std::size_t index, const ProductReport& report, std::int64_t now_ms);

    // The batch was stopped in the middle of the running product: it waits again and
    // the broken attempt does not count.
    bool abandon(std::size_t index);

    // Every failed product waits again with its attempts reset.
    bool retry_failed();

    // Writes 批量状态.csv, the readable copy of the state (when the batch pauses, stops
    // or ends), after the changes made so far.
    void write_copy();

    // Waits until every change made so far is on disk. False, with error(), when one of
    // them could not be written.
    bool flush() const;

    // Called on the batch's worker, once, when a change cannot be written, with why (GBK).
    void on_write_failure(std::function<void(const GbkText&)> failed);

    BatchProgress progress(std::int64_t now_ms, std::chrono::milliseconds pause) const;

    // Gives the output folder up to other batches (the batch has ended); open() takes it.
    void release_folder() { lock_.reset(); }

private:
    bool writable() const;

    std::filesystem::path folder_;
    std::vector<ProductRecord> products_;
    std::optional<std::size_t> running_;
    std::int64_t running_since_ = 0;
    GbkText error_; // of the open
    GbkText notice_;
    // The hold on the folder, from open() on: another batch (another copy, another user)
    // would mix its state with this one's.
    std::optional<FolderLock> lock_;
    std::unique_ptr<StateWriter> writer_; // last: it is gone before the rest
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
