/*
 * Keeps the 评论 menu's check actions and its page-count dialog in step with options_. The
 * constructor loads the saved options, shows them on the actions, wires each action to its option
 * field through a pointer and hands the options to the controller. Every later change goes through
 * apply(), which queues the settings write and passes the new options to the controller.
 */
#include "reviews/review_menu.h"

#include "reviews/browser_logic.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/settings_saver.h"

#include <QAction>
#include <QInputDialog>
#include <QSignalBlocker>

namespace qv::reviews {

using namespace Qt::StringLiterals;

ReviewMenu::ReviewMenu(ui::MainWindow& main, ReviewsController& reviews)
    : QObject(&main), window_(main), main_(main.controls()), reviews_(&reviews),
      options_(read_review_options())
{
    // The default asker is an integer dialog bounded to 1..kMaxReviewPages with step 1; cancelling
    // gives nullopt.
    askPages_ = [this](int current) -> std::optional<int> {
        bool ok = false;
        const int pages = QInputDialog::getInt(
            &window_, u"设置页数"_s, u"采集多页评论时最多读取的页数（1-%1）："_s.arg(kMaxReviewPages),
            current, 1, kMaxReviewPages, 1, &ok);
        return ok ? std::optional<int>(pages) : std::nullopt;
    };

    // Pairs each action with the field it drives, so one loop serves all four switches. The
    // pointers stay valid as long as options_, a member of this object.
    const struct
    {
        QAction* action;
        bool* option;
    } switches[] = {
        {main_.multiPageReviews, &options_.multi_page},
        {main_.includeFollowUps, &options_.filter.follow_ups},
        {main_.photoReviewsOnly, &options_.filter.photos_only},
        {main_.dropRepeatedReviews, &options_.filter.no_repeats},
    };
    for (const auto& [action, option] : switches) {
        {
            // setChecked emits no toggled here while the saved state is shown.
            const QSignalBlocker quiet(action);
            action->setChecked(*option);
        }
        // option is captured by value, as the field pointer, so each handler writes its own
        // switch.
        connect(action, &QAction::toggled, this, [this, option = option](bool on) {
            *option = on;
            apply();
        });
    }
    connect(main_.reviewPageCount, &QAction::triggered, this, &ReviewMenu::askPageCount);
    // The controller gets the loaded options once, even if the user never touches the menu.
    reviews.setOptions(options_);
}

void ReviewMenu::setPageCountAsker(PageCountAsker asker)
{
    if (asker) {
        askPages_ = std::move(asker);
    }
}

void ReviewMenu::apply()
{
    // Clicks in a row are one write, after a pause, on the file worker.
    ui::SettingsSaver& saver = ui::settings_saver(window_);
    // Every option entry is passed on each change, not only the one that changed.
    for (const ProfileEntry& entry : review_option_entries(options_)) {
        saver.change(entry.key, entry.value);
    }
    // With the controller gone, the settings are still saved.
    if (reviews_) {
        reviews_->setOptions(options_);
    }
}

void ReviewMenu::askPageCount()
{
    const std::optional<int> pages = askPages_(options_.max_pages);
    if (!pages) {
        return;
    }
    // Passing through clamp_review_pages keeps the count in 1..kMaxReviewPages whatever the asker
    // returns: 80 becomes 50 and 0 becomes 1.
    options_.max_pages = clamp_review_pages(std::to_string(*pages));
    apply();
    ui::showStatus(main_.statusBar, u"采集多页评论时最多读取 %1 页"_s.arg(options_.max_pages), kStatusWidth);
}

ReviewMenu& install_review_menu(ui::MainWindow& main, ReviewsController& reviews)
{
    return ui::installOnce<ReviewMenu>(main, main, reviews);
}

} // namespace qv::reviews
