#pragma once
// What the batch tests share: the sample shop site with the program pointed at it (its
// hosts, its certificate authority trusted, a data folder and config.ini of the test's
// own), the site's batch products, and reading a batch folder back.

#include "app/shell.h"
#include "batch/batch.h"
#include "batch/batch_runner.h"
#include "common/context.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/sites.h"
#include "tests/common/test_http_server.h"
#include "tests/support/temp_data_dir.h"
#include "ui/main_window.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// The site's batch products are 880000000000 + N.
inline std::string batch_item_id(int n)
{
    char id[32];
    std::snprintf(id, sizeof id, "8800000000%02d", n);
    return id;
}

inline batch::BatchEntry batch_entry(int n)
{
    const std::string id = batch_item_id(n);
    return {"https://item.taobao.com/item.htm?id=" + id, id};
}

inline std::vector<batch::BatchEntry> batch_entries(std::initializer_list<int> numbers)
{
    std::vector<batch::BatchEntry> list;
    for (int n : numbers) {
        list.push_back(batch_entry(n));
    }
    return list;
}

// The title the site gives a normal batch product (N other than 13 and 20), UTF-8.
inline std::string batch_title(int n)
{
    static const char* const adjectives[] = {"夏季",   "加厚",   "便携", "简约",
                                             "大容量", "北欧风", "迷你", "防滑"};
    static const char* const nouns[] = {"保温杯", "纯棉T恤", "收纳盒", "蓝牙耳机", "帆布包",
                                        "陶瓷碗", "护手霜",  "台灯",   "雨伞",     "拖鞋"};
    char number[8];
    std::snprintf(number, sizeof number, "%02d", n);
    return std::string(adjectives[n % 8]) + nouns[n % 10] + " 批量样品" + number;
}

// A product's folder as the user sees it: OUT/<item id>-<title>.
inline std::filesystem::path batch_product_folder(const std::filesystem::path& out, int n)
{
    const std::string name = batch_item_id(n) + "-" + batch_title(n);
    return out /
           std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

inline std::filesystem::path utf8_name(const char* name)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
}

inline std::string read_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The batch folder's state file read back; empty when there is none or it does not read.
inline std::vector<batch::ProductRecord> read_batch_state(const std::filesystem::path& folder)
{
    return batch::read_saved_state(folder).products;
}

// The batch engine the shell installed on its main window.
inline batch::BatchRunner& batch_runner(app::Shell& shell)
{
    return *shell.mainWindow().findChild<batch::BatchRunner*>();
}

// The sample site and the program pointed at it, for the life of the object. The data
// folder and config.ini are the test's own, so nothing of the user's is touched.
class BatchSite final
{
public:
    BatchSite()
        : config_("QUORVIX_CONFIG", (data_.path() / "config.ini").string()),
          trust_("QUORVIX_EXTRA_CA_FILE", test_ca().ca().string()), ini_(data_.path() / "sites.ini"),
          site_({"--sites-ini", ini_.string()})
    {
        if (site_.running()) {
            context_.emplace(changed_context(&CoreContext::site_hosts, load_site_hosts(ini_.string())));
        }
    }

    bool running() const { return site_.running(); }
    const std::filesystem::path& ini() const { return ini_; }
    const std::filesystem::path& dataFolder() const { return data_.path(); }

    // A page of the site's own (modes, requests), as text.
    std::string get(const std::string& path) const { return qv::fetch_page(site_.base() + path); }
    bool setModes(const std::string& query) const
    {
        return get("/__mode?" + query).find("item=") != std::string::npos;
    }
    // Every mode back to its default and the request log emptied.
    bool reset() const
    {
        get("/__requests?clear=1");
        return setModes("review=ok&item=ok&pictures=relative&signed_in=no&slider=due");
    }

    // How often the site was asked for product N's page since the last reset().
    int productPageRequests(int n) const
    {
        const std::string log = get("/__requests");
        const std::string wanted = "/item.htm?id=" + batch_item_id(n);
        int count = 0;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(wanted);
            if (at != std::string::npos &&
                (at + wanted.size() == line.size() || line[at + wanted.size()] == '&' ||
                 line[at + wanted.size()] == '\r')) {
                ++count;
            }
        }
        return count;
    }

private:
    TempDataDir data_;
    ScopedEnv config_;
    ScopedEnv trust_;
    std::filesystem::path ini_;
    ShopSite site_;
    std::optional<ScopedCoreContext> context_;
};

} // namespace qv::test
