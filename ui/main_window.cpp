/*
 * Builds the main window and fills the MainControls facade that the rest of the program reaches
 * its controls through. Most controls come from layout tables: buildControls creates each row's
 * control and, through the row's slot, stores it in controls_, while the card, photo ticks, menus,
 * canvases and status bar are made by hand and assigned directly. The constructor runs the
 * builders in a fixed order (menus, tab pages, client row, status bar, canvases, parameter boxes)
 * and calls checkComplete last, so a facade member that nothing filled stops the program at
 * start-up. closeEvent reports an accepted close through the closing signal.
 */
#include "ui/main_window.h"

#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/layout.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <string_view>
#include <utility>
#include <vector>

namespace qv::ui {

using namespace Qt::Literals::StringLiterals;

namespace {

using K = ControlKind;
using M = MainControls;

// Directly on the window's client area (the tab container and the status bar apart).
const ControlSpec<MainControls> kClientControls[] = {
    {K::TransparentLabel, u"透明标签21", 9, 535, 62, 24, u"商品地址："},
    {K::Edit, u"cjdz", 68, 536, 460, 24, u"", NoFlags, &M::productAddress},
    {K::Button, u"yjcj", 531, 535, 80, 24, u"一键采集", NoFlags, &M::collectButton},
    {K::Button, u"yjcj3", 616, 535, 48, 24, u"清空", NoFlags, &M::clearAddressButton},
};

// Page "优惠券": the settings beside the card.
const ControlSpec<MainControls> kSettingsGroup[] = {
    {K::TransparentLabel, u"透明标签14", 10, 18, 54, 24, u"店铺标题："},
    {K::Edit, u"gbt", 68, 18, 202, 24, u"", NoFlags, &M::shopTitle},
    {K::CheckBox, u"ycdb", 278, 18, 102, 24, u"隐藏店铺图标", NoFlags, &M::hideShopLogo},
    {K::CheckBox, u"ycdm", 382, 18, 95, 24, u"隐藏店铺标题", NoFlags, &M::hideShopTitle},
    {K::TransparentLabel, u"透明标签11", 10, 50, 54, 24, u"领券价格："},
    {K::Edit, u"gjg", 68, 50, 202, 24, u"", NoFlags, &M::couponValue},
    {K::TransparentLabel, u"透明标签1", 279, 50, 54, 24, u"折扣率："},
    {K::Edit, u"zkl", 326, 50, 152, 24, u"0.5", NoFlags, &M::discountRate},
    {K::TransparentLabel, u"透明标签12", 9, 82, 53, 24, u"使用期限："},
    {K::Edit, u"gqx", 68, 83, 202, 24, u"2018.11.11-2018.12.12", NoFlags, &M::validityPeriod},
    {K::TransparentLabel, u"透明标签13", 9, 115, 53, 24, u"领券按钮："},
    {K::Edit, u"glq", 68, 116, 202, 24, u"立即领券", NoFlags, &M::claimCaption},
    {K::TransparentLabel, u"透明标签15", 9, 150, 54, 24, u"商品标题："},
    {K::MultiEdit, u"gspbt", 68, 150, 202, 56, u"", NoFlags, &M::productTitle},
    {K::TransparentLabel, u"透明标签16", 8, 215, 54, 24, u"商品现价："},
    {K::Edit, u"gxj", 68, 215, 124, 24, u"", NoFlags, &M::currentPrice},
    {K::Button, u"scjg", 196, 214, 74, 24, u"生成价格", NoFlags, &M::makePricesButton},
    {K::TransparentLabel, u"透明标签17", 8, 247, 54, 24, u"用券价格："},
    {K::Edit, u"gqj", 68, 247, 202, 24, u"", NoFlags, &M::priceAfterCoupon},
    // Sharing: the promoter's own link (its QR code on the card), the post text's template
    // and the copies for a chat, in the column right of the product boxes.
    {K::TransparentLabel, u"透明标签25", 279, 83, 58, 24, u"推广链接："},
    {K::Edit, u"tgl", 338, 83, 140, 24, u"", NoFlags, &M::promotionLink, u"推广链接"},
    {K::CheckBox, u"xsewm", 279, 116, 86, 24, u"显示二维码", NoFlags, &M::showQrCode, u"显示二维码"},
    {K::Button, u"ewmsx", 369, 116, 52, 24, u"缩小", NoFlags, &M::qrSmaller, u"缩小"},
    {K::Button, u"ewmfd", 426, 116, 52, 24, u"放大", NoFlags, &M::qrLarger, u"放大"},
    {K::TransparentLabel, u"透明标签26", 279, 150, 58, 24, u"文案模板："},
    {K::ScrollEdit, u"wamb", 338, 150, 140, 89, u"", NoFlags, &M::postTemplate, u"文案模板"},
    {K::Button, u"fztp", 279, 247, 97, 24, u"复制图片", NoFlags, &M::copyCardButton, u"复制图片"},
    {K::Button, u"fzwa", 381, 247, 97, 24, u"复制文案", NoFlags, &M::copyPostButton, u"复制文案"},
    {K::GroupBox, u"分组框2", 7, 278, 471, 198},
};

// Rows placed inside the group box 分组框2, which the last row of kSettingsGroup creates, so these
// coordinates are relative to that box and not to the page.
const ControlSpec<MainControls> kWatermarkGroup[] = {
    {K::TransparentLabel, u"透明标签18", 25, 21, 35, 24, u"文字："},
    {K::MultiEdit, u"gwz", 62, 21, 297, 67, u"在这里设置水印", NoFlags, &M::watermarkText},
    {K::TransparentLabel, u"透明标签19", 25, 95, 35, 24, u"大小："},
    {K::Button, u"dxx", 62, 96, 71, 24, u"减小", NoFlags, &M::watermarkSmaller},
    {K::Button, u"dxd", 137, 96, 71, 24, u"加大", NoFlags, &M::watermarkLarger},
    {K::Button, u"syst", 213, 96, 71, 24, u"宋体", NoFlags, &M::watermarkSong},
    {K::Button, u"syht", 288, 96, 71, 24, u"黑体", NoFlags, &M::watermarkHei},
    {K::Button, u"szsy1", 366, 96, 98, 24, u"重置券图", NoFlags, &M::resetCardButton},
    {K::TransparentLabel, u"透明标签20", 25, 128, 35, 24, u"颜色："},
    {K::Button, u"syhs", 62, 129, 71, 24, u"红色", NoFlags, &M::watermarkRed},
    {K::Button, u"syshs", 137, 129, 71, 24, u"黄色", NoFlags, &M::watermarkYellow},
    {K::Button, u"syls", 213, 129, 71, 24, u"蓝色", NoFlags, &M::watermarkBlue},
    {K::Button, u"sylvs", 288, 129, 71, 24, u"绿色", NoFlags, &M::watermarkGreen},
    {K::Button, u"bcto", 366, 128, 98, 62, u"保存图片", NoFlags, &M::saveCardButton},
    {K::CheckBox, u"ycwxtb", 24, 162, 102, 24, u"隐藏微信图标", NoFlags, &M::hideMessengerIcon},
    {K::CheckBox, u"syjc", 128, 162, 79, 24, u"文字加粗", NoFlags, &M::watermarkBold},
    {K::CheckBox, u"syqx", 208, 163, 79, 24, u"文字倾斜", NoFlags, &M::watermarkItalic},
    {K::CheckBox, u"ycwxtb3", 288, 163, 77, 24, u"加删除线", NoFlags, &M::watermarkStrikeOut},
    // Last, so that it covers the group box's top frame line.
    {K::Label, u"标签7", 13, 0, 50, 16, u"水印设置"},
};

// Caption colours shared by several card labels below; rows with a colour used once give it
// inline.
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kGrey = qRgb(96, 96, 96);

// The coupon card's labels, in the card's stored order (see kCardOrder).
struct CardLabelRow
{
    // Name, geometry, caption and font of one card label, passed unchanged to buildCardLabel.
    CardLabelSpec spec;
    // Facade member that receives the label; nullptr for a caption nothing outside the card uses,
    // such as 透明标签3, and buildCard then stores it nowhere.
    TransparentLabel* MainControls::*slot;
};

// buildCard finds rows by name, not by position: a row whose name is absent from kCardOrder is
// never built. Each name here must also differ from every name in kCardPictures, or one entry in
// kCardOrder would build both.
const CardLabelRow kCardLabels[] = {
    // name, place, size, caption, face, px, weight, colour, centred, wrap, draggable
    {{u"lqqhj", 245, 412, 47, 32, u"00", u"微软雅黑", 32, 400, kRed, false, false, true},
     &M::cardPriceAfterCoupon},
    {{u"lqqhqb", 224, 424, 16, 16, u"￥", u"黑体", 16, 400, kRed, false, false, true},
     &M::cardPriceAfterYuan},
    {{u"lqxj", 155, 388, 76, 16, u"现价：", u"", 14, 400, kGrey, false, false, false}, &M::cardCurrentPrice},
    {{u"syz", 158, 454, 121, 16, u"在这里设置水印", u"", 16, 400, qRgb(128, 160, 128), false, false, true},
     &M::cardWatermark},
    {{u"lqspbt", 154, 307, 253, 38, u"商品标题", u"", 19, 400, kGrey, false, true, true}, &M::cardTitle},
    {{u"lqqx", 71, 249, 155, 24, u"2018.11.11-2018.12.12", u"", 14, 400, qRgb(0, 0, 0), false, false, true},
     &M::cardValidity},
    {{u"lqlq", 252, 199, 91, 32, u"立即领券", u"微软雅黑", 21, 400, kWhite, false, false, true},
     &M::cardClaimButton},
    {{u"透明标签3", 114, 227, 66, 24, u"使用期限", u"", 14, 700, qRgb(192, 192, 192), false, false, false},
     nullptr},
    {{u"lqq", 136, 179, 31, 40, u"0", u"微软雅黑", 48, 400, kRed, false, false, true}, &M::cardCouponValue},
    {{u"lqqb", 103, 201, 16, 16, u"￥", u"黑体", 20, 400, kRed, false, false, true}, &M::cardCouponYuan},
    {{u"店名", 158, 111, 84, 21, u"店铺标题", u"宋体", 21, 400, kWhite, true, false, true}, &M::cardShopName},
};

// One picture on the card; the two tables are kept apart because pictures take artwork and a fit
// mode instead of a font.
struct CardPictureSpec
{
    const char16_t* name;
    int x, y, w, h;
    // Pointer to one of the artwork strings; buildCard passes it through artworkBytes, and with
    // nullptr it calls no setPicture, leaving the box empty until other code sets a picture.
    const QString* artwork; // nullptr: empty
    // true switches the box to PictureBox::Fit::Natural; false leaves the box's own fit mode in
    // place.
    bool natural;           // drawn at its own size (fixed artwork)
    bool draggable;
    // nullptr for the decorative badges 图片框5 and 图片框4, which only the card itself holds.
    PictureBox* MainControls::*slot;
};

// ewm must stay in this table and in kCardOrder: buildCard calls cardQrCode->raise() right after
// building, before checkComplete could name the empty member.
const CardPictureSpec kCardPictures[] = {
    {u"图片框5", 154, 414, 64, 24, &artwork::priceBadge, true, false, nullptr},
    {u"图片框4", 154, 359, 48, 23, &artwork::tagBadge, true, false, nullptr},
    {u"wxt", 131, 453, 20, 20, &artwork::messengerIcon, true, false, &M::cardMessengerIcon},
    {u"lqspt", 10, 305, 136, 135, nullptr, false, false, &M::cardProductPicture},
    {u"店标", 173, 43, 55, 55, &artwork::shopLogo, false, true, &M::cardShopLogo},
    // The promotion link's QR code: hidden until 显示二维码 is ticked, so the card stays
    // as it was for everyone else; its picture, size and place come from the share part.
    {u"ewm", 300, 6, 0, 0, nullptr, true, true, &M::cardQrCode},
};

// The card's children in their stored order. Qt stacks later siblings on top; the
// labels are raised over the pictures afterwards so a dragged caption never disappears
// behind the logo or the product picture.
const char16_t* const kCardOrder[] = {u"图片框5", u"lqqhj",  u"lqqhqb", u"lqxj", u"图片框4", u"syz",
                                      u"wxt",     u"lqspbt", u"lqspt",  u"lqqx", u"lqlq",    u"透明标签3",
                                      u"lqq",     u"lqqb",   u"店名",   u"店标", u"ewm"};

// Page "图片".
const ControlSpec<MainControls> kPicturesPage[] = {
    {K::TransparentLabel, u"透明标签2", 8, 26, 104, 16, u"下方为采集图片："},
    // The composites of the last 合成图片 for a chat, and the folder that holds them.
    {K::Button, u"fzhct1", 160, 23, 98, 22, u"复制合成图1", Disabled, &M::copyComposite1, u"复制合成图1"},
    {K::Button, u"fzhct2", 264, 23, 98, 22, u"复制合成图2", Disabled, &M::copyComposite2, u"复制合成图2"},
    {K::Button, u"fzhct3", 368, 23, 98, 22, u"复制合成图3", Disabled, &M::copyComposite3, u"复制合成图3"},
    {K::Button, u"dkwjj", 510, 23, 98, 22, u"打开文件夹", NoFlags, &M::openSaveFolderButton, u"打开文件夹"},
    {K::GreyPicture, u"tp1", 7, 47, 145, 150, u"", NoFlags, &M::photo1},
    {K::GreyPicture, u"tp2", 159, 47, 145, 150, u"", NoFlags, &M::photo2},
    {K::GreyPicture, u"tp3", 311, 47, 145, 150, u"", NoFlags, &M::photo3},
    {K::Placeholder, u"tp4", 463, 47, 145, 150},
    {K::Placeholder, u"tp5", 7, 205, 145, 150},
    {K::Placeholder, u"tp6", 159, 205, 145, 150},
    {K::Placeholder, u"tp7", 311, 205, 145, 150},
    {K::Placeholder, u"tp8", 463, 205, 145, 150},
    {K::Placeholder, u"tp9", 7, 364, 145, 150},
    {K::Placeholder, u"tp10", 159, 364, 145, 150},
    {K::Placeholder, u"tp11", 311, 364, 145, 150},
    {K::Placeholder, u"tp12", 463, 364, 145, 150},
    {K::TransparentLabel, u"透明标签6", 615, 26, 153, 16, u"下方为合成第二张图预览："},
    {K::GreyPicture, u"hcylt", 615, 47, 297, 308, u"", NoFlags, &M::preview},
    {K::TransparentLabel, u"透明标签7", 616, 368, 55, 16, u"保存路径："},
    {K::Edit, u"bclj", 674, 364, 238, 24, u"C:\\Quorvix\\合成图", NoFlags, &M::saveFolder},
    {K::Button, u"ghbclj", 837, 393, 75, 40, u"更换路径", NoFlags, &M::chooseFolderButton},
    {K::CheckBox, u"yyct", 618, 392, 214, 24, u"选中为使用隐藏图，不选为优惠券图", NoFlags,
     &M::useHiddenPicture},
    {K::CheckBox, u"zdqkhct", 618, 415, 215, 24, u"一键采集后自动清空之前合成的图片", NoFlags, &M::autoClear},
    {K::Button, u"hypt", 616, 440, 160, 35, u"换一批图", Disabled, &M::nextPhotosButton},
    {K::Button, u"qxtp", 784, 440, 128, 35, u"全选", NoFlags, &M::selectAllButton},
    {K::Button, u"sctp", 616, 480, 160, 35, u"合成图片", BoldSmall, &M::composeButton},
    {K::Button, u"qxtp1", 784, 480, 128, 35, u"查看原图", NoFlags, &M::openPhotoFolderButton},
};

// Page "评论".
const ControlSpec<MainControls> kReviewsPage[] = {
    {K::TransparentLabel, u"透明标签22", 8, 26, 128, 16, u"下方为评语内容采集区："},
    {K::ScrollEdit, u"cjpl", 8, 47, 448, 465, u"", NoFlags, &M::reviewCollection},
    {K::TransparentLabel, u"透明标签24", 463, 26, 97, 16, u"评语头编辑区："},
    {K::ScrollEdit, u"bjpl1", 463, 47, 448, 161, u"", NoFlags, &M::reviewHeader},
    {K::TransparentLabel, u"透明标签23", 464, 218, 128, 16, u"下方为评语内容编辑区："},
    {K::CheckBox, u"sjscpl", 835, 219, 69, 16, u"随机生成", Checked, &M::pickShortReviews},
    {K::ScrollEdit, u"bjpl", 463, 244, 448, 232, u"", NoFlags, &M::reviewEditor},
    {K::Button, u"cxsc", 463, 481, 135, 30, u"换一批评语", Disabled, &M::nextReviewsButton},
    {K::Button, u"qk1", 605, 481, 98, 30, u"复制评语", NoFlags, &M::copyReviewButton},
    {K::Button, u"qk", 709, 481, 98, 30, u"清空编辑区", NoFlags, &M::clearEditorButton},
    {K::Button, u"qk2", 813, 481, 98, 30, u"添加评语头", NoFlags, &M::addHeaderButton},
};

// The hidden parameter boxes, at their places outside the visible area. The marker boxes
// are filled by the modules that own the marker tables (fillParameterBoxes).
std::vector<ParameterSpec<MainControls>> clientParameters()
{
    // Seven boxes side by side at y 520, x from 936 to 1400. None has a slot, so bindSlot does
    // nothing for them; their texts arrive later by name through fillParameterBoxes.
    return {
        {u"hqdpbt2", 936, 520, 64, 24, ""},  {u"hqdpbt1", 1016, 520, 64, 24, ""},
        {u"hqtbjg2", 1088, 520, 64, 24, ""}, {u"hqtbjg1", 1168, 520, 64, 24, ""},
        {u"hqtbzt2", 1248, 520, 64, 24, ""}, {u"hqtbzt1", 1328, 520, 64, 24, ""},
        {u"rgv587", 1400, 520, 64, 24, ""},
    };
}

// Only 换图采集 and bctjy have facade members; they start with "0" and "1" and are 16 px wide instead
// of 64.
std::vector<ParameterSpec<MainControls>> picturesParameters()
{
    return {
        {u"hqtpz", 359, -2, 64, 24, ""},
        {u"hqtpy", 456, -2, 64, 24, ""},
        {u"换图采集", 432, -2, 16, 24, "0", false, &M::photoSwapFlag},
        {u"bctjy", 632, -2, 16, 24, "1", false, &M::saveHintFlag},
    };
}

std::vector<ParameterSpec<MainControls>> reviewsParameters()
{
    // Six boxes on the reviews page at y 0, none bound to the facade; they start empty.
    return {
        {u"hqpl", 408, 0, 64, 24, ""}, {u"hqpl2", 488, 0, 64, 24, ""}, {u"jg1", 560, 0, 64, 24, ""},
        {u"jg2", 632, 0, 64, 24, ""},  {u"hqztd", 704, 0, 64, 24, ""}, {u"hqztd2", 776, 0, 64, 24, ""},
    };
}

// Makes the 408x480 card at 9,32 on the coupon page with its background artwork, then creates its
// children in kCardOrder sequence. For each name it searches both tables, so a name matching one
// row in either table builds exactly one child; for example "图片框5" builds the price badge first
// and "lqqhj" builds its label second.
void buildCard(QWidget* page, MainControls& c)
{
    auto* card = new PictureBox(page);
    card->setObjectName(u"图片框1"_s);
    card->setGeometry(9, 32, 408, 480);
    card->setFit(PictureBox::Fit::Natural);
    card->setPicture(artworkBytes(artwork::cardBackground));
    c.card = card;

    // Labels in creation order, kept so that they can be raised together once every picture
    // exists.
    std::vector<QWidget*> labels;
    for (const char16_t* name : kCardOrder) {
        for (const CardLabelRow& row : kCardLabels) {
            if (std::u16string_view(row.spec.name) != name)
                continue;
            TransparentLabel* label = buildCardLabel(card, row.spec);
            // Unbound captions are still created and raised; they just get no facade member.
            if (row.slot != nullptr)
                c.*row.slot = label;
            labels.push_back(label);
        }
        for (const CardPictureSpec& spec : kCardPictures) {
            if (std::u16string_view(spec.name) != name)
                continue;
            // Parented to the card, so the geometry below is in card coordinates and the picture
            // moves and hides with the card.
            auto* picture = new PictureBox(card);
            picture->setObjectName(QString::fromUtf16(spec.name));
            picture->setGeometry(spec.x, spec.y, spec.w, spec.h);
            if (spec.natural)
                picture->setFit(PictureBox::Fit::Natural);
            if (spec.artwork != nullptr)
                picture->setPicture(artworkBytes(*spec.artwork));
            // Set from the row every time, so false is applied explicitly to the fixed badges and
            // the product picture.
            picture->setDraggable(spec.draggable);
            if (spec.slot != nullptr)
                c.*spec.slot = picture;
        }
    }
    // raise puts each label on top of all its siblings in turn, so after the loop every label lies
    // above every picture and the labels keep their kCardOrder stacking among themselves: 店名,
    // raised last, is the topmost label.
    for (QWidget* label : labels)
        label->raise();
    // Over everything: a caption across the code would stop a scanner reading it.
    c.cardQrCode->raise();
    // Hidden only after it has been raised, so it keeps its top place in the stack whenever it is
    // shown again.
    c.cardQrCode->hide();
    // The picture box shows no text of its own, so it is given a name for assistive technology
    // here.
    c.cardQrCode->setAccessibleName(u"二维码"_s);
}

// Left side: the card; right side: the settings group 分组框1 at 426,26, 486 px square, which holds
// both tables of settings.
void buildCouponPage(QWidget* page, MainControls& c)
{
    buildCard(page, c);

    auto* settings = new QGroupBox(page);
    settings->setObjectName(u"分组框1"_s);
    settings->setGeometry(426, 26, 486, 486);
    // Rows are parented to the group box, so their coordinates are relative to it; the last row
    // creates 分组框2.
    buildControls(settings, kSettingsGroup, c);
    // Must come after the previous call: 分组框2 exists only once kSettingsGroup has been built, and
    // it is looked up by its object name.
    buildControls(child<QWidget>(settings, "分组框2"), kWatermarkGroup, c);
}

// Builds the 图片 page's controls, then puts a tick box on each of the three review photos, then the
// hidden parameter boxes.
void buildPicturesPage(QWidget* page, MainControls& c)
{
    buildControls(page, kPicturesPage, c);
    // Pairs each photo member with its tick member; it reads photo1..photo3, so it depends on
    // buildControls having already filled them from kPicturesPage.
    const std::pair<PictureBox * M::*, QCheckBox * M::*> ticks[] = {
        {&M::photo1, &M::photoTick1}, {&M::photo2, &M::photoTick2}, {&M::photo3, &M::photoTick3}};
    int n = 1;
    for (const auto& [photo, tickSlot] : ticks) {
        // Parented to the photo box itself, so 8,8 is the photo's top-left corner and the tick
        // moves with it.
        auto* tick = new QCheckBox(c.*photo);
        // n counts 1, 2, 3 over the pairs, giving the names xztp1, xztp2 and xztp3.
        tick->setObjectName(u"xztp"_s + QString::number(n++));
        tick->setGeometry(8, 8, 13, 13);
        c.*tickSlot = tick;
    }
    buildParameterBoxes(page, picturesParameters(), c);
}

// Only table rows and parameter boxes; nothing on this page is made by hand.
void buildReviewsPage(QWidget* page, MainControls& c)
{
    buildControls(page, kReviewsPage, c);
    buildParameterBoxes(page, reviewsParameters(), c);
}

// The 评论 menu: the options start off; the review flow sets them from the settings file.
void buildReviewMenu(QMenu* menu, MainControls& c)
{
    menu->setObjectName(u"评论菜单"_s);
    // Adds one action and returns it for the facade; text is the visible caption and name its
    // objectName, which differ only by the trailing ellipsis on dialog entries such as 设置页数….
    const auto add = [menu](const QString& text, const QString& name, bool checkable) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setCheckable(checkable);
        return action;
    };
    c.multiPageReviews = add(u"采集多页评论"_s, u"采集多页评论"_s, true);
    c.reviewPageCount = add(u"设置页数…"_s, u"设置页数"_s, false);
    // Separators group the entries: page options, then content filters, then the export.
    menu->addSeparator();
    c.includeFollowUps = add(u"包含追评"_s, u"包含追评"_s, true);
    c.photoReviewsOnly = add(u"只采集有图评论"_s, u"只采集有图评论"_s, true);
    c.dropRepeatedReviews = add(u"去除重复评论"_s, u"去除重复评论"_s, true);
    menu->addSeparator();
    c.exportReviews = add(u"导出评论…"_s, u"导出评论"_s, false);
}

// Both checks guard the facade. The static_assert holds only while every member is a pointer and
// kMemberCount counts them: on a 64-bit build 91 pointers make 728 bytes, so adding a member
// without raising the count fails to compile. Raising the count without extending the list below
// makes requireComplete stop the program, since the list length no longer equals expected.
void checkComplete(const MainControls& c)
{
    static_assert(sizeof(MainControls) == MainControls::kMemberCount * sizeof(void*),
                  "every member of MainControls is a control pointer counted in kMemberCount");
    requireComplete(MainControls::kName,
                    {
                        {"productAddress", c.productAddress},
                        {"collectButton", c.collectButton},
                        {"clearAddressButton", c.clearAddressButton},
                        {"statusBar", c.statusBar},
                        {"tabs", c.tabs},
                        {"centringCanvas", c.centringCanvas},
                        {"fittingCanvas", c.fittingCanvas},
                        {"shopTitle", c.shopTitle},
                        {"hideShopLogo", c.hideShopLogo},
                        {"hideShopTitle", c.hideShopTitle},
                        {"couponValue", c.couponValue},
                        {"discountRate", c.discountRate},
                        {"validityPeriod", c.validityPeriod},
                        {"claimCaption", c.claimCaption},
                        {"productTitle", c.productTitle},
                        {"currentPrice", c.currentPrice},
                        {"makePricesButton", c.makePricesButton},
                        {"priceAfterCoupon", c.priceAfterCoupon},
                        {"promotionLink", c.promotionLink},
                        {"showQrCode", c.showQrCode},
                        {"qrSmaller", c.qrSmaller},
                        {"qrLarger", c.qrLarger},
                        {"postTemplate", c.postTemplate},
                        {"copyCardButton", c.copyCardButton},
                        {"copyPostButton", c.copyPostButton},
                        {"watermarkText", c.watermarkText},
                        {"watermarkSmaller", c.watermarkSmaller},
                        {"watermarkLarger", c.watermarkLarger},
                        {"watermarkSong", c.watermarkSong},
                        {"watermarkHei", c.watermarkHei},
                        {"resetCardButton", c.resetCardButton},
                        {"watermarkRed", c.watermarkRed},
                        {"watermarkYellow", c.watermarkYellow},
                        {"watermarkBlue", c.watermarkBlue},
                        {"watermarkGreen", c.watermarkGreen},
                        {"saveCardButton", c.saveCardButton},
                        {"hideMessengerIcon", c.hideMessengerIcon},
                        {"watermarkBold", c.watermarkBold},
                        {"watermarkItalic", c.watermarkItalic},
                        {"watermarkStrikeOut", c.watermarkStrikeOut},
                        {"card", c.card},
                        {"cardPriceAfterCoupon", c.cardPriceAfterCoupon},
                        {"cardPriceAfterYuan", c.cardPriceAfterYuan},
                        {"cardCurrentPrice", c.cardCurrentPrice},
                        {"cardWatermark", c.cardWatermark},
                        {"cardTitle", c.cardTitle},
                        {"cardValidity", c.cardValidity},
                        {"cardClaimButton", c.cardClaimButton},
                        {"cardCouponValue", c.cardCouponValue},
                        {"cardCouponYuan", c.cardCouponYuan},
                        {"cardShopName", c.cardShopName},
                        {"cardMessengerIcon", c.cardMessengerIcon},
                        {"cardProductPicture", c.cardProductPicture},
                        {"cardShopLogo", c.cardShopLogo},
                        {"cardQrCode", c.cardQrCode},
                        {"photo1", c.photo1},
                        {"photo2", c.photo2},
                        {"photo3", c.photo3},
                        {"photoTick1", c.photoTick1},
                        {"photoTick2", c.photoTick2},
                        {"photoTick3", c.photoTick3},
                        {"preview", c.preview},
                        {"saveFolder", c.saveFolder},
                        {"chooseFolderButton", c.chooseFolderButton},
                        {"useHiddenPicture", c.useHiddenPicture},
                        {"autoClear", c.autoClear},
                        {"nextPhotosButton", c.nextPhotosButton},
                        {"selectAllButton", c.selectAllButton},
                        {"composeButton", c.composeButton},
                        {"openPhotoFolderButton", c.openPhotoFolderButton},
                        {"copyComposite1", c.copyComposite1},
                        {"copyComposite2", c.copyComposite2},
                        {"copyComposite3", c.copyComposite3},
                        {"openSaveFolderButton", c.openSaveFolderButton},
                        {"photoSwapFlag", c.photoSwapFlag},
                        {"saveHintFlag", c.saveHintFlag},
                        {"reviewCollection", c.reviewCollection},
                        {"reviewHeader", c.reviewHeader},
                        {"pickShortReviews", c.pickShortReviews},
                        {"reviewEditor", c.reviewEditor},
                        {"nextReviewsButton", c.nextReviewsButton},
                        {"copyReviewButton", c.copyReviewButton},
                        {"clearEditorButton", c.clearEditorButton},
                        {"addHeaderButton", c.addHeaderButton},
                        {"multiPageReviews", c.multiPageReviews},
                        {"reviewPageCount", c.reviewPageCount},
                        {"includeFollowUps", c.includeFollowUps},
                        {"photoReviewsOnly", c.photoReviewsOnly},
                        {"dropRepeatedReviews", c.dropRepeatedReviews},
                        {"exportReviews", c.exportReviews},
                        {"batchCollect", c.batchCollect},
                    },
                    MainControls::kMemberCount);
}

} // namespace

