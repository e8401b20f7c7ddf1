/*
 * Keeps the record of a batch: one ProductRecord per product, built in memory and mirrored to the
 * folder's state store by a StateWriter thread that runs writes in the order they were posted.
 * Batch::open must succeed first: it takes the folder lock, opens the store, merges the given list
 * and hands the store to the writer. Then each product goes next, start, and finish or abandon,
 * one at a time, and flush waits until the queued writes are done. Folder names, saved-state
 * reading, progress estimates and the pause between products are computed here too.
 */
#include "batch/batch.h"

#include "batch/list_text.h"
#include "batch/state_store.h"
#include "common/gbk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace qv::batch {

namespace fs = std::filesystem;

namespace {

bool is_blank(char32_t cp)
{
    // Both the ASCII space and the ideographic space U+3000 count as blank.
    return cp == U' ' || cp == U'\u3000';
}

void trim_name(std::u32string& name)
{
    // Blanks and dots are cut from both ends, so ". abc ." becomes "abc".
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

} // namespace

// ---------------------------------------------------------------------------------
// Folders

fs::path product_folder_name(std::string_view item_id, std::string_view gbk_title)
{
    // The GBK title is decoded to code points. Control characters, C1 controls and U+3000 become
    // spaces, the characters reserved in paths become '_', and runs of spaces collapse to one.
    std::u32string title;
    for (const char32_t cp : code_points(gbk_to_utf8(gbk_title))) {
        char32_t kept = cp;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == U'\u3000') {
            kept = U' ';
        } else if (std::u32string_view(U"/\\:*?\"<>|").find(cp) != std::u32string_view::npos) {
            kept = U'_';
        }
        // A leading space or a second space in a row is dropped, so "a\t\tb" gives "a b".
        if (kept == U' ' && (title.empty() || title.back() == U' ')) {
            continue;
        }
        title.push_back(kept);
    }
    trim_name(title);
    // The cut counts code points, not bytes, and it can leave a space or dot at the end, hence the
    // second trim: "abc def" cut to 4 gives "abc " and then "abc".
    if (title.size() > kFolderTitleChars) {
        title.resize(kFolderTitleChars);
        trim_name(title);
    }
    // Ids are checked where they are read; this keeps the name one short component
    // whatever it is given.
    std::string name;
    // At most 20 bytes of the id are taken; any non-digit becomes '_', so "12a" gives "12_".
    for (const char c : item_id.substr(0, 20)) {
        name.push_back(c >= '0' && c <= '9' ? c : '_');
    }
    // With an empty title the name is the id alone, without the dash.
    if (!title.empty()) {
        name.push_back('-');
        for (const char32_t cp : title) {
            append_utf8(name, cp);
        }
    }
    // The bytes are UTF-8; building the path from a u8string makes it read them as UTF-8 whatever
    // the locale.
    return fs::path(std::u8string(name.begin(), name.end()));
}

// ---------------------------------------------------------------------------------
// The worker that writes a batch's changes

// Runs the store's writes one after another, in the order they were made, on a thread of
// its own. After a write fails the later ones are dropped: the database keeps the last
// state that was whole, and the batch stops.
class StateWriter final
{
public:
    using Job = std::function<StoreStatus(StateStore&)>;

    // thread_ is the last member, so run() starts only after the queue, mutex and flags exist.
    explicit StateWriter(StateStore store) : store_(std::move(store)), thread_([this] { run(); }) {}

    // run() returns only once the queue is empty, so queued jobs are run (or dropped after an
    // error) before the join.
    ~StateWriter()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    void post(Job job)
    {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

    // Waits until the queue is empty and no job is running. It returns false once any write has
    // failed, even an earlier one.
    bool flush()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
        return error_.empty();
    }

    GbkText error() const
    {
        const std::lock_guard lock(mutex_);
        return error_;
    }

    void on_failure(std::function<void(const GbkText&)> failed)
    {
        const std::lock_guard lock(mutex_);
        failed_ = std::move(failed);
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return; // stopping, with every change written
            }
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            // After a failure each remaining job is popped and discarded unrun.
            if (!error_.empty()) {
                continue;
            }
            busy_ = true;
            // The mutex is free while a job runs, so post and error() do not wait on the database.
            lock.unlock();
            const StoreStatus status = job(store_);
            lock.lock();
            busy_ = false;
            if (!status) {
                error_ = status.error;
                if (failed_) {
                    // The callback is copied and called without the mutex held, since std::mutex
                    // is not recursive and the callback could call error() or post.
                    const auto failed = failed_;
                    lock.unlock();
                    failed(status.error);
                    lock.lock();
                }
            }
            if (jobs_.empty()) {
                done_.notify_all();
            }
        }
    }

    StateStore store_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    GbkText error_;
    std::function<void(const GbkText&)> failed_;
    std::thread thread_; // last: it starts once the rest is made
};

