#pragma once
// 商品列表: the product list as a lazy table. It shows the first page of what the query
// finds, then every row once they are counted, and holds only the pages of rows shown; a page not yet read is
// asked of the library's thread and filled in when it arrives, so a library of any size opens at once and the
// window thread never waits for the database.

#include "library/library.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qv::library {

class LibraryService;

class LibraryModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kPageRows = 200;

    explicit LibraryModel(LibraryService& service, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

    // A new search or filter: the list is read again from its first page.
    void setQuery(const ListQuery& query);
    const ListQuery& query() const { return query_; }
    // Reads the current query again (after a recording, a deletion, an import), keeping
    // the rows shown until the new ones arrive.
    void refresh();

    // The row's product, when its page has arrived.
    const ProductRow* product(int row) const;
    // Whether the first page of the current query has arrived (and is shown).
    bool ready() const { return ready_; }
    // Whether every row of the current query is counted in rowCount().
    bool isCounted() const { return counted_; }

signals:
    // The first page of a query arrived and is shown.
    void loaded();
    // The query's count arrived: rowCount() holds every row it finds.
    void counted();

private:
    struct Loaded
    {
        std::int64_t count = 0;
        std::vector<ProductRow> first;
        bool ok = false;
    };
    void firstArrived(std::uint64_t generation, Loaded loaded);
    void countArrived(std::uint64_t generation, std::int64_t count);
    void requestPage(int page) const;
    void pageArrived(std::uint64_t generation, int page, std::vector<ProductRow> rows);

    QPointer<LibraryService> service_;
    ListQuery query_;
    std::uint64_t generation_ = 0;
    // The newest generation, for the library's thread to skip a count nobody waits for.
    std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    int rows_ = 0;
    bool ready_ = false;
    bool counted_ = false;
    mutable std::map<int, std::vector<ProductRow>> pages_;
    mutable std::set<int> asked_;
};

} // namespace qv::library
