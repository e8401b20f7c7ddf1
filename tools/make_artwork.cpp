// Draws the program's design pictures into a folder (the repository's assets/):
//
//   card_background.png  408x480  the coupon card behind the card's labels and pictures
//   shop_logo.png        55x55    the shop logo shown until a product is collected
//   tag_badge.jpg        49x23    small tag above the current price
//   price_badge.png      65x25    "券后价" badge in front of the price after the coupon
//   messenger_icon.jpg   19x19    messenger icon in front of the watermark
//   placeholder.jpg      145x150  placeholder of the unused photo boxes
//   program_icon.png     48x48    window icon
//
// The places below follow the card's element layout, so that every caption sits on a
// fitting area: white shop name on red, red coupon value and black validity on the pale
// ticket, white claim caption on the red pill, grey texts on the white lower part.
//
// Usage: make_artwork <folder>     (run with QT_QPA_PLATFORM=offscreen without a display)
//        make_artwork --icons <folder>   the program icon for the desktop's icon theme

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

QFont cjkFont(int pixelSize, int weight = QFont::Normal)
{
    QFont font;
    font.setFamilies(
        {u"Microsoft YaHei"_s, u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s, u"Sans Serif"_s});
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QImage canvas(int w, int h, bool alpha, QColor fill = Qt::white)
{
    QImage image(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(alpha ? QColor(Qt::transparent) : fill);
    return image;
}

const QColor kRedTop(0xff, 0x4d, 0x4f);
const QColor kRedBottom(0xe3, 0x1b, 0x2d);

QImage cardBackground()
{
    QImage image = canvas(408, 480, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Red upper part with a gently curved lower edge.
    QPainterPath red;
    red.moveTo(0, 0);
    red.lineTo(408, 0);
    red.lineTo(408, 292);
    red.quadTo(204, 306, 0, 292);
    red.closeSubpath();
    QLinearGradient redGradient(0, 0, 0, 300);
    redGradient.setColorAt(0, kRedTop);
    redGradient.setColorAt(1, kRedBottom);
    p.fillPath(red, redGradient);

    // Soft light rays from behind the logo.
    p.save();
    p.setClipPath(red);
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(200.5, 70.5);
        p.rotate(i * 30.0 + 8);
        QPainterPath ray;
        ray.moveTo(0, 0);
        ray.lineTo(-18, -260);
        ray.lineTo(18, -260);
        ray.closeSubpath();
        p.fillPath(ray, QColor(255, 255, 255, 14));
        p.restore();
    }
    // Confetti dots.
    const QPoint dots[] = {{34, 30},   {62, 92},  {348, 28}, {378, 96},  {24, 140},
                           {388, 140}, {120, 20}, {290, 22}, {100, 120}, {310, 128}};
    for (int i = 0; i < 10; ++i) {
        p.setBrush(QColor(255, 236, 180, i % 2 ? 110 : 70));
        p.setPen(Qt::NoPen);
        const int r = 2 + i % 3;
        p.drawEllipse(dots[i], r, r);
    }
    p.restore();

    // Corner ribbon text.
    p.setPen(QColor(255, 255, 255, 200));
    p.setFont(cjkFont(12, QFont::Bold));
    p.drawText(QRect(12, 10, 120, 18), Qt::AlignLeft | Qt::AlignVCenter, u"店铺优惠券"_s);
    p.setFont(cjkFont(10));
    p.setPen(QColor(255, 255, 255, 150));
    p.drawText(QRect(276, 10, 120, 18), Qt::AlignRight | Qt::AlignVCenter, u"SHOP COUPON"_s);

    // White disc behind the shop logo (店标 at 173,43, 55x55).
    const QPointF logoCentre(200.5, 70.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(logoCentre, 38, 38);
    p.setBrush(Qt::white);
    p.drawEllipse(logoCentre, 33, 33);

    // Thin lines beside the shop name row (店名 at y 111..132, centred).
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(QPointF(40, 121.5), QPointF(110, 121.5));
    p.drawLine(QPointF(298, 121.5), QPointF(368, 121.5));
    p.setBrush(QColor(255, 255, 255, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(114, 121.5), 2, 2);
    p.drawEllipse(QPointF(294, 121.5), 2, 2);

    // The ticket: a pale left part for the value and validity, a warmer stub on the right
    // with the claim pill, notches at the tear line.
    const QRectF ticket(18, 158, 372, 128);
    const double tear = 236;
    QPainterPath ticketPath;
    ticketPath.addRoundedRect(ticket, 10, 10);
    QPainterPath notches;
    notches.addEllipse(QPointF(tear, ticket.top()), 9, 9);
    notches.addEllipse(QPointF(tear, ticket.bottom()), 9, 9);
    notches.addEllipse(QPointF(ticket.left(), ticket.center().y()), 7, 7);
    notches.addEllipse(QPointF(ticket.right(), ticket.center().y()), 7, 7);
    ticketPath = ticketPath.subtracted(notches);
    // A faint shadow under the ticket.
    p.fillPath(ticketPath.translated(0, 3), QColor(120, 0, 10, 60));
    p.save();
    p.setClipPath(ticketPath);
    QLinearGradient left(0, ticket.top(), 0, ticket.bottom());
    left.setColorAt(0, QColor(0xff, 0xfb, 0xf3));
    left.setColorAt(1, QColor(0xff, 0xf1, 0xdc));
    p.fillRect(QRectF(ticket.left(), ticket.top(), tear - ticket.left(), ticket.height()), left);
    QLinearGradient right(0, ticket.top(), 0, ticket.bottom());
    right.setColorAt(0, QColor(0xff, 0xe9, 0xc4));
    right.setColorAt(1, QColor(0xff, 0xdb, 0xa6));
    p.fillRect(QRectF(tear, ticket.top(), ticket.right() - tear, ticket.height()), right);
    p.restore();
    QPen dashed(QColor(0xe8, 0x9a, 0x7a), 1.2, Qt::DashLine);
    p.setPen(dashed);
    p.drawLine(QPointF(tear, ticket.top() + 12), QPointF(tear, ticket.bottom() - 12));

    // Small caption above the value (lqq at 136,179 and ￥ at 103,201 sit below it).
    p.setPen(QColor(0xd9, 0x6b, 0x4a));
    p.setFont(cjkFont(11));
    p.drawText(QRectF(30, 164, 190, 14), Qt::AlignLeft | Qt::AlignVCenter, u"满减优惠 · 下单立减"_s);
    // Hairline above the validity caption (透明标签3 at y 227, lqqx at y 249).
    p.setPen(QPen(QColor(0xf0, 0xd9, 0xc0), 1));
    p.drawLine(QPointF(34, 225.5), QPointF(222, 225.5));

    // Claim pill behind lqlq (252,199, 91x32; caption 21 px).
    const QRectF pill(244, 197, 104, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 20, 20, 70));
    p.drawRoundedRect(pill.translated(0, 2), 18, 18);
    QLinearGradient pillGradient(0, pill.top(), 0, pill.bottom());
    pillGradient.setColorAt(0, QColor(0xff, 0x5b, 0x3d));
    pillGradient.setColorAt(1, QColor(0xe8, 0x1e, 0x2c));
    p.setBrush(pillGradient);
    p.drawRoundedRect(pill, 18, 18);
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawRoundedRect(QRectF(pill.left() + 6, pill.top() + 2, pill.width() - 12, 12), 6, 6);
    p.setPen(QColor(0xc0, 0x4a, 0x2a));
    p.setFont(cjkFont(11));
    p.drawText(QRectF(tear + 4, 240, ticket.right() - tear - 8, 16), Qt::AlignHCenter | Qt::AlignVCenter,
               u"数量有限 先到先得"_s);
    p.setFont(cjkFont(11, QFont::Bold));
    p.setPen(QColor(0xe3, 0x1b, 0x2d));
    p.drawText(QRectF(tear + 4, 170, ticket.right() - tear - 8, 18), Qt::AlignHCenter | Qt::AlignVCenter,
               u"COUPON"_s);

    // White lower part: frame of the product picture (lqspt at 10,305, 136x135).
    p.setPen(QPen(QColor(0xe6, 0xe6, 0xe6), 1));
    p.setBrush(QColor(0xfa, 0xfa, 0xfa));
    p.drawRoundedRect(QRectF(8.5, 303.5, 139, 138), 4, 4);
    // Separator between the title and the prices.
    p.setPen(QPen(QColor(0xee, 0xee, 0xee), 1, Qt::DashLine));
    p.drawLine(QPointF(154, 352.5), QPointF(398, 352.5));
    // Light band under the price after the coupon (图片框5 at 154,414; price at 245,412).
    QLinearGradient band(150, 0, 400, 0);
    band.setColorAt(0, QColor(0xff, 0xf0, 0xf0));
    band.setColorAt(1, QColor(0xff, 0xff, 0xff));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(150, 409, 250, 38), 6, 6);
    // Footer hairline above the watermark row (wxt at 131,453; syz at 158,454).
    p.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 1));
    p.drawLine(QPointF(10, 448.5), QPointF(398, 448.5));
    // Card outline.
    p.setPen(QPen(QColor(0xe0, 0xe0, 0xe0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 407, 479));
    p.end();
    return image;
}

QImage shopLogo()
{
    QImage image = canvas(55, 55, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(20, 16), 40);
    fill.setColorAt(0, QColor(0xff, 0x9a, 0x4a));
    fill.setColorAt(1, QColor(0xf5, 0x3b, 0x3b));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 52, 52));
    // A shopping bag.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(16, 22, 23, 20), 3, 3);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(21, 13, 13, 16), 0, 180 * 16);
    p.setPen(QColor(0xf0, 0x4a, 0x3a));
    p.setFont(cjkFont(13, QFont::Bold));
    p.drawText(QRectF(16, 23, 23, 19), Qt::AlignCenter, u"店"_s);
    p.end();
    return image;
}