// ---------------------------------------------------------------------------------
// The state of the batch

SavedState read_saved_state(const fs::path& folder)
{
    // The database is tried first. A failed read reports found with its error, and a database that
    // holds a state gives its products. Otherwise the CSV state is read, and it may carry a damage
    // notice.
    SavedState saved;
    std::error_code ec;
    if (fs::exists(batch_database_file(folder), ec)) {
        StoredState read = read_state_database(folder);
        if (!read) {
            saved.found = true;
            saved.error = read.error;
            return saved;
        }
        if (read.present) {
            saved.found = true;
            saved.products = std::move(read.products);
            return saved;
        }
    }
    CsvState state = read_csv_state(folder);
    saved.found = state.found;
    saved.error = std::move(state.error);
    saved.damaged = state.damaged;
    if (state.damaged) {
        saved.notice = damage_notice(state, {});
    }
    saved.products = std::move(state.products);
    return saved;
}

Batch::Batch(fs::path folder) : folder_(std::move(folder)) {}

Batch::~Batch() = default;

GbkText Batch::error() const
{
    if (writer_) {
        if (GbkText e = writer_->error(); !e.empty()) {
            return e;
        }
    }
    return error_;
}

bool Batch::writable() const
{
    return writer_ && writer_->error().empty();
}

// Everything from an earlier open is dropped first, writer and lock included, so a failed open
// leaves no way to write.
bool Batch::open(const std::vector<BatchEntry>& list)
{
    error_.clear();
    notice_.clear();
    products_.clear();
    running_.reset();
    writer_.reset();
    lock_.reset();
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (!fs::is_directory(folder_, ec)) {
        error_ = utf8_to_gbk("无法建立输出文件夹【" + utf8_of(folder_) + "】");
        return false;
    }
    // A lock file that cannot be made leaves the folder to the state store's own verdict.
    lock_ = FolderLock::take(folder_);
    // Held means another holder has the folder; any other outcome goes on, and the store decides.
    if (lock_->outcome() == FolderLock::Outcome::Held) {
        error_ = utf8_to_gbk(folder_held_message(folder_));
        lock_.reset();
        return false;
    }
    StateStore::OpenResult opened = StateStore::open(folder_);
    if (!opened) {
        error_ = std::move(opened.error);
        lock_.reset();
        return false;
    }
    notice_ = std::move(opened.opened.notice);
    products_ = std::move(opened.opened.products);

    // What changes here is written in one transaction, whatever the folder holds. Indexes,
    // not pointers: products added below may move the others.
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < products_.size(); ++i) {
        ProductRecord& p = products_[i];
        // A product left Running by an interrupted session goes back to Waiting with its attempt
        // refunded, so the interruption does not count toward kMaxAttempts.
        if (p.state == ProductState::Running) {
            p.state = ProductState::Waiting;
            p.attempts = std::max(0, p.attempts - 1);
            changed.push_back(i);
        }
    }
    if (!list.empty()) {
        // emplace keeps the first entry when the list repeats an item id.
        std::map<GbkText, const BatchEntry*> listed;
        for (const BatchEntry& entry : list) {
            listed.emplace(entry.item_id, &entry);
        }
        std::set<GbkText> kept;
        for (std::size_t i = 0; i < products_.size(); ++i) {
            ProductRecord& p = products_[i];
            const bool finished = p.state == ProductState::Done || p.state == ProductState::Failed;
            const auto it = listed.find(p.item_id);
            // Only unfinished products take the list's current address and link; Done and Failed
            // ones keep what they ran with.
            if (!finished && it != listed.end() &&
                (p.address != it->second->address || p.link != it->second->link)) {
                p.address = it->second->address;
                p.link = it->second->link;
                changed.push_back(i);
            }
            kept.insert(p.item_id);
        }
        const std::size_t before = products_.size();
        // New ids are appended in list order; `kept` stops an id already stored, or repeated in
        // the list, from being added twice.
        for (const BatchEntry& entry : list) {
            if (kept.insert(entry.item_id).second) {
                ProductRecord p;
                p.address = entry.address;
                p.item_id = entry.item_id;
                p.link = entry.link;
                products_.push_back(std::move(p));
            }
        }
        for (std::size_t i = before; i < products_.size(); ++i) {
            changed.push_back(i);
        }
    }
    if (!changed.empty()) {
        std::vector<std::pair<std::size_t, const ProductRecord*>> rows;
        rows.reserve(changed.size());
        for (const std::size_t i : changed) {
            rows.emplace_back(i, &products_[i]);
        }
        // This write is made directly, before the writer exists. If it fails, the products are
        // cleared and the lock released, so the batch stays unusable.
        if (const StoreStatus put = opened.store->put(rows); !put) {
            error_ = put.error;
            products_.clear();
            lock_.reset();
            return false;
        }
    }
    // The store is moved into the writer; from here on every write goes through its thread.
    writer_ = std::make_unique<StateWriter>(std::move(*opened.store));
    return true;
}

