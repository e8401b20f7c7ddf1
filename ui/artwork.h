#pragma once
// The design pictures, built into the program as resources (drawn by tools/make_artwork).

#include <QByteArray>
#include <QString>

namespace qv::ui {

namespace artwork {
inline const QString cardBackground = QStringLiteral(":/assets/card_background.png"); // 408x480, 图片框1
inline const QString shopLogo = QStringLiteral(":/assets/shop_logo.png");             // 55x55, 店标
inline const QString tagBadge = QStringLiteral(":/assets/tag_badge.jpg");             // 49x23, 图片框4
inline const QString priceBadge = QStringLiteral(":/assets/price_badge.png");         // 65x25, 图片框5
inline const QString messengerIcon = QStringLiteral(":/assets/messenger_icon.jpg");   // 19x19, wxt
inline const QString placeholder = QStringLiteral(":/assets/placeholder.jpg");        // 145x150, tp4..tp12
inline const QString programIcon = QStringLiteral(":/assets/program_icon.png");       // 48x48
} // namespace artwork

// The bytes of a design picture (empty if the name is unknown).
QByteArray artworkBytes(const QString& resourcePath);

} // namespace qv::ui
