#pragma once
// The main window's controls that the rest of the program works with, typed and named
// for what they do. MainWindow fills every member while it builds its layout tables (a
// row names its member beside its layout name), and stops the program at start-up when
// a member is left empty or a row builds another kind of control than its member holds.
// The objectName of each control stays its layout name ("cjdz", "店名"): tests and
// screenshots find controls by it.
//
// Controls that nothing outside the window uses (form captions, the decorative card
// pictures, placeholder photo boxes) and the marker parameter boxes (which show the
// texts of the program's marker tables; the logic reads the tables) are not here.

#include <array>
#include <cstddef>

class QAction;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qv::ui {

class Canvas;
class PictureBox;
class StatusBar;
class TabContainer;
class TransparentLabel;

struct MainControls
{
    static constexpr const char* kName = "MainControls";

    // --- The address row and the window's frame
    QLineEdit* productAddress = nullptr;       // cjdz: the product page address the user pastes
    QPushButton* collectButton = nullptr;      // yjcj "一键采集"
    QPushButton* clearAddressButton = nullptr; // yjcj3 "清空": empties productAddress
    StatusBar* statusBar = nullptr;            // 状态条1: progress and results
    TabContainer* tabs = nullptr;              // 高级选择夹1: pages 优惠券, 图片, 评论
    Canvas* centringCanvas = nullptr;          // 画板1: hidden, a photo drawn centred
    Canvas* fittingCanvas = nullptr;           // 画板2: hidden, the photo fitted to the card

    // --- Page 优惠券: the designer's boxes, each bound to a label of the card
    QLineEdit* shopTitle = nullptr;          // gbt → cardShopName
    QCheckBox* hideShopLogo = nullptr;       // ycdb
    QCheckBox* hideShopTitle = nullptr;      // ycdm
    QLineEdit* couponValue = nullptr;        // gjg → cardCouponValue
    QLineEdit* discountRate = nullptr;       // zkl
    QLineEdit* validityPeriod = nullptr;     // gqx → cardValidity
    QLineEdit* claimCaption = nullptr;       // glq → cardClaimButton
    QPlainTextEdit* productTitle = nullptr;  // gspbt → cardTitle
    QLineEdit* currentPrice = nullptr;       // gxj → cardCurrentPrice
    QPushButton* makePricesButton = nullptr; // scjg "生成价格"
    QLineEdit* priceAfterCoupon = nullptr;   // gqj → cardPriceAfterCoupon
    QLineEdit* promotionLink = nullptr;      // tgl "推广链接": the promoter's own link (empty: cjdz)
    QCheckBox* showQrCode = nullptr;         // xsewm "显示二维码": shows cardQrCode
    QPushButton* qrSmaller = nullptr;        // ewmsx "缩小": the QR code's modules
    QPushButton* qrLarger = nullptr;         // ewmfd "放大"
    QPlainTextEdit* postTemplate = nullptr;  // wamb "文案模板": what 复制文案 fills
    QPushButton* copyCardButton = nullptr;   // fztp "复制图片": the card onto the clipboard
    QPushButton* copyPostButton = nullptr;   // fzwa "复制文案": the filled template onto it
    QPlainTextEdit* watermarkText = nullptr; // gwz → cardWatermark
    QPushButton* watermarkSmaller = nullptr; // dxx "减小"
    QPushButton* watermarkLarger = nullptr;  // dxd "加大"
    QPushButton* watermarkSong = nullptr;    // syst "宋体"
    QPushButton* watermarkHei = nullptr;     // syht "黑体"
    QPushButton* resetCardButton = nullptr;  // szsy1 "重置券图"
    QPushButton* watermarkRed = nullptr;     // syhs
    QPushButton* watermarkYellow = nullptr;  // syshs
    QPushButton* watermarkBlue = nullptr;    // syls
    QPushButton* watermarkGreen = nullptr;   // sylvs
    QPushButton* saveCardButton = nullptr;   // bcto "保存图片"
    QCheckBox* hideMessengerIcon = nullptr;  // ycwxtb
    QCheckBox* watermarkBold = nullptr;      // syjc
    QCheckBox* watermarkItalic = nullptr;    // syqx
    QCheckBox* watermarkStrikeOut = nullptr; // ycwxtb3

