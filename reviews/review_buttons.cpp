#include "reviews/review_buttons.h"

#include "common/gbk.h"
#include "reviews/browser_logic.h"
#include "reviews/extraction.h"
#include "reviews/review_picks.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace qv::reviews {

using namespace Qt::StringLiterals;

ReviewButtons::ReviewButtons(ui::MainWindow& main, ReviewsController& controller)
    : QObject(&main), main_(main.controls()), controller_(&controller), random_(std::random_device{}())
{
    // A new collection starts the photo batches and the review order again.
    connect(&controller, &ReviewsController::extractionFinished, this, [this] {
        photoBatch_ = 0;
        nextReview_ = 0;
    });
    connect(main_.nextPhotosButton, &QPushButton::clicked, this, &ReviewButtons::nextPhotos);
    connect(main_.nextReviewsButton, &QPushButton::clicked, this, &ReviewButtons::nextReviews);
    connect(main_.copyReviewButton, &QPushButton::clicked, this, &ReviewButtons::copyReview);
    connect(main_.addHeaderButton, &QPushButton::clicked, this, &ReviewButtons::addHeader);
}

void ReviewButtons::status(const QString& text)
{
    ui::showStatus(main_.statusBar, text, kStatusWidth);
}

void ReviewButtons::nextPhotos()
{
    if (!controller_ || controller_->extracting()) {
        return;
    }
    const auto& addresses = controller_->lastExtraction().photo_addresses;
    if (addresses.empty()) {
        status(u"没有可换的评价图片，请先一键采集！"_s);
        return;
    }
    photoBatch_ = (photoBatch_ + 1) % photo_batch_count(addresses.size());
    const std::vector<GbkText> batch = photo_batch(addresses, photoBatch_);
    controller_->clearPhotos();
    controller_->loadPhotos(batch);
    const std::size_t first = photoBatch_ * kMaxPhotos + 1;
    status(u"已换图：第 %1-%2 张，共 %3 张"_s.arg(first).arg(first + batch.size() - 1).arg(addresses.size()));
}

void ReviewButtons::nextReviews()
{
    if (!controller_) {
        return;
    }
    const ExtractionResult& found = controller_->lastExtraction();
    QPlainTextEdit* editing = main_.reviewEditor;
    if (main_.pickShortReviews->isChecked()) {
        if (found.short_reviews.empty()) {
            status(u"没有可换的短评语，请先一键采集！"_s);
            return;
        }
        const GbkText pick =
            pick_reviews(found.short_reviews, kReviewsPerPick, ui::editTextGbk(editing), random_);
        ui::setEditTextGbk(editing, pick);
    } else {
        if (found.reviews.empty()) {
            status(u"没有可换的评语，请先一键采集！"_s);
            return;
        }
        nextReview_ %= found.reviews.size();
        ui::setEditTextGbk(editing, found.reviews[nextReview_]);
        ++nextReview_;
    }
}

void ReviewButtons::copyReview()
{
    QApplication::clipboard()->setText(ui::editText(main_.reviewEditor));
    status(u"评语已复制到剪贴板！"_s);
}

void ReviewButtons::addHeader()
{
    QPlainTextEdit* editing = main_.reviewEditor;
    const QString header = ui::editText(main_.reviewHeader);
    ui::setEditText(editing, header + ui::editText(editing));
}

ReviewButtons& install_review_buttons(ui::MainWindow& main, ReviewsController& controller)
{
    return ui::installOnce<ReviewButtons>(main, main, controller);
}

} // namespace qv::reviews
