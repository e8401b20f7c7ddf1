#pragma once
// The hosts of the shopping site's servers. Built-in defaults are the real site's;
// a sites.ini (section [sites]) overrides any of them at run time so that the
// program can be pointed at another site (a local one for tests and demonstrations).
// A host value may carry a port ("127.0.0.1:8443").

#include "common/text.h"

#include <filesystem>
#include <optional>

namespace qv {

struct SiteHosts
{
    GbkText taobao_item = "item.taobao.com";
    GbkText tmall_item = "detail.m.tmall.com";
    GbkText review_list = "rate.taobao.com";
    GbkText sign_in = "login.taobao.com";
    GbkText points_page = "pages.tmall.com";
    GbkText page_fragment = "www.tmall.com";
    GbkText mall_bar = "mallbar.tmall.com";
    GbkText messaging = "wangwang.taobao.com";
    GbkText check_script = "g.alicdn.com";
    // The site's picture servers: this host and every host under it. A value with a port
    // ("127.0.0.1:8080") names that one server alone.
    GbkText pictures = "alicdn.com";
};

// Defaults overridden by the file's [sites] keys (taobao_item, tmall_item,
// review_list, sign_in, points_page, page_fragment, mall_bar, messaging,
// check_script, pictures); a missing file or key keeps the default.
SiteHosts load_site_hosts(const std::filesystem::path& ini);

// The file named by $QUORVIX_SITES, else sites.ini in the data folder, else
// sites.ini beside the program; empty when there is none.
std::filesystem::path find_sites_file();

// Page `page` (from 1) of an item's review list: "https://" + review host +
// "/feedRateList.htm?auctionNumId=" + id + "&currentPageNum=" + page. The collection opens
// page 1; the browser window returns to the page it was reading.
GbkText review_list_address(const SiteHosts& hosts, std::string_view item_id, int page = 1);

// The address to read a picture from ("//host/path", "host/path", or with "http://" or
// "https://"; http when none is named) when it is on the site's picture servers
// (SiteHosts::pictures: that host and those under it on the scheme's usual port, or the
// one server a value with a port names); nullopt otherwise. The check and the transfer
// judge this one parsed address: read exactly what it returns.
std::optional<GbkText> picture_request(std::string_view address, const SiteHosts& hosts);
bool on_picture_servers(std::string_view address, const SiteHosts& hosts);

// The hosts in use: core_context().site_hosts, else loaded once from find_sites_file().
const SiteHosts& site_hosts();

// The folder that holds the running program's executable.
std::filesystem::path program_dir();

} // namespace qv
