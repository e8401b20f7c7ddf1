#pragma once
// The buttons that work on what the last collection found: 换一批图 (the next three
// review photos), 换一批评语 (another pick of reviews for the editing box), 复制评语
// (copy the edited review) and 添加评语头 (put the review header in front of it).

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <random>

namespace qv::ui {
class MainWindow;
struct MainControls;
} // namespace qv::ui

namespace qv::reviews {

class ReviewsController;

// hypt, cxsc, qk1 and qk2 on what the review controller's last extraction found; owned
// by the main window.
class ReviewButtons final : public QObject
{
    Q_OBJECT
public:
    ReviewButtons(ui::MainWindow& main, ReviewsController& controller);

private:
    void status(const QString& text);
    void nextPhotos();
    void nextReviews();
    void copyReview();
    void addHeader();

    const ui::MainControls& main_;
    QPointer<ReviewsController> controller_;
    std::mt19937 random_;
    std::size_t photoBatch_ = 0;
    std::size_t nextReview_ = 0;
};

// Attaches the buttons once to the controller's findings; a second call answers the
// ones installed.
ReviewButtons& install_review_buttons(ui::MainWindow& main, ReviewsController& controller);

} // namespace qv::reviews
