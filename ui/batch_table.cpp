/*
 * Implements the model behind the batch table, holding one BatchRow per product in rows_. setRows
 * swaps the whole list under a model reset, while appendRows and setRow grow it under one row
 * insertion each, so attached views update only the rows that were added. A change to an existing
 * row through setRow emits dataChanged across all its columns. data answers the display and tool
 * tip roles from the row's texts and the background role from its colour, and headerData names the
 * five columns.
 */
#include "ui/batch_table.h"

#include <QBrush>

#include <utility>

namespace qv::ui {

using namespace Qt::StringLiterals;

BatchTableModel::BatchTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void BatchTableModel::setRows(std::vector<BatchRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void BatchTableModel::appendRows(std::vector<BatchRow> rows)
{
    if (rows.empty()) {
        return;
    }
    // The insertion range is inclusive: 3 rows added to a 10-row table announce rows 10 to 12.
    // Empty input has already returned, since a range whose last row is before its first is
    // invalid.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    // With no rows yet the incoming vector is moved in whole instead of element by element.
    if (rows_.empty()) {
        rows_ = std::move(rows);
    } else {
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    endInsertRows();
}

void BatchTableModel::setRow(int row, BatchRow shown)
{
    if (row < 0) {
        return;
    }
    if (row >= rowCount()) {
        // Setting row 7 on a 5-row table announces rows 5 to 7; rows 5 and 6 stay default
        // BatchRows with empty texts and an invalid colour.
        beginInsertRows({}, rowCount(), row);
        rows_.resize(static_cast<std::size_t>(row) + 1);
        rows_[static_cast<std::size_t>(row)] = std::move(shown);
        endInsertRows();
        return;
    }
    rows_[static_cast<std::size_t>(row)] = std::move(shown);
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void BatchTableModel::clear()
{
    setRows({});
}

QString BatchTableModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) {
        return {};
    }
    return rows_[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
}

int BatchTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent index has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BatchTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant BatchTableModel::data(const QModelIndex& index, int role) const
{
    // Checks that the index belongs to this model and lies inside it before the unchecked vector
    // access below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const BatchRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.texts[static_cast<std::size_t>(index.column())];
    case Qt::BackgroundRole:
        // An invalid colour gives an empty QVariant, so the view keeps its own background.
        return row.colour.isValid() ? QVariant(QBrush(row.colour)) : QVariant();
    default:
        return {};
    }
}

QVariant BatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // Vertical headers and other roles fall back to the base class, which numbers the rows.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case kAddressColumn:
        return u"商品地址"_s;
    case kItemIdColumn:
        return u"商品ID"_s;
    case kTitleColumn:
        return u"标题"_s;
    case kStateColumn:
        return u"状态"_s;
    case kReasonColumn:
        return u"原因"_s;
    default:
        return {};
    }
}

} // namespace qv::ui
