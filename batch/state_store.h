#pragma once
// Where a batch's state lives: 批量状态.sqlite in the output folder, one row per product
// in the batch's order. A change of a product is one short transaction on its row, so it
// costs the same whatever the list's length, and a killed program loses no change that
// was committed (write-ahead log, every commit synced).
//
// 批量汇总.csv grows by one row per finished product: the product's row and a note that
// its summary row is owed are committed together; the row is then appended to the file
// (cut back first to the length the database last recorded, so a row half written by a
// killed program is not kept twice), synced, and the note cleared with the file's new
// length. A store opened after a kill appends the rows still owed.
//
// A folder whose state is still a 批量状态.csv of the program's earlier versions is taken
// up from it the first time, in one transaction (a kill in its middle leaves nothing
// half taken up). Opening and writing run off the window thread.

#include "batch/state_csv.h"
#include "common/sqlite_db.h"
#include "common/text.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace qv::batch {

std::filesystem::path batch_database_file(const std::filesystem::path& folder); // 批量状态.sqlite

// What a step of the store failed at (GBK); ok when empty.
struct [[nodiscard]] StoreStatus
{
    GbkText error;
    explicit operator bool() const { return error.empty(); }
};

// The products a folder's database holds, read without writing anything; `present` is
// false when the database holds no batch yet (made by a run killed before it took up
// the folder's CSV state).
struct [[nodiscard]] StoredState
{
    std::vector<ProductRecord> products;
    bool present = false;
    GbkText error; // why the database cannot be read; empty when it can
    explicit operator bool() const { return error.empty(); }
};
StoredState read_state_database(const std::filesystem::path& folder);

class StateStore final
{
public:
    // What an open found in the folder.
    struct Opened
    {
        std::vector<ProductRecord> products;
        GbkText notice; // what was damaged and what was recovered; empty when sound
    };

    struct [[nodiscard]] OpenResult;

    // Opens the folder's database, made and filled from its CSV state on first use (a
    // damaged one kept first as 批量状态.损坏.csv, or the next free number, which must be
    // written before anything is taken up).
    static OpenResult open(const std::filesystem::path& folder);

    StateStore(StateStore&&) noexcept;
    StateStore& operator=(StateStore&&) noexcept;
    ~StateStore();

    // The products at these places (the batch's order, from 0), in one transaction.
    StoreStatus put(const std::vector<std::pair<std::size_t, const ProductRecord*>>& rows);
    // A finished product's row, then its row of 批量汇总.csv.
    StoreStatus put_finished(std::size_t place, const ProductRecord& product);
    // Every failed product waiting again with its attempts reset.
    StoreStatus reset_failed();
    // 批量状态.csv, the readable copy, from the database.
    StoreStatus write_copy();

private:
    StateStore(std::filesystem::path folder, SqliteDb db);
    StoreStatus append_owed_summary();

    std::filesystem::path folder_;
    SqliteDb db_;
};

// The store and what it found, or why the folder's state cannot be opened (GBK).
struct [[nodiscard]] StateStore::OpenResult
{
    std::optional<StateStore> store;
    Opened opened;
    GbkText error;
    explicit operator bool() const { return store.has_value(); }
};

} // namespace qv::batch