std::optional<std::size_t> Batch::next() const
{
    // Only one product runs at a time; the first Waiting one in list order comes next.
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
    if (!writable() || running_ || index >= products_.size() ||
        products_[index].state != ProductState::Waiting) {
        return false;
    }
    ProductRecord& p = products_[index];
    p.state = ProductState::Running;
    // The attempt counts from its start, so it includes the run now beginning.
    ++p.attempts;
    running_ = index;
    running_since_ = now_ms;
    // The lambda holds its own copy of the record, and the pointer given to put points at that
    // copy. The queued write sees the record as it is now, whatever products_ becomes later.
    writer_->post([index, p](StateStore& store) { return store.put({{index, &p}}); });
    return true;
}

bool Batch::finish(std::size_t index, const ProductReport& report, std::int64_t now_ms)
{
    // Comparing the optional with the index is false when nothing runs.
    if (running_ != index) {
        return false;
    }
    ProductRecord& p = products_[index];
    running_.reset();
    // A clock that went backwards adds nothing to the elapsed time.
    p.elapsed_ms += std::max<std::int64_t>(0, now_ms - running_since_);
    for (auto [field, value] : {std::pair{&p.title, &report.title}, std::pair{&p.shop, &report.shop},
                                std::pair{&p.price, &report.price}, std::pair{&p.coupon, &report.coupon},
                                std::pair{&p.after_coupon, &report.after_coupon}}) {
        // Text fields are overwritten only by non-empty values, so a failed retry keeps a title
        // found earlier. The counts, files and reason below are always replaced.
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
        // A failure sends the product back to Waiting until its attempts reach kMaxAttempts; the
        // failure on that attempt marks it Failed.
        p.state = p.attempts >= kMaxAttempts ? ProductState::Failed : ProductState::Waiting;
    }
    if (!writer_) {
        return false;
    }
    if (p.state == ProductState::Waiting) {
        writer_->post([index, p](StateStore& store) { return store.put({{index, &p}}); });
    } else {
        writer_->post([index, p](StateStore& store) { return store.put_finished(index, p); });
    }
    // False only if a write has already failed; the write just posted may not have run yet.
    return writable();
}

bool Batch::abandon(std::size_t index)
{
    if (running_ != index) {
        return false;
    }
    running_.reset();
    ProductRecord& p = products_[index];
    p.state = ProductState::Waiting;
    // The abandoned attempt is refunded, as in open.
    p.attempts = std::max(0, p.attempts - 1);
    if (!writer_) {
        return false;
    }
    writer_->post([index, p](StateStore& store) { return store.put({{index, &p}}); });
    return writable();
}

bool Batch::retry_failed()
{
    // Attempts restart from zero. The store is asked for its own reset_failed rather than being
    // sent each record.
    for (ProductRecord& p : products_) {
        if (p.state == ProductState::Failed) {
            p.state = ProductState::Waiting;
            p.attempts = 0;
        }
    }
    if (!writer_) {
        return false;
    }
    writer_->post([](StateStore& store) { return store.reset_failed(); });
    return writable();
}

void Batch::write_copy()
{
    if (writer_) {
        writer_->post([](StateStore& store) { return store.write_copy(); });
    }
}

bool Batch::flush() const
{
    return writer_ && writer_->flush();
}

void Batch::on_write_failure(std::function<void(const GbkText&)> failed)
{
    if (writer_) {
        writer_->on_failure(std::move(failed));
    }
}

// The time left is the mean time of finished products, plus the pause, times the waiting count,
// plus what the mean leaves of the running product. For example, 2 finished in 60 s gives a mean
// of 30 s; 3 waiting with a 10 s pause give 120 s; a product running for 12 s adds 18 s, for 138 s
// in all.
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
            // A running product is counted as left, but not as waiting.
            ++progress.left;
            break;
        }
    }
    const int finished = progress.done + progress.failed;
    // With nothing finished there is no mean, so time_left keeps its default.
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

// ---------------------------------------------------------------------------------
// The pace

std::chrono::milliseconds next_pause(const PaceSettings& pace, std::mt19937& random)
{
    // A fraction in [0, 1) made from the engine's own output, so that a seed gives the
    // same pauses whatever the library's distributions do.
    const double fraction = static_cast<double>(random() - std::mt19937::min()) /
                            (static_cast<double>(std::mt19937::max() - std::mt19937::min()) + 1.0);
    // The factor lies in [1 - spread, 1 + spread). For example, base 10000 ms, spread 0.2 and
    // fraction 0.75 give factor 1.1 and an 11000 ms pause.
    const double spread = std::clamp(pace.spread, 0.0, 1.0);
    const double factor = 1.0 + spread * (2.0 * fraction - 1.0);
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(static_cast<double>(pace.base.count()) * factor));
}

} // namespace qv::batch
