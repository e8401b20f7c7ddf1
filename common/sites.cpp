#include "common/sites.h"

#include "common/context.h"
#include "common/http.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/profile.h"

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

bool on_picture_servers(std::string_view address, const SiteHosts& hosts)
{
    if (address.starts_with("//")) {
        address.remove_prefix(2);
    }
    const GbkText servers = ascii_lower(hosts.pictures);
    // Only a plain host name (or address) and port: "user@host", "\\" and the like are
    // read differently by the transport than here.
    const GbkText named = host_of(address, true);
    if (servers.empty() ||
        named.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-:[]") != GbkText::npos) {
        return false;
    }
    if (servers.find(':') != GbkText::npos) {
        return host_of(address, true) == servers;
    }
    const GbkText host = host_of(address, false);
    return host == servers || (host.size() > servers.size() && host.ends_with("." + servers));
}

GbkText review_list_address(const SiteHosts& hosts, std::string_view item_id, int page)
{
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
    if (fs::path env = platform::environment_path("QUORVIX_SITES"); !env.empty()) {
        return env;
    }
    for (const fs::path& candidate : {data_dir() / "sites.ini", program_dir() / "sites.ini"}) {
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