    // --- The coupon card (图片框1) and its elements
    PictureBox* card = nullptr;                       // 图片框1
    TransparentLabel* cardPriceAfterCoupon = nullptr; // lqqhj
    TransparentLabel* cardPriceAfterYuan = nullptr;   // lqqhqb "￥"
    TransparentLabel* cardCurrentPrice = nullptr;     // lqxj "现价：…"
    TransparentLabel* cardWatermark = nullptr;        // syz
    TransparentLabel* cardTitle = nullptr;            // lqspbt
    TransparentLabel* cardValidity = nullptr;         // lqqx
    TransparentLabel* cardClaimButton = nullptr;      // lqlq
    TransparentLabel* cardCouponValue = nullptr;      // lqq
    TransparentLabel* cardCouponYuan = nullptr;       // lqqb "￥"
    TransparentLabel* cardShopName = nullptr;         // 店名
    PictureBox* cardMessengerIcon = nullptr;          // wxt, left of the watermark
    PictureBox* cardProductPicture = nullptr;         // lqspt
    PictureBox* cardShopLogo = nullptr;               // 店标
    PictureBox* cardQrCode = nullptr;                 // ewm: the promotion link's QR code

    // --- Page 图片
    PictureBox* photo1 = nullptr; // tp1..tp3: the review photos
    PictureBox* photo2 = nullptr;
    PictureBox* photo3 = nullptr;
    QCheckBox* photoTick1 = nullptr; // xztp1..xztp3: photo chosen for composing
    QCheckBox* photoTick2 = nullptr;
    QCheckBox* photoTick3 = nullptr;
    PictureBox* preview = nullptr;                // hcylt: the coupon or hidden picture
    QLineEdit* saveFolder = nullptr;              // bclj: where composites go
    QPushButton* chooseFolderButton = nullptr;    // ghbclj "更换路径"
    QCheckBox* useHiddenPicture = nullptr;        // yyct
    QCheckBox* autoClear = nullptr;               // zdqkhct: empty the save folder on collecting
    QPushButton* nextPhotosButton = nullptr;      // hypt "换一批图"
    QPushButton* selectAllButton = nullptr;       // qxtp "全选"
    QPushButton* composeButton = nullptr;         // sctp "合成图片"
    QPushButton* openPhotoFolderButton = nullptr; // qxtp1 "查看原图"
    QPushButton* copyComposite1 = nullptr;        // fzhct1..3 "复制合成图1": the last click's composites
    QPushButton* copyComposite2 = nullptr;
    QPushButton* copyComposite3 = nullptr;
    QPushButton* openSaveFolderButton = nullptr; // dkwjj "打开文件夹": the save folder bclj
    QLineEdit* photoSwapFlag = nullptr;          // 换图采集: hidden, "0" after a collection
    QLineEdit* saveHintFlag = nullptr;           // bctjy: hidden, "1" after a collection

    // --- Page 评论
    QPlainTextEdit* reviewCollection = nullptr; // cjpl: every review collected
    QPlainTextEdit* reviewHeader = nullptr;     // bjpl1: put before a review by addHeaderButton
    QCheckBox* pickShortReviews = nullptr;      // sjscpl "随机生成"
    QPlainTextEdit* reviewEditor = nullptr;     // bjpl: the review being edited
    QPushButton* nextReviewsButton = nullptr;   // cxsc "换一批评语"
    QPushButton* copyReviewButton = nullptr;    // qk1 "复制评语"
    QPushButton* clearEditorButton = nullptr;   // qk "清空编辑区"
    QPushButton* addHeaderButton = nullptr;     // qk2 "添加评语头"

    // --- Menu 评论: options of the review collection, and the export
    QAction* multiPageReviews = nullptr;    // 采集多页评论 (checkable)
    QAction* reviewPageCount = nullptr;     // 设置页数…
    QAction* includeFollowUps = nullptr;    // 包含追评 (checkable)
    QAction* photoReviewsOnly = nullptr;    // 只采集有图评论 (checkable)
    QAction* dropRepeatedReviews = nullptr; // 去除重复评论 (checkable)
    QAction* exportReviews = nullptr;       // 导出评论…

    // --- Menu 批量
    QAction* batchCollect = nullptr; // 批量采集…: opens the batch window

    std::array<PictureBox*, 3> photos() const { return {photo1, photo2, photo3}; }
    std::array<QCheckBox*, 3> photoTicks() const { return {photoTick1, photoTick2, photoTick3}; }
    std::array<QPushButton*, 3> compositeCopies() const
    {
        return {copyComposite1, copyComposite2, copyComposite3};
    }

    // Every member is a pointer: MainWindow checks them all at start-up by this count.
    static constexpr std::size_t kMemberCount = 91;
};

} // namespace qv::ui
