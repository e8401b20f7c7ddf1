#pragma once
// Getting a product into a chat group: the QR code of the promoter's link on the card
// (推广链接, 显示二维码, 缩小/放大), the card onto the clipboard (复制图片) and the post
// text filled from the product's boxes (复制文案).

#include "common/text.h"
#include "coupon/post_text.h"

#include <QObject>
#include <QPoint>

#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace qv::ui {
class MainWindow;
struct MainControls;
} // namespace qv::ui

namespace qv::coupon {

class Card;

// Pixels a module of the QR code, as 缩小 and 放大 step through them.
inline constexpr int kQrSmallest = 2;
inline constexpr int kQrLargest = 8;
inline constexpr int kQrDefault = 3;
// The card dragged out of the program, as a file in the work folder (UTF-8).
inline constexpr const char* kCardDragFileName = "优惠券.png";

class Share final : public QObject
{
    Q_OBJECT
public:
    Share(ui::MainWindow& main, const ui::MainControls& controls);

    // The link the code and {推广链接} stand for: the promoter's own, else the product
    // page address in cjdz.
    QString promotionLink() const;

    int qrModulePixels() const { return modulePixels_; }
    // Sets the module size (kept within kQrSmallest..kQrLargest) and redraws the code.
    void setQrModulePixels(int pixels);
    // Moves the code to `place` on the card, kept inside it.
    void setQrPlace(QPoint place);
    QPoint qrPlace() const;
    // Redraws the code from the link and the size and shows it while 显示二维码 is ticked
    // (and there is a link that fits a code).
    void updateQrCode();

    // The card's content with this link: what the post text is filled from.
    collect::CardContent content() const;
    // The template in wamb, filled.
    QString postText() const;

    void copyCardPicture();
    void copyPostText();
    // What a drag of the card carries: the picture, and the file kCardDragFileName in the
    // work folder, written for the receiver.
    std::unique_ptr<QMimeData> cardDragData() const;

signals:
    // The box, the size or the place of the code changed: what the settings keep.
    void qrSettingsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const ui::MainControls& controls_;
    const Card& card_;
    int modulePixels_ = kQrDefault;
};

// Attaches the share part to the window, once; a second call answers the one there.
Share& install_share(ui::MainWindow& main);

} // namespace qv::coupon
