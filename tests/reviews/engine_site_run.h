#pragma once
// The start-up the end-to-end suites share: a data folder of their own, the sample site
// serving it (on port 443 as well when the test may listen there, for the slider check's
// leg) and the site's hosts as the core's context; stop() undoes it in reverse order.

#include "common/context.h"
#include "common/sites.h"
#include "tests/reviews/engine_site.h"
#include "tests/reviews/own_network.h"
#include "tests/reviews/web_trust.h"
#include "tests/support/temp_data_dir.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qv::test {

class EngineSiteRun final
{
public:
    EngineSiteRun() = default;
    ~EngineSiteRun() { stop(); }
    EngineSiteRun(const EngineSiteRun&) = delete;
    EngineSiteRun& operator=(const EngineSiteRun&) = delete;

    // `support` is the tests' support folder. False, with error(), when the test CA is
    // not trusted or the site did not start.
    bool start(const QString& support)
    {
        WebTrust* trust = web_trust();
        if (trust == nullptr || !trust->ok()) {
            error_ = trust != nullptr ? trust->error() : "no trust set-up";
            return false;
        }
        data_ = std::make_unique<TempDataDir>();
        slider_ = port_443().usable;
        const std::filesystem::path ini = data_->path() / "sites.ini";
        if (!site_.start(support, trust->certificates(), ini,
                         slider_ ? QStringList{QStringLiteral("--listen-443")} : QStringList{})) {
            error_ = site_.error();
            return false;
        }
        context_.emplace(
            changed_context(&CoreContext::site_hosts, std::optional<SiteHosts>(load_site_hosts(ini))));
        return true;
    }

    void stop()
    {
        context_.reset();
        site_.stop();
        data_.reset();
    }

    // The data folder (valid from start() to stop()).
    const std::filesystem::path& folder() const { return data_->path(); }
    int httpsPort() const { return site_.httpsPort(); }
    int httpPort() const { return site_.httpPort(); }
    // Whether the slider check's ":443" address leads back to the site.
    bool slider() const { return slider_; }
    const char* error() const { return error_.c_str(); }

private:
    std::unique_ptr<TempDataDir> data_;
    EngineSite site_;
    std::optional<ScopedCoreContext> context_;
    bool slider_ = false;
    std::string error_;
};

} // namespace qv::test
