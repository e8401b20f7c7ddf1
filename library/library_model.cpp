/*
 * Serves the product list to Qt views page by page, reading rows on the library's thread through
 * the service and never on the window thread. A refresh raises the generation and asks for the
 * first page. When that page arrives the model resets to its rows, and only when the page is full
 * does it ask for the total count, which adds the remaining rows without data. Reading such a row
 * asks once for its page, and the arriving page fills the rows with a dataChanged. Every reply
 * carries the generation it was asked under and is dropped when a newer refresh has begun.
 */
#include "library/library_model.h"
#include "library/utf8_text.h"

#include "library/library_service.h"

#include <QColor>
#include <QString>

#include <limits>

namespace qv::library {

namespace {

// No value gives an empty cell rather than "0.00".
QString money(const std::optional<std::int64_t>& cents)
{
    return cents ? to_qstring_utf8(cents_text(*cents)) : QString();
}

} // namespace

LibraryModel::LibraryModel(LibraryService& service, QObject* parent)
    : QAbstractTableModel(parent), service_(&service)
{
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int LibraryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

const ProductRow* LibraryModel::product(int row) const
{
    // With 200 rows per page, row 450 is page 2, position 50. A page not held yet is asked for and
    // the row stays blank until pageArrived fills it.
    const auto page = pages_.find(row / kPageRows);
    if (page == pages_.end()) {
        requestPage(row / kPageRows);
        return nullptr;
    }
    const std::size_t at = static_cast<std::size_t>(row % kPageRows);
    // A page shorter than its place, such as an empty page from a failed read, leaves its rows
    // without a product.
    return at < page->second.size() ? &page->second[at] : nullptr;
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_) {
        return {};
    }
    // Alignment is answered before the row is looked up, so it needs no page and asks for none.
    if (role == Qt::TextAlignmentRole) {
        const auto c = static_cast<Column>(index.column());
        // ItemId counts as a number here and is right-aligned with the prices and counts.
        const bool number = c != Column::Title && c != Column::Shop && c != Column::LastTime;
        return QVariant::fromValue(number ? Qt::AlignRight | Qt::AlignVCenter
                                          : Qt::AlignLeft | Qt::AlignVCenter);
    }
    const ProductRow* p = product(index.row());
    if (p == nullptr) {
        return {};
    }
    if (role == Qt::ForegroundRole && static_cast<Column>(index.column()) == Column::Change && p->change) {
        // A drop is the moment to post again: it stands out.
        if (*p->change < 0) {
            return QColor(0, 128, 0);
        }
        if (*p->change > 0) {
            return QColor(192, 0, 0);
        }
        // A change of zero keeps the view's default colour.
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (static_cast<Column>(index.column())) {
    case Column::ItemId:
        return to_qstring_utf8(p->item_id);
    case Column::Title:
        return to_qstring_utf8(p->title);
    case Column::Shop:
        return to_qstring_utf8(p->shop);
    case Column::Price:
        // The page's own text, such as "79.00-99.00", is preferred; without it the low end in
        // cents is formatted.
        return p->price_text.empty() ? money(p->price) : to_qstring_utf8(p->price_text);
    case Column::AfterCoupon:
        return money(p->after_coupon);
    case Column::Lowest:
        return money(p->lowest);
    case Column::Highest:
        return money(p->highest);
    case Column::Change:
        return to_qstring_utf8(change_text(p->change));
    case Column::Count:
        return QString::number(p->count);
    case Column::LastTime:
        // A time of 0 shows blank rather than a 1970 date.
        return p->last_time > 0 ? to_qstring_utf8(local_time_text(p->last_time)) : QString();
    }
    return {};
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount) {
        return QString::fromUtf8(column_caption(static_cast<Column>(section)));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void LibraryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kColumnCount) {
        return;
    }
    // Only the order changes; the search and the drop filter stay, and setQuery reads again from
    // the first page.
    ListQuery q = query_;
    q.sort = static_cast<Column>(column);
    q.descending = order == Qt::DescendingOrder;
    setQuery(q);
}

void LibraryModel::setQuery(const ListQuery& query)
{
    query_ = query;
    refresh();
}

void LibraryModel::refresh()
{
    if (!service_) {
        return;
    }
    // generation_ is only touched on the window thread; latest_ is the shared copy that a queued
    // count job reads on the library's thread to see a newer refresh.
    const std::uint64_t generation = ++generation_;
    latest_->store(generation);
    // Pages asked under the old generation will have their replies dropped, so they must be
    // askable again.
    asked_.clear();
    // The first page first: the table is shown filled as soon as it is read. The count
    // of a search scans every product, so it follows on its own and the rows after the
    // first page join the table when it arrives.
    service_->run(
        [query = query_](Library& library) {
            Loaded l;
            auto first = library.list(query, 0, kPageRows);
            if (first) {
                l.first = std::move(first).value();
                l.count = static_cast<std::int64_t>(l.first.size());
                l.ok = true;
            }
            return l;
        },
        [self = QPointer<LibraryModel>(this), generation](Loaded l) {
            if (self) {
                self->firstArrived(generation, std::move(l));
            }
        });
}

void LibraryModel::firstArrived(std::uint64_t generation, Loaded l)
{
    // A failed first read keeps the rows already shown; a stale one is ignored.
    if (generation != generation_ || !l.ok) {
        return;
    }
    // Fewer than 200 rows means this page is all the query finds, e.g. 37 rows give rowCount 37
    // with no count query. Exactly 200 still needs a count.
    const bool whole = l.first.size() < static_cast<std::size_t>(kPageRows);
    beginResetModel();
    pages_.clear();
    asked_.clear();
    rows_ = static_cast<int>(l.first.size());
    pages_[0] = std::move(l.first);
    ready_ = true;
    counted_ = whole;
    endResetModel();
    emit loaded();
    if (whole) {
        emit counted();
        return;
    }
    service_->run(
        [query = query_, latest = latest_, generation](Library& library) {
            // A search typed on since: its own count comes, this one would only hold it up.
            if (latest->load() != generation) {
                return std::int64_t{-1};
            }
            auto count = library.count(query);
            return count ? *count : std::int64_t{-1};
        },
        [self = QPointer<LibraryModel>(this), generation](std::int64_t count) {
            if (self) {
                self->countArrived(generation, count);
            }
        });
}

void LibraryModel::countArrived(std::uint64_t generation, std::int64_t count)
{
    if (generation != generation_ || count < 0) {
        return;
    }
    // Qt row counts are int, so a larger count is clamped.
    const int total = static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
    // The rows after the first page are inserted without data; a smaller count leaves the rows as
    // they are.
    if (total > rows_) {
        beginInsertRows({}, rows_, total - 1);
        rows_ = total;
        endInsertRows();
    }
    counted_ = true;
    emit counted();
}

void LibraryModel::requestPage(int page) const
{
    if (!service_ || !ready_ || asked_.count(page) > 0) {
        return;
    }
    asked_.insert(page);
    // product() and data() are const, but asking for a page changes mutable state and needs a
    // non-const pointer for QPointer.
    QPointer<LibraryModel> self(const_cast<LibraryModel*>(this));
    const std::uint64_t generation = generation_;
    service_->run(
        [query = query_, page](Library& library) {
            auto rows = library.list(query, static_cast<std::int64_t>(page) * kPageRows, kPageRows);
            // A failed read gives an empty page; as it stays in asked_, it is not asked again
            // until the next refresh.
            return rows ? std::move(rows).value() : std::vector<ProductRow>();
        },
        [self, generation, page](std::vector<ProductRow> rows) {
            if (self) {
                self->pageArrived(generation, page, std::move(rows));
            }
        });
}

void LibraryModel::pageArrived(std::uint64_t generation, int page, std::vector<ProductRow> rows)
{
    if (generation != generation_) {
        return;
    }
    const int first = page * kPageRows;
    // The signalled range stops at rows_: page 1 with 150 rows gives rows 200 to 349.
    const int last = std::min(rows_, first + static_cast<int>(rows.size())) - 1;
    pages_[page] = std::move(rows);
    if (last >= first) {
        emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
    }
}

} // namespace qv::library