QImage tagBadge()
{
    QImage image = canvas(49, 23, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xff, 0x4d, 0x4f), 1));
    p.setBrush(QColor(0xff, 0xf1, 0xf0));
    p.drawRoundedRect(QRectF(0.5, 2.5, 47, 18), 3, 3);
    p.setPen(QColor(0xe3, 0x1b, 0x2d));
    p.setFont(cjkFont(12));
    p.drawText(QRectF(0.5, 2.5, 47, 18), Qt::AlignCenter, u"限时抢"_s);
    p.end();
    return image;
}

QImage priceBadge()
{
    QImage image = canvas(65, 25, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Kept inside 64x24: the box on the card is one pixel smaller than the picture.
    QLinearGradient fill(0, 0, 64, 0);
    fill.setColorAt(0, QColor(0xff, 0x6a, 0x3d));
    fill.setColorAt(1, QColor(0xe3, 0x1b, 0x2d));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 1, 63, 22), 4, 4);
    p.setPen(Qt::white);
    p.setFont(cjkFont(14, QFont::Bold));
    p.drawText(QRectF(0, 1, 63, 22), Qt::AlignCenter, u"券后价"_s);
    p.end();
    return image;
}

QImage messengerIcon()
{
    QImage image = canvas(19, 19, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x09, 0xbb, 0x07));
    QPainterPath bubble;
    bubble.addEllipse(QRectF(1, 2, 17, 13));
    QPainterPath tail;
    tail.moveTo(4, 12);
    tail.lineTo(3, 17.5);
    tail.lineTo(9, 14);
    tail.closeSubpath();
    p.drawPath(bubble.united(tail));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(6.5, 8.5), 1.4, 1.4);
    p.drawEllipse(QPointF(12.5, 8.5), 1.4, 1.4);
    p.end();
    return image;
}

