#pragma once
// Qt's own texts (the file and folder choosers, OK/Cancel/Yes/No, the edit boxes'
// context menus) in Chinese, like the rest of the program.

class QCoreApplication;

namespace qv::ui {

// Loads qtbase_zh_CN.qm from Qt's translations folder into `app`. Without the file
// (Debian's qt6-translations-l10n not installed) Qt's texts stay English and the
// program goes on: false then.
bool install_qt_translations(QCoreApplication& app);

} // namespace qv::ui
