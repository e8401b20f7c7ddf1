#include "app/shell.h"

#include "batch/batch_notices.h"
#include "batch/batch_panel.h"
#include "batch/batch_runner.h"

#include "collect/collection.h"
#include "common/clock.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/profile.h"
#include "common/settings.h"
#include "common/version.h"
#include "compose/composer.h"
#include "compose/picture_tab.h"
#include "coupon/card.h"
#include "coupon/share.h"
#include "coupon/watermark.h"
#include "library/library_window.h"
#include "reviews/browser_logic.h"
#include "reviews/review_buttons.h"
#include "reviews/review_exporter.h"
#include "reviews/review_menu.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"
#include "ui/settings_saver.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <utility>

namespace qv::app {

using namespace Qt::StringLiterals;

namespace {

QString date_text(const Date& d)
{
    return u"%1.%2.%3"_s.arg(d.year).arg(d.month).arg(d.day);
}

constexpr int kHandedStatusWidth = 500;

} // namespace

QString about_text()
{
    return u"淘宝Quorvix，为您提供便捷的优惠券生成，评论采集！\n版本 "_s +
           QString::fromUtf8(program_version().data(), static_cast<qsizetype>(program_version().size()));
}

QString default_validity_period()
{
    const Date today = clock().today();
    return date_text(today) + u'-' + date_text(one_month_later(today));
}

Shell::Shell(std::unique_ptr<ui::BrowserControl> browser)
{
    main_ = std::make_unique<ui::MainWindow>();
    settings_ = &ui::settings_saver(*main_);
    browser_ = std::make_unique<ui::BrowserWindow>(std::move(browser));
    browser_->hide();
    installParts();
    startUp();
    connectSettings();
    connect(main_.get(), &ui::MainWindow::aboutRequested, this,
            [] { ui::show_notice(about_text(), {}, {}, nullptr, 0); });
    connect(main_.get(), &ui::MainWindow::closing, this, &Shell::shutDown);
}

Shell::~Shell()
{
    // A change made just before the end is kept.
    settings_->writeAndWait();
}

void Shell::show()
{
    main_->show();
}

void Shell::take(const StartRequest& request, Raise raise)
{
    if (raise == Raise::Yes || request.forBatch()) {
        main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
        main_->show();
        main_->raise();
        main_->activateWindow();
    }
    if (request.forBatch()) {
        batchPanel_->open();
        QStringList lines;
        for (const std::string& address : request.addresses) {
            lines << QString::fromStdString(address);
        }
        if (!lines.isEmpty()) {
            batchPanel_->addText(lines.join(u'\n'));
        }
        QStringList files;
        for (const std::string& file : request.batch_files) {
            files << QString::fromStdString(file);
        }
        batchPanel_->addFiles(files);
        return;
    }
    if (request.addresses.empty()) {
        return;
    }
    const ui::MainControls& c = main_->controls();
    const QString address = QString::fromStdString(request.addresses.front());
    // A batch at work disables 一键采集; the box keeps what is being collected.
    if (collection_->running() || !c.collectButton->isEnabled()) {
        ui::showStatus(c.statusBar, u"正在采集，收到的地址未采集："_s + address, kHandedStatusWidth);
        return;
    }
    ui::setEditText(c.productAddress, address);
    c.collectButton->click();
}

void Shell::installParts()
{
    // The order is in the types: the collection takes the card (whose bindings carry its
    // writes onto the card) and the review flow it hands each item to.
    coupon::Card& card = coupon::install_card(*main_);
    coupon::install_watermark(*main_);
    coupon::install_share(*main_);
    reviews::ReviewsController& reviews = reviews::install_reviews(*main_, *browser_);
    reviews::install_review_buttons(*main_, reviews);
    reviews::install_review_menu(*main_, reviews);
    reviews::ReviewExporter& exporter = reviews::install_review_exporter(*main_, reviews);
    collect::Collection& collection = collect::install_collection(*main_, *browser_, card, reviews);
    collection_ = &collection;
    compose::Composer& composer = compose::install_composer(*main_);
    compose::install_picture_tab(*main_, desktop_);
    // The batch takes every step of the single-product flow, one product after another.
    batch::BatchRunner& runner =
        batch::install_batch_runner(*main_, card, collection, reviews, exporter, composer);
    batchPanel_ = &batch::install_batch_panel(*main_, runner);
    batch::install_batch_notices(*main_, runner, *batchPanel_);
    // Every collection is remembered; 重新采集 hands products back to the batch.
    library::install_library_panel(*main_, *batchPanel_);
}

void Shell::startUp()
{
    const ui::MainControls& c = main_->controls();
    ui::setEditText(c.validityPeriod, default_validity_period());

    if (const std::optional<bool> autoClear = switch_value(read_setting(settings_key_auto_clear()))) {
        c.autoClear->setChecked(*autoClear);
    }
    // The save folder and the review header are written after each change (see
    // connectSettings); reading them back keeps the user's choices across runs.
    if (const GbkText folder = read_setting(settings_key_save_folder()); !folder.empty()) {
        ui::setEditTextGbk(c.saveFolder, folder);
    }
    if (const GbkText header = read_setting(settings_key_review_header()); !header.empty()) {
        ui::setEditTextGbk(c.reviewHeader, decode_lines(header));
    }
    restoreShareSettings();
}

void Shell::restoreShareSettings()
{
    const ui::MainControls& c = main_->controls();
    coupon::Share& share = coupon::install_share(*main_);
    if (const GbkText link = read_setting(settings_key_promotion_link()); !link.empty()) {
        ui::setEditTextGbk(c.promotionLink, link);
    }
    if (const GbkText postTemplate = read_setting_text(settings_key_post_template()); !postTemplate.empty()) {
        ui::setEditTextGbk(c.postTemplate, postTemplate);
    }
    bool sizeRead = false;
    const int size = to_qstring(read_setting(settings_key_qr_size())).toInt(&sizeRead);
    if (sizeRead) {
        share.setQrModulePixels(size);
    }
    // The place is set once the code has its size, so that it is kept on the card.
    c.showQrCode->setChecked(switch_value(read_setting(settings_key_show_qr_code())).value_or(false));
    const QStringList place = to_qstring(read_setting(settings_key_qr_place())).split(u',');
    bool xRead = false;
    bool yRead = false;
    if (place.size() == 2) {
        const int x = place[0].toInt(&xRead);
        const int y = place[1].toInt(&yRead);
        if (xRead && yRead) {
            share.setQrPlace(QPoint(x, y));
        }
    }
}

void Shell::saveQrSettings()
{
    const ui::MainControls& c = main_->controls();
    const coupon::Share& share = coupon::install_share(*main_);
    // A drag or a run of clicks is one write, after the pause.
    settings_->change(settings_key_show_qr_code(), switch_text(c.showQrCode->isChecked()));
    settings_->change(settings_key_qr_size(), std::to_string(share.qrModulePixels()));
    const QPoint place = share.qrPlace();
    settings_->change(settings_key_qr_place(), std::to_string(place.x()) + "," + std::to_string(place.y()));
}

void Shell::connectSettings()
{
    const ui::MainControls& c = main_->controls();
    // Every write replaces config.ini on the disk and flushes it: a burst of keystrokes
    // or clicks is written once, when it pauses, on the file worker.
    connect(c.saveFolder, &QLineEdit::textChanged, this, [this, box = c.saveFolder] {
        settings_->change(settings_key_save_folder(), ui::editTextGbk(box));
    });
    connect(c.reviewHeader, &QPlainTextEdit::textChanged, this, [this, box = c.reviewHeader] {
        settings_->change(settings_key_review_header(), encode_lines(ui::editTextGbk(box)));
    });
    connect(c.promotionLink, &QLineEdit::textChanged, this, [this, box = c.promotionLink] {
        settings_->change(settings_key_promotion_link(), ui::editTextGbk(box));
    });
    connect(c.postTemplate, &QPlainTextEdit::textChanged, this, [this, box = c.postTemplate] {
        settings_->change(profile_text_entries(settings_key_post_template(), ui::editTextGbk(box)));
    });
    connect(&coupon::install_share(*main_), &coupon::Share::qrSettingsChanged, this, &Shell::saveQrSettings);
    QCheckBox* autoClear = c.autoClear;
    connect(autoClear, &QCheckBox::clicked, this, [this, autoClear] {
        settings_->change(settings_key_auto_clear(), switch_text(autoClear->isChecked()));
    });
}

void Shell::shutDown()
{
    // The program ends with this window: what waits is on the disk before it goes.
    settings_->writeAndWait();
    ui::setEditText(browser_->controls().closableFlag, u"1"_s);
    // A moment later, after this handler has returned, with the windows alive meanwhile.
    // Only our own window: a second copy of the program is never touched.
    QTimer::singleShot(200, browser_.get(), &QWidget::close);
}

} // namespace qv::app
