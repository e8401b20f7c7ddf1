/*
 * Writes rows as CSV text, quoting a field only where needed, and guards cells against spreadsheet
 * formulas in a way that can be undone. Parses CSV text back into rows with a single forward scan,
 * recording whether the input was well formed.
 */
#include "common/csv.h"

namespace qv {

std::string csv_field(std::string_view field)
{
    // A field that begins with the byte-order mark is quoted, so that a reader does not
    // take it for the file's mark when it opens the first row.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos && !field.starts_with(kUtf8Bom)) {
        return std::string(field);
    }
    std::string quoted;
    quoted.reserve(field.size() + 2);
    quoted.push_back('"');
    // Only quotes are doubled; commas and line breaks stay raw inside the quotes, e.g. a"b becomes
    // "a""b".
    for (const char c : field) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

namespace {

bool starts_formula(std::string_view cell)
{
    // Leading quotes are skipped, so a cell that already starts with ' before a formula character
    // still counts; a cell made only of quotes does not.
    const std::size_t first = cell.find_first_not_of('\'');
    return first != std::string_view::npos &&
           std::string_view("=+-@\t\r").find(cell[first]) != std::string_view::npos;
}

} // namespace

std::string csv_neutralised(std::string_view cell)
{
    std::string written;
    written.reserve(cell.size() + 1);
    // e.g. "=1+1" becomes "'=1+1", and "'=x" becomes "''=x", which csv_unneutralised turns back
    // into "'=x".
    if (starts_formula(cell)) {
        written.push_back('\'');
    }
    written.append(cell);
    return written;
}

std::string csv_unneutralised(std::string_view cell)
{
    // Removes one quote, and only when a formula character follows the run of quotes, so "'abc" is
    // returned unchanged.
    if (!cell.empty() && cell.front() == '\'' && starts_formula(cell)) {
        cell.remove_prefix(1);
    }
    return std::string(cell);
}

std::string csv_row(const CsvRow& row)
{
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            line.push_back(',');
        }
        line += csv_field(row[i]);
    }
    line += "\r\n";
    return line;
}

std::string write_csv(const std::vector<CsvRow>& rows, bool byte_order_mark)
{
    std::string text;
    if (byte_order_mark) {
        text += kUtf8Bom;
    }
    for (const CsvRow& row : rows) {
        text += csv_row(row);
    }
    return text;
}

CsvTable read_csv(std::string_view text)
{
    CsvTable table;
    // Only one mark, and only at the very start, is skipped.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    CsvRow row;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // At the start of a field.
        if (text[i] == '"') {
            ++i;
            while (true) {
                if (i >= n) {
                    // With no closing quote, the field keeps everything up to the end of the text.
                    table.well_formed = false;
                    break;
                }
                // Inside quotes, a doubled quote is one literal quote, and a single quote closes
                // the field.
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(text[i++]);
            }
            // Whatever follows the closing quote up to the separator stays in the field.
            while (i < n && text[i] != ',' && text[i] != '\n' &&
                   !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
                table.well_formed = false;
                field.push_back(text[i++]);
            }
        } else {
            // A lone CR that is not followed by LF stays inside an unquoted field.
            while (i < n && text[i] != ',' && text[i] != '\n' &&
                   !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
                field.push_back(text[i++]);
            }
        }
        row.push_back(std::move(field));
        field.clear();
        // The text ended mid-row: the field is already in the row, and the row is pushed after the
        // loop.
        if (i >= n) {
            break;
        }
        if (text[i] == ',') {
            ++i;
            if (i >= n) {
                // "a," at the very end: the row ends with an empty field.
                row.emplace_back();
            }
            continue;
        }
        // Steps over CRLF as two bytes and LF as one; this point is reached only at '\n' or at a
        // CR with LF after it.
        i += text[i] == '\r' ? 2 : 1;
        table.rows.push_back(std::move(row));
        row.clear();
    }
    // A line end at the end of the text leaves the row empty, so no extra row is added; empty text
    // gives no rows.
    if (!row.empty()) {
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace qv
