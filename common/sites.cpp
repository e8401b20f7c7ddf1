/*
 * Builds the site's server hosts and judges picture addresses against them. load_site_hosts starts
 * from the built-in SiteHosts and replaces each host whose [sites] key in the file holds non-blank
 * text. site_hosts prefers hosts installed in the core context; otherwise it loads once, on its
 * first call, into a static, so a later change to sites.ini is not seen. picture_request splits an
 * address into scheme, authority and path, rejects characters outside narrow sets, matches the
 * host against SiteHosts::pictures and rebuilds the address from the parsed parts.
 */
#include "common/sites.h"

#include "common/context.h"
#include "common/http.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/profile.h"

#include <algorithm>
#include <optional>
#include <string>

namespace qv {

namespace fs = std::filesystem;

namespace {

void override_from(const fs::path& ini, std::string_view key, GbkText& host)
{
    GbkText value = trim_spaces(read_profile_string(ini, "sites", key));
    if (!value.empty()) {
        host = std::move(value);
    }
}

} // namespace

SiteHosts load_site_hosts(const fs::path& ini)
{
    SiteHosts hosts;
    if (ini.empty()) {
        return hosts;
    }
    override_from(ini, "taobao_item", hosts.taobao_item);
    override_from(ini, "tmall_item", hosts.tmall_item);
    override_from(ini, "review_list", hosts.review_list);
    override_from(ini, "sign_in", hosts.sign_in);
    override_from(ini, "points_page", hosts.points_page);
    override_from(ini, "page_fragment", hosts.page_fragment);
    override_from(ini, "mall_bar", hosts.mall_bar);
    override_from(ini, "messaging", hosts.messaging);
    override_from(ini, "check_script", hosts.check_script);
    override_from(ini, "pictures", hosts.pictures);
    return hosts;
}

std::optional<GbkText> picture_request(std::string_view address, const SiteHosts& hosts)
{
    const GbkText servers = ascii_lower(hosts.pictures);
    if (servers.empty()) {
        return std::nullopt;
    }
    std::string scheme = "http";
    const GbkText lower_start = ascii_lower(address.substr(0, 8));
    if (lower_start.starts_with("https://")) {
        scheme = "https";
        address.remove_prefix(8);
    } else if (lower_start.starts_with("http://")) {
        address.remove_prefix(7);
    } else if (address.starts_with("//")) {
        address.remove_prefix(2);
    }
    // The host and port run to the path; what the transport would read differently
    // ("user@host", "\\", a second scheme as "https:" with no port) is no picture server.
    const std::size_t path_at = std::min(address.find_first_of("/?#"), address.size());
    const GbkText authority = ascii_lower(address.substr(0, path_at));
    std::string_view path = address.substr(path_at);
    // A path that starts with '?' or '#' has no '/' before it: "host?x" is refused.
    if (!path.empty() && path.front() != '/') {
        return std::nullopt;
    }
    // The first colon splits host from port; "a:b:c" leaves port "b:c", which fails the digit
    // check.
    const std::size_t colon = authority.find(':');
    const std::string_view host = std::string_view(authority).substr(0, colon);
    const std::string_view port =
        colon == GbkText::npos ? std::string_view() : std::string_view(authority).substr(colon + 1);
    const auto all_of = [](std::string_view text, std::string_view allowed) {
        return text.find_first_not_of(allowed) == std::string_view::npos;
    };
    if (host.empty() || !all_of(host, "abcdefghijklmnopqrstuvwxyz0123456789.-")) {
        return std::nullopt;
    }
    if (colon != GbkText::npos && (port.empty() || port.size() > 5 || !all_of(port, "0123456789"))) {
        return std::nullopt;
    }
    // Bytes from 0x80 up pass, so GBK text in a path is kept; only controls, blanks, DEL and
    // backslashes are refused.
    for (const char c : path) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F' || c == '\\') {
            return std::nullopt;
        }
    }
    bool on = false;
    if (servers.find(':') != GbkText::npos) {
        on = authority == servers; // that one server alone
    } else {
        // The servers' usual port only: a named other port is another server.
        const bool usual_port = port.empty() || port == (scheme == "https" ? "443" : "80");
        // With pictures "alicdn.com", both "img.alicdn.com" and "alicdn.com:443" over https match;
        // "xalicdn.com" fails for want of the dot, and "img.alicdn.com:8080" fails for its port.
        on = usual_port &&
             (host == servers || (host.size() > servers.size() && host.ends_with("." + servers)));
    }
    if (!on) {
        return std::nullopt;
    }
    return scheme + "://" + authority + (path.empty() ? std::string("/") : std::string(path));
}

bool on_picture_servers(std::string_view address, const SiteHosts& hosts)
{
    return picture_request(address, hosts).has_value();
}

GbkText review_list_address(const SiteHosts& hosts, std::string_view item_id, int page)
{
    // A page below 1 is asked for as page 1.
    return "https://" + hosts.review_list + "/feedRateList.htm?auctionNumId=" + GbkText(item_id) +
           "&currentPageNum=" + std::to_string(page < 1 ? 1 : page);
}

fs::path program_dir()
{
    std::error_code ec;
    const fs::path exe = platform::program_file();
    return exe.empty() ? fs::current_path(ec) : exe.parent_path();
}

fs::path find_sites_file()
{
    std::error_code ec;
    // A name set here wins even when no file exists there; load_site_hosts then keeps every
    // default.
    if (fs::path env = platform::environment_path("QUORVIX_SITES"); !env.empty()) {
        return env;
    }
    for (const fs::path& candidate : {data_dir() / "sites.ini", program_dir() / "sites.ini"}) {
        // An error while checking is taken as no file, and the next candidate is tried.
        if (fs::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return {};
}

const SiteHosts& site_hosts()
{
    if (const std::optional<SiteHosts>& installed = core_context().site_hosts) {
        return *installed;
    }
    static const SiteHosts loaded = load_site_hosts(find_sites_file());
    return loaded;
}

} // namespace qv
