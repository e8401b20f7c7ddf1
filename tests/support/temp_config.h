#pragma once
// A temporary data folder (temp_data_dir.h) whose config.ini is the program's settings
// file (QUORVIX_CONFIG) while the object lives.

#include "tests/support/temp_data_dir.h"

#include <QString>
#include <QtGlobal>

#include <filesystem>

namespace qv::test {

class TempConfigDir final
{
public:
    TempConfigDir() : config_(QString::fromStdString((data_.path() / "config.ini").string()))
    {
        qputenv("QUORVIX_CONFIG", config_.toUtf8());
    }
    ~TempConfigDir() { qunsetenv("QUORVIX_CONFIG"); }
    TempConfigDir(const TempConfigDir&) = delete;
    TempConfigDir& operator=(const TempConfigDir&) = delete;

    const std::filesystem::path& path() const { return data_.path(); }
    // The settings file; it is not made here.
    const QString& config() const { return config_; }

private:
    TempDataDir data_;
    QString config_;
};

} // namespace qv::test
