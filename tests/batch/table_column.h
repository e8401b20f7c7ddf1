#pragma once
// The texts of one column of the batch window's table, top to bottom, as the view shows
// them.

#include "ui/batch_table.h"

#include <QStringList>

namespace qv::test {

inline QStringList column(const ui::BatchTableModel* rows, int c)
{
    QStringList texts;
    for (int row = 0; row < rows->rowCount(); ++row) {
        texts << rows->index(row, c).data().toString();
    }
    return texts;
}

} // namespace qv::test
