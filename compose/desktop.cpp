/*
 * Answers the desktop interface with Qt's folder and file dialogs and with opening a folder as a
 * file address.
 */
#include "compose/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace qv::compose {

using namespace Qt::StringLiterals;

QString QtDesktop::chooseFolder(QWidget* parent, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, u"选择合成图片的保存路径"_s, start);
}

QString QtDesktop::choosePicture(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, u"选择隐藏图"_s, QString(),
                                        u"图片 (*.jpg *.jpeg *.png *.bmp *.gif);;所有文件 (*)"_s);
}

bool QtDesktop::openFolder(const QString& nativeFolder)
{
    // fromLocalFile turns the native path into a file address for the desktop to open; false when
    // it cannot be opened.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(nativeFolder));
}

} // namespace qv::compose
