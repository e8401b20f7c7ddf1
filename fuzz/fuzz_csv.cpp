// The CSV writer and reader: any rows written read back to the same cells, well formed;
// a cell neutralised for a spreadsheet comes back to the same text, and no neutralised
// cell begins with a formula character.
//
// Input: the number of columns (a byte), then the cells (length-prefixed, the last one
// the rest).

#include "common/csv.h"
#include "fuzz/fuzz_input.h"

using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Input input(data, size);
    const std::size_t columns = 1 + input.byte() % 6;
    std::vector<std::string> cells;
    cells.reserve(65);
    for (std::size_t i = 0; i < 64; ++i) {
        cells.push_back(input.part());
    }
    cells.push_back(input.rest());
    while (cells.size() > 1 && cells.back().empty()) {
        cells.pop_back();
    }

    std::vector<qv::CsvRow> rows;
    for (std::size_t i = 0; i < cells.size(); i += columns) {
        qv::CsvRow row;
        for (std::size_t k = i; k < std::min(i + columns, cells.size()); ++k) {
            row.push_back(cells[k]);
        }
        rows.push_back(std::move(row));
    }
    for (const bool mark : {false, true}) {
        const qv::CsvTable back = qv::read_csv(qv::write_csv(rows, mark));
        check(back.well_formed, "what is written is well formed", cells.front());
        check(back.rows == rows, "the same cells read back", cells.front());
    }
    for (const std::string& cell : cells) {
        const std::string safe = qv::csv_neutralised(cell);
        check(qv::csv_unneutralised(safe) == cell, "a neutralised cell reads back", cell);
        check(safe.empty() || std::string_view("=+-@\t\r").find(safe.front()) == std::string_view::npos,
              "no formula start", cell);
    }
    return 0;
}