// Fills controls_ piece by piece; every builder writes into the same facade, and none of the
// helpers reads a member that an earlier step has not yet set.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    // The window's objectName, like every control's, is what tests find it by.
    setObjectName(u"vantor"_s);
    setWindowTitle(u"Dalmo淘宝Quorvix"_s);
    QPixmap icon;
    icon.loadFromData(artworkBytes(artwork::programIcon));
    setWindowIcon(QIcon(icon));
    setFont(windowFont());

    // Menus appear in the order they are added: 评论, 批量, then 关于.
    buildReviewMenu(menuBar()->addMenu(u"评论"_s), controls_);
    QMenu* batchMenu = menuBar()->addMenu(u"批量"_s);
    batchMenu->setObjectName(u"批量菜单"_s);
    // The only batch action, assigned directly because no layout table covers menus.
    controls_.batchCollect = batchMenu->addAction(u"批量采集…"_s);
    controls_.batchCollect->setObjectName(u"批量采集"_s);
    QMenu* menu = menuBar()->addMenu(u"关于"_s);
    menu->setObjectName(u"关于"_s);
    about_ = menu->addAction(u"关于我们"_s);
    about_->setObjectName(u"关于我们"_s);
    // Signal-to-signal connection: the window only forwards the click through aboutRequested.
    connect(about_, &QAction::triggered, this, &MainWindow::aboutRequested);

    auto* client = new QWidget(this);
    client->setObjectName(u"client"_s);
    // Fixed size: the layout tables use absolute coordinates, so the client area never resizes.
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    MainControls& c = controls_;
    auto* tabs = new TabContainer(client);
    tabs->setObjectName(u"高级选择夹1"_s);
    // The tab container spans y 8 to 531; the address row built later sits just below it at y 535.
    tabs->setGeometry(8, 8, 920, 523);
    c.tabs = tabs;
    // Pages get indices 0, 1 and 2 in this order; showing index 0 opens on 优惠券.
    buildCouponPage(tabs->addPage(u"优惠券"_s), c);
    buildPicturesPage(tabs->addPage(u"图片"_s), c);
    buildReviewsPage(tabs->addPage(u"评论"_s), c);
    tabs->setCurrentIndex(0);

    // Built after the tabs, directly on the client area, in the strip under the tab container.
    buildControls(client, kClientControls, c);

    // The layout's 0,547 936x20 is where the Windows status bar docks itself; ours docks
    // the same way, at the bottom edge of this client area.
    c.statusBar = new StatusBar(client);
    c.statusBar->setObjectName(u"状态条1"_s);

    // Two hidden canvases, the same 408x480 as the card, so a photo can be drawn at the card's
    // size.
    const std::pair<const char16_t*, Canvas * M::*> canvases[] = {{u"画板1", &M::centringCanvas},
                                                                  {u"画板2", &M::fittingCanvas}};
    int x = 1000;
    for (const auto& [name, slot] : canvases) {
        auto* canvas = new Canvas(client);
        canvas->setObjectName(QString::fromUtf16(name));
        canvas->setGeometry(x, 24, 408, 480);
        // Offsets the second canvas to x 1010 so that the two do not overlap exactly.
        x += 10;
        c.*slot = canvas;
    }
    // Last of the builders; these boxes need no facade members except through their rows' slots.
    buildParameterBoxes(client, clientParameters(), c);
    // Runs after every step that assigns a facade member, including menus, status bar and
    // canvases; moved earlier it would stop the program on members that were still about to be
    // filled.
    checkComplete(c);

    move(50, 50);
    // The client area has a fixed size and the menu bar sits above the central widget, so the menu
    // bar's hinted height is added to the window height.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

// Controls are children of the window and deleted through Qt's parent ownership; controls_ only
// points at them.
MainWindow::~MainWindow() = default;

// The base handler runs first; closing is emitted only when the event is still accepted
// afterwards, so listeners never hear of a close that was refused.
void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closing();
}

} // namespace qv::ui
