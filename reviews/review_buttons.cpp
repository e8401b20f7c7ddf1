#include "reviews/review_buttons.h"

#include "common/gbk.h"
#include "reviews/browser_logic.h"
#include "reviews/extraction.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <numeric>

namespace qv::reviews {

namespace {

using namespace Qt::StringLiterals;
using ui::child;

constexpr int kStatusWidth = 500;

class ReviewButtons final : public QObject
{
public:
    ReviewButtons(ui::MainWindow& main, ReviewsController& controller)
        : QObject(&main), main_(main), controller_(&controller), random_(std::random_device{}())
    {
        // A new collection starts the photo batches and the review order again.
        connect(&controller, &ReviewsController::extractionFinished, this, [this] {
            photoBatch_ = 0;
            nextReview_ = 0;
        });
        connect(child<QPushButton>(&main, "hypt"), &QPushButton::clicked, this, &ReviewButtons::nextPhotos);
        connect(child<QPushButton>(&main, "cxsc"), &QPushButton::clicked, this, &ReviewButtons::nextReviews);
        connect(child<QPushButton>(&main, "qk1"), &QPushButton::clicked, this, &ReviewButtons::copyReview);
        connect(child<QPushButton>(&main, "qk2"), &QPushButton::clicked, this, &ReviewButtons::addHeader);
    }

private:
    void status(const QString& text)
    {
        ui::showStatus(child<ui::StatusBar>(&main_, "状态条1"), text, kStatusWidth);
    }

    void nextPhotos()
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
        status(u"已换图：第 %1-%2 张，共 %3 张"_s.arg(first)
                   .arg(first + batch.size() - 1)
                   .arg(addresses.size()));
    }

    void nextReviews()
    {
        if (!controller_) {
            return;
        }
        const ExtractionResult& found = controller_->lastExtraction();
        auto* editing = child<QPlainTextEdit>(&main_, "bjpl");
        if (child<QCheckBox>(&main_, "sjscpl")->isChecked()) {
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

    void copyReview()
    {
        QApplication::clipboard()->setText(ui::editText(child<QPlainTextEdit>(&main_, "bjpl")));
        status(u"评语已复制到剪贴板！"_s);
    }

    void addHeader()
    {
        auto* editing = child<QPlainTextEdit>(&main_, "bjpl");
        const QString header = ui::editText(child<QPlainTextEdit>(&main_, "bjpl1"));
        ui::setEditText(editing, header + ui::editText(editing));
    }

    ui::MainWindow& main_;
    QPointer<ReviewsController> controller_;
    std::mt19937 random_;
    std::size_t photoBatch_ = 0;
    std::size_t nextReview_ = 0;
};

} // namespace

std::size_t photo_batch_count(std::size_t addresses)
{
    return (addresses + kMaxPhotos - 1) / kMaxPhotos;
}

std::vector<GbkText> photo_batch(const std::vector<GbkText>& addresses, std::size_t batch)
{
    const std::size_t batches = photo_batch_count(addresses.size());
    if (batches == 0) {
        return {};
    }
    const std::size_t first = (batch % batches) * kMaxPhotos;
    const std::size_t last = std::min(addresses.size(), first + kMaxPhotos);
    return {addresses.begin() + static_cast<std::ptrdiff_t>(first),
            addresses.begin() + static_cast<std::ptrdiff_t>(last)};
}

GbkText pick_reviews(const std::vector<GbkText>& pool, std::size_t count, const GbkText& previous,
                     std::mt19937& random)
{
    // Distinct texts only: the same short review often comes from several buyers.
    std::vector<GbkText> distinct;
    for (const GbkText& review : pool) {
        if (std::find(distinct.begin(), distinct.end(), review) == distinct.end()) {
            distinct.push_back(review);
        }
    }
    const GbkText comma = utf8_to_gbk("，");
    auto draw = [&] {
        std::vector<GbkText> shuffled = distinct;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        shuffled.resize(std::min(count, shuffled.size()));
        GbkText joined;
        for (const GbkText& review : shuffled) {
            joined += joined.empty() ? review : comma + review;
        }
        return joined;
    };
    GbkText pick = draw();
    // A handful of draws finds another pick whenever there is one.
    for (int attempt = 0; attempt < 16 && pick == previous && distinct.size() > 1; ++attempt) {
        pick = draw();
    }
    return pick;
}

void install_review_buttons(ui::MainWindow& main, ui::BrowserWindow& browser)
{
    new ReviewButtons(main, install_reviews(main, browser));
}

} // namespace qv::reviews
