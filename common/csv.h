#pragma once
// Comma-separated files as spreadsheets write and read them (RFC 4180).
//
// The texts are bytes as they are: the program writes its CSV files as UTF-8, with a
// byte-order mark when a spreadsheet is meant to open them (without one it takes the
// file for the system's ANSI code page and Chinese comes out garbled).

#include <string>
#include <string_view>
#include <vector>

namespace qv {

using CsvRow = std::vector<std::string>;

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One field as it goes into a row: in double quotes, with its quotes doubled, when it
// holds a comma, a double quote, CR or LF or begins with the byte-order mark; as it is
// otherwise.
std::string csv_field(std::string_view field);

// A cell from outside (the site, a file the user picked) made safe for a spreadsheet:
// one beginning with = + - @, a tab or a carriage return is taken there for a formula
// (a live link, a calculation), so it gets a leading '. So that the program's own files
// read back to the same text, a cell whose run of leading ' is followed by one of those
// characters gets one more; csv_unneutralised takes exactly that one off again.
std::string csv_neutralised(std::string_view cell);
std::string csv_unneutralised(std::string_view cell);

// One row: its fields joined by commas, ended by CRLF.
std::string csv_row(const CsvRow& row);

// The rows, each ended by CRLF, after a byte-order mark when `byte_order_mark` is set.
// A row without any field cannot be told from a row of one empty field: both are an
// empty line.
std::string write_csv(const std::vector<CsvRow>& rows, bool byte_order_mark);

struct CsvTable
{
    std::vector<CsvRow> rows;
    // False when the text ended inside a quoted field (the field then runs to the end)
    // or a closing quote was followed by something other than a comma or a line end
    // (that text is kept in the field, as spreadsheets do).
    bool well_formed = true;
};

// Reads rows ended by CRLF or LF (the last one may end without). A leading byte-order
// mark is skipped. Quoted fields may hold commas, doubled quotes and line breaks; an
// empty line is a row of one empty field; an end of line at the end of the text does
// not start another row.
CsvTable read_csv(std::string_view text);

} // namespace qv
