#pragma once
// Qt's own texts (the file and folder choosers, OK/Cancel/Yes/No, the edit boxes'
// context menus) in Chinese, like the rest of the program.

#include <QString>

class QCoreApplication;

namespace qv::ui {

// Qt's translations folder (QLibraryInfo::TranslationsPath).
QString qt_translations_folder();

// Loads qtbase_zh_CN.qm from `folder` into `app`. Without the file (Debian's
// qt6-translations-l10n not installed) Qt's texts stay English and the program goes
// on: false then.
bool install_qt_translations(QCoreApplication& app, const QString& folder = qt_translations_folder());

} // namespace qv::ui
