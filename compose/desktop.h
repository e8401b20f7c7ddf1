#pragma once
// The desktop's dialogs and file manager behind a small interface, so that tests can
// answer them.

#include <QString>

class QWidget;

namespace qv::compose {

class Desktop
{
public:
    virtual ~Desktop() = default;
    // A folder chosen by the user, or empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& start) = 0;
    // A picture file chosen by the user, or empty when cancelled.
    virtual QString choosePicture(QWidget* parent) = 0;
    // Shows the folder in the desktop's file manager.
    virtual bool openFolder(const QString& nativeFolder) = 0;
};

// Qt's dialogs and the desktop's file manager: the program's desktop, which the shell
// hands to the picture tab (tests hand it one that answers for the user).
class QtDesktop final : public Desktop
{
public:
    QString chooseFolder(QWidget* parent, const QString& start) override;
    QString choosePicture(QWidget* parent) override;
    bool openFolder(const QString& nativeFolder) override;
};

} // namespace qv::compose