QImage placeholder()
{
    QImage image = canvas(145, 150, false, QColor(0xe9, 0xe9, 0xe9));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xd2, 0xd2, 0xd2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 144, 149));
    // A picture symbol: frame, sun and hills.
    const QRectF frame(42, 38, 61, 46);
    p.setPen(QPen(QColor(0xb4, 0xb4, 0xb4), 2));
    p.setBrush(QColor(0xf6, 0xf6, 0xf6));
    p.drawRoundedRect(frame, 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xc8, 0xc8));
    p.drawEllipse(QPointF(86, 51), 5, 5);
    QPainterPath hills;
    hills.moveTo(46, 80);
    hills.lineTo(62, 60);
    hills.lineTo(74, 72);
    hills.lineTo(82, 64);
    hills.lineTo(99, 80);
    hills.closeSubpath();
    p.drawPath(hills);
    p.setPen(QColor(0x9a, 0x9a, 0x9a));
    p.setFont(cjkFont(13));
    p.drawText(QRectF(0, 96, 145, 20), Qt::AlignCenter, u"暂无图片"_s);
    p.end();
    return image;
}

// Drawn on a 48x48 grid and scaled, so that the desktop's icon sizes are drawn afresh
// rather than blown up from the 48 px picture.
QImage programIcon(int size = 48)
{
    QImage image = canvas(size, size, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 48.0, size / 48.0);
    QLinearGradient fill(0, 0, 0, 48);
    fill.setColorAt(0, kRedTop);
    fill.setColorAt(1, kRedBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 10, 10);
    // A ticket with notches.
    QPainterPath ticket;
    ticket.addRoundedRect(QRectF(7, 13, 34, 22), 3, 3);
    QPainterPath notches;
    notches.addEllipse(QPointF(7, 24), 3.5, 3.5);
    notches.addEllipse(QPointF(41, 24), 3.5, 3.5);
    p.fillPath(ticket.subtracted(notches), QColor(0xff, 0xf3, 0xdc));
    p.setPen(QPen(QColor(0xe3, 0x1b, 0x2d), 1, Qt::DotLine));
    p.drawLine(QPointF(31.5, 15), QPointF(31.5, 33));
    p.setPen(QColor(0xe3, 0x1b, 0x2d));
    p.setFont(cjkFont(15, QFont::Bold));
    p.drawText(QRectF(8, 13, 23, 22), Qt::AlignCenter, u"券"_s);
    p.end();
    return image;
}

