#pragma once
// The rows of the batch window's table, one per product, held as the texts the table
// shows. A list of 100,000 products goes in with one insertion, and the view asks only
// for the rows it draws, so neither a long list nor a running batch keeps the window
// thread busy.

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <array>
#include <vector>

namespace qv::ui {

// The table's columns.
enum BatchColumn { kAddressColumn, kItemIdColumn, kTitleColumn, kStateColumn, kReasonColumn, kColumnCount };

struct BatchRow
{
    std::array<QString, kColumnCount> texts; // shown, and as the cell's tool tip
    QColor colour;                           // the row's background; invalid for none
};

class BatchTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit BatchTableModel(QObject* parent = nullptr);

    // The whole table at once.
    void setRows(std::vector<BatchRow> rows);
    // Rows added after the last one, in one insertion.
    void appendRows(std::vector<BatchRow> rows);
    // One row changed; a row past the end extends the table with empty rows up to it.
    void setRow(int row, BatchRow shown);
    void clear();

    // The text of a cell; empty outside the table.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<BatchRow> rows_;
};

} // namespace qv::ui
