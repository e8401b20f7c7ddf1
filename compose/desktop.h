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

// The desktop in use: Qt's dialogs and the desktop's file manager, unless a test has
// installed another (nullptr restores the real one).
Desktop& desktop();
void set_desktop(Desktop* desktop);

} // namespace qv::compose
