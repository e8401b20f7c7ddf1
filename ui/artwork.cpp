#include "ui/artwork.h"

#include <QFile>

// The resources live in this static library; nothing would pull their object file into
// the program unless something calls their initialiser.
static void initUiResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace qv::ui {

QByteArray artworkBytes(const QString& resourcePath)
{
    static const bool initialised = (initUiResources(), true);
    (void)initialised;
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace qv::ui
