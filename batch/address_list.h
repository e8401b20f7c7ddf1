#pragma once
// The list of products a batch works through: pasted text, .txt and .csv files, with an
// optional promotion link beside each product.

#include "common/sites.h"
#include "common/text.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace qv::batch {

struct BatchEntry
{
    GbkText address;
    GbkText item_id;
    GbkText link = {}; // the promotion link beside the address; empty for none
    bool operator==(const BatchEntry&) const = default;
};

// The most bytes a QR code holds (version 40, error correction M, bytes mode): a longer
// link is kept for the post text, but no card can carry its code.
inline constexpr std::size_t kMaxQrLinkBytes = 2331;

// A line (row, for a CSV file) the list reports: one that gave no product, a product
// listed already, or a product whose link was not taken or cannot be a QR code (the
// product itself is kept in those two).
struct SkippedLine
{
    enum class Why { NotAProduct, Duplicate, LinkLeftOut, LinkTooLong };
    int line = 0; // 1-based line (row, for a CSV file) of the input
    GbkText text; // the line as it was, without its line break
    Why why = Why::NotAProduct;
};

struct AddressList
{
    std::vector<BatchEntry> entries;
    std::vector<SkippedLine> skipped; // what the user is told about (see SkippedLine)
    GbkText error;                    // why a file could not be read; empty when it was
};

// Whether the text is an item id: 1 to 20 digits.
bool is_item_id(std::string_view text);

// The products of a pasted text. CR, LF and CRLF end a line; a line may hold several
// products split by commas, semicolons, tabs or spaces (a row copied from a
// spreadsheet). A product is a product address (a query parameter "id" of 1 to 20
// digits; the first "http://" or "https://" word inside a word of other text counts)
// or a bare item id (8 to 20 digits), which becomes the Taobao item page.
//
// A web address right after a product (with or without "http://" or "https://":
// "m.tb.cn/h.x") is its promotion link, never a product of its own, even when it names an
// item: the product's page with a tracking id, or a short link carrying "id=". Only an
// item page ("…/item.htm?id=…") of another item after a product is the next product. A
// link runs to the next space, tab, character beyond ASCII or the line's end; commas and
// semicolons are part of it unless a product follows them.
//
// Blank lines and lines starting with "#" are skipped silently; a line without a product
// is reported in `skipped`, and so is a link too long for a QR code. A product whose
// item id came earlier is dropped, the first one kept.
AddressList parse_address_text(std::string_view gbk_text, const SiteHosts& hosts = site_hosts());

// The products of a CSV file's text: in each row, the first field that is a product
// address or a bare item id, and the field after it as the promotion link when it is a
// web address (the whole field; a field that looks like a link but holds spaces or line
// breaks is reported and left out). The first row, normally a header, is skipped
// silently when it names no product; later rows without one are reported. The text may
// be UTF-16 or UTF-8 (with a byte-order mark), UTF-8 without one or GBK, as spreadsheets
// save it, with CRLF, LF or CR-only line ends.
AddressList parse_address_csv(std::string_view file_bytes, const SiteHosts& hosts = site_hosts());

// A .csv file (by its extension, in any case) as parse_address_csv, anything else as
// lines of text. UTF-16 with a byte-order mark (either order), UTF-8 with or without
// one, and GBK are read; a file with NUL bytes in it (a picture) is no list: `error`
// says so.
AddressList read_address_file(const std::filesystem::path& file, const SiteHosts& hosts = site_hosts());

} // namespace qv::batch
