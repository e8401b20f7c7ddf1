#pragma once
// 商品列表: the product list as a lazy table. It knows how many products the query
// finds and holds only the pages of rows that were shown; a page not yet read is asked
// of the library's thread and filled in when it arrives, so a library of any size opens
// at once and the window thread never waits for the database.

#include "library/library.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <cstdint>
#include <map>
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
    // Whether the count and first page of the current query have arrived.
    bool ready() const { return ready_; }

signals:
    // The count and first page of a query arrived and are shown.
    void loaded();

private:
    struct Loaded
    {
        std::int64_t count = 0;
        std::vector<ProductRow> first;
        bool ok = false;
    };
    void firstArrived(std::uint64_t generation, Loaded loaded);
    void requestPage(int page) const;
    void pageArrived(std::uint64_t generation, int page, std::vector<ProductRow> rows);

    QPointer<LibraryService> service_;
    ListQuery query_;
    std::uint64_t generation_ = 0;
    int rows_ = 0;
    bool ready_ = false;
    mutable std::map<int, std::vector<ProductRow>> pages_;
    mutable std::set<int> asked_;
};

} // namespace qv::library
