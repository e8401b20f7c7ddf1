#pragma once
// The 评论 menu: its switches are kept in config.ini and handed to the review flow, and
// 设置页数… asks for the number of review-list pages read when 采集多页评论 is on.

#include "reviews/review_options.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace qv::ui {
class MainWindow;
struct MainControls;
} // namespace qv::ui

namespace qv::reviews {

class ReviewsController;

class ReviewMenu final : public QObject
{
    Q_OBJECT
public:
    // Asks the user for a page count, starting from `current`; nullopt when cancelled.
    using PageCountAsker = std::function<std::optional<int>(int current)>;

    // Reads the options from the settings file, shows them and hands them to the flow.
    ReviewMenu(ui::MainWindow& main, ReviewsController& reviews);

    const ReviewOptions& options() const { return options_; }
    // A dialog unless a test puts another asker here.
    void setPageCountAsker(PageCountAsker asker);

private:
    void apply();
    void askPageCount();

    ui::MainWindow& window_;
    const ui::MainControls& main_;
    QPointer<ReviewsController> reviews_;
    ReviewOptions options_;
    PageCountAsker askPages_;
};

// Attaches the menu once; a second call answers the one installed.
ReviewMenu& install_review_menu(ui::MainWindow& main, ReviewsController& reviews);

} // namespace qv::reviews
