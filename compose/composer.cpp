#include "compose/composer.h"

#include "common/clock.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/transfer_runner.h"
#include "common/work_files.h"
#include "compose/canvas_ops.h"
#include "coupon/card.h"
#include "gifanim/gif_maker.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>

namespace qv::compose {

using namespace Qt::StringLiterals;

GbkText composite_path(std::string_view save_folder, std::int32_t tick, int n)
{
    return GbkText(save_folder) + "\\" + format_integer(tick) + format_integer(n) + ".jpg";
}

namespace {

// The animation of a fitted photo: the photo twice (a short first showing, a shorter
// second) and the last frame for a long while. Any thread; the maker keeps the last
// frame's palette for the animations that follow.
bool save_composite(gif::GifMaker& maker, int n, const GbkText& photo, const GbkText& last,
                    const GbkText& path)
{
    gif::AnimationInfo animation;
    animation.loop_forever = 1;
    gif::FrameInfo frame;
    maker.Begin(animation);
    frame.delay_cs = n == 1 ? kFirstDelayPhoto1 : kFirstDelayLater;
    maker.AddFrame(frame, photo);
    frame.delay_cs = kSecondDelay;
    maker.AddFrame(frame, photo);
    frame.delay_cs = kCouponDelay;
    maker.AddFrame(frame, last);
    return maker.Save(path);
}

} // namespace

struct Composer::Later
{
    int count = 0;
    int next = 1;    // the next photo to fit
    int pending = 0; // GIF jobs submitted and not delivered
    GbkText last;
    std::function<GbkText(int n)> pathFor;
    std::function<void(std::vector<Composite>)> done;
    std::vector<Composite> made;
    // Only ever used on the worker, one job after another.
    std::shared_ptr<gif::GifMaker> maker = std::make_shared<gif::GifMaker>();
};

Composer::Composer(ui::MainWindow& main)
    : QObject(&main), main_(main.controls()),
      gifWorker_(std::make_unique<TransferRunner>([this](std::function<void()> delivery) {
          QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
      }))
{
    const auto photos = main_.photos();
    const auto ticks = main_.photoTicks();
    for (std::size_t i = 0; i < photos.size(); ++i) {
        QCheckBox* box = ticks[i];
        connect(photos[i], &ui::PictureBox::leftPressed, this, [box] { box->setChecked(!box->isChecked()); });
    }
    connect(main_.composeButton, &QPushButton::clicked, this, &Composer::compose);
}

GbkText Composer::lastFramePath() const
{
    return main_.useHiddenPicture->isChecked() ? work::hidden_picture() : work::coupon_picture();
}

Composer::~Composer() = default;

bool Composer::fitPhoto(int n)
{
    const GbkText photo = work::photo_file(n);
    if (!file_exists(photo)) {
        return false;
    }
    const QImage picture = load_picture(photo, QSize(kCardWidth, kCardHeight));
    // An undecodable photo is skipped like a missing one: an animation of the coupon
    // alone is of no use, and the photo file stays as it was.
    if (picture.isNull()) {
        return false;
    }
    ui::Canvas* canvas1 = main_.centringCanvas;
    ui::Canvas* canvas2 = main_.fittingCanvas;
    clear(*canvas1);
    clear(*canvas2);
    draw_picture(*canvas1, picture, (canvas1->image().width() - kCardWidth) / 2,
                 (canvas1->image().height() - kCardHeight) / 2, kCardWidth, kCardHeight);
    copy(*canvas1, *canvas2);
    draw_picture(*canvas2, picture, 0, 0, kCardWidth, kCardHeight);
    write_file(photo, get_picture_bmp24(*canvas2, kCardWidth, kCardHeight));
    return true;
}

std::vector<Composer::Composite> Composer::makeComposites(const std::function<GbkText(int n)>& pathFor)
{
    std::vector<Composite> made;
    const GbkText last = lastFramePath();
    if (!file_exists(last)) {
        return made;
    }
    gif::GifMaker maker;
    const auto boxes = main_.photoTicks();
    for (int n = 1; n <= 3; ++n) {
        if (!boxes[static_cast<std::size_t>(n - 1)]->isChecked() || !fitPhoto(n)) {
            continue;
        }
        Composite composite;
        composite.photo = n;
        composite.path = pathFor(n);
        composite.saved = save_composite(maker, n, work::photo_file(n), last, composite.path);
        made.push_back(std::move(composite));
    }
    return made;
}

void Composer::makeCompositesLater(int count, std::function<GbkText(int n)> pathFor,
                                   std::function<void(std::vector<Composite>)> done)
{
    cancelComposites();
    auto later = std::make_shared<Later>();
    later->count = std::clamp(count, 0, 3);
    later->last = lastFramePath();
    later->pathFor = std::move(pathFor);
    later->done = std::move(done);
    if (!file_exists(later->last)) {
        later->count = 0;
    }
    later_ = later;
    fitNext(later);
}

void Composer::fitNext(const std::shared_ptr<Later>& later)
{
    if (later_ != later) {
        return; // cancelled, or replaced by a later call
    }
    while (later->next <= later->count) {
        const int n = later->next++;
        if (!fitPhoto(n)) {
            continue;
        }
        Composite composite;
        composite.photo = n;
        composite.path = later->pathFor(n);
        ++later->pending;
        gifWorker_->submit(
            [maker = later->maker, n, photo = work::photo_file(n), last = later->last, path = composite.path](
                const StopToken&) { return save_composite(*maker, n, photo, last, path); },
            [this, later, composite](bool saved) mutable {
                composite.saved = saved;
                later->made.push_back(std::move(composite));
                --later->pending;
                finishLater(later);
            });
        // The next photo on the next turn, so that the window goes on meanwhile.
        QTimer::singleShot(0, this, [this, later] { fitNext(later); });
        return;
    }
    finishLater(later);
}

void Composer::finishLater(const std::shared_ptr<Later>& later)
{
    if (later_ != later || later->next <= later->count || later->pending > 0) {
        return;
    }
    later_.reset();
    // Deliveries come in the order of the jobs, which is photo order.
    later->done(std::move(later->made));
}

void Composer::cancelComposites()
{
    if (later_) {
        later_.reset();
        gifWorker_->cancel_all();
    }
}

void Composer::compose()
{
    const GbkText last = lastFramePath();
    if (!file_exists(last)) {
        ui::show_notice(u"请先保存，优惠券图片，再合成图片"_s, {}, {}, nullptr, 0);
        return;
    }
    main_.preview->setPicture(read_file(last));

    const GbkText folder = ui::editTextGbk(main_.saveFolder);
    const auto boxes = main_.photoTicks();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    makeComposites([&folder](int n) {
        ensure_folder(folder + "\\");
        // The tick count as Windows' 32-bit counter, read as signed.
        const auto tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(clock().tick_count()));
        return composite_path(folder, tick, n);
    });
    QApplication::restoreOverrideCursor();

    const bool anySelected =
        std::any_of(boxes.begin(), boxes.end(), [](QCheckBox* b) { return b->isChecked(); });
    if (!anySelected) {
        ui::show_notice(u"请先选择左侧采集图片再进行合成！"_s, {}, {}, nullptr, 0);
        return;
    }
    ui::show_notice(u"合成图片，保存在【 "_s + to_qstring(folder) + u"】文件夹"_s, {}, {}, nullptr, 0);
    for (QCheckBox* box : boxes) {
        box->setChecked(false);
    }
}

Composer& install_composer(ui::MainWindow& main)
{
    return ui::installOnce<Composer>(main, main);
}

} // namespace qv::compose