// The program icon at the hicolor theme's usual sizes: <folder>/<n>x<n>/apps/quorvix.png.
int writeIcons(const QDir& dir)
{
    int failures = 0;
    QTextStream out(stdout);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = u"%1x%1/apps"_s.arg(size);
        const QString file = dir.filePath(folder + u"/quorvix.png"_s);
        const bool ok = QDir().mkpath(dir.filePath(folder)) &&
                        programIcon(size).convertToFormat(QImage::Format_ARGB32).save(file, "PNG", 0);
        out << (ok ? "wrote " : "FAILED ") << file << Qt::endl;
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() == 3 && args.at(1) == u"--icons"_s) {
        return writeIcons(QDir(args.at(2)));
    }
    if (args.size() != 2) {
        std::fputs("usage: make_artwork <folder>\n       make_artwork --icons <folder>\n", stderr);
        return 2;
    }
    const QDir dir(args.at(1));
    if (!QDir().mkpath(dir.path()))
        return 1;

    struct Output
    {
        QString name;
        QImage image;
        const char* format;
    };
    const Output outputs[] = {
        {u"card_background.png"_s, cardBackground(), "PNG"},
        {u"shop_logo.png"_s, shopLogo(), "PNG"},
        {u"tag_badge.jpg"_s, tagBadge(), "JPEG"},
        {u"price_badge.png"_s, priceBadge(), "PNG"},
        {u"messenger_icon.jpg"_s, messengerIcon(), "JPEG"},
        {u"placeholder.jpg"_s, placeholder(), "JPEG"},
        {u"program_icon.png"_s, programIcon(), "PNG"},
    };
    int failures = 0;
    QTextStream out(stdout);
    for (const Output& o : outputs) {
        // Pictures with transparency keep it; the others are stored as plain RGB.
        const QImage image = o.image.hasAlphaChannel() ? o.image.convertToFormat(QImage::Format_ARGB32)
                                                       : o.image.convertToFormat(QImage::Format_RGB32);
        // PNG: quality 0 is the strongest compression; JPEG: a high quality for small pictures.
        const int quality = qstrcmp(o.format, "PNG") == 0 ? 0 : 95;
        const bool ok = image.save(dir.filePath(o.name), o.format, quality);
        out << (ok ? "wrote " : "FAILED ") << dir.filePath(o.name) << ' ' << image.width() << 'x'
            << image.height() << Qt::endl;
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
