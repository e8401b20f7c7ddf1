#include "compose/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace qv::compose {

namespace {

using namespace Qt::StringLiterals;

class QtDesktop final : public Desktop
{
public:
    QString chooseFolder(QWidget* parent, const QString& start) override
    {
        return QFileDialog::getExistingDirectory(parent, u"选择合成图片的保存路径"_s, start);
    }

    QString choosePicture(QWidget* parent) override
    {
        return QFileDialog::getOpenFileName(parent, u"选择隐藏图"_s, QString(),
                                            u"图片 (*.jpg *.jpeg *.png *.bmp *.gif);;所有文件 (*)"_s);
    }

    bool openFolder(const QString& nativeFolder) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(nativeFolder));
    }
};

Desktop* g_desktop = nullptr;

} // namespace

Desktop& desktop()
{
    static QtDesktop real;
    return g_desktop ? *g_desktop : real;
}

void set_desktop(Desktop* d)
{
    g_desktop = d;
}

} // namespace qv::compose
