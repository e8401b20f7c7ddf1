/*
 * Loads Qt's own Chinese translation into the application and reports whether both the load and
 * the install worked.
 */
#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace qv::ui {

using namespace Qt::StringLiterals;

QString qt_translations_folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool install_qt_translations(QCoreApplication& app, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    // On failure the unique_ptr deletes the unused translator.
    if (!translator->load(u"qtbase_zh_CN"_s, folder)) {
        return false;
    }
    // The application owns it from here on.
    translator->setParent(&app);
    return QCoreApplication::installTranslator(translator.release());
}

} // namespace qv::ui
