#include "compose/composer.h"

#include "common/clock.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/transfer_runner.h"
#include "common/work_files.h"
#include "compose/picture_load.h"
#include "coupon/card.h"
#include "gifanim/gif_maker.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

namespace qv::compose {

using namespace Qt::StringLiterals;

GbkText composite_path(std::string_view save_folder, std::int32_t tick, int n)
{
    return GbkText(save_folder) + "\\" + format_integer(tick) + format_integer(n) + ".jpg";
}

namespace {

constexpr int kStatusWidth = 500;

using PathFor = std::function<GbkText(int n)>;
using Stopped = std::function<bool()>;

// The whole work of a composite run, on any thread: each photo that decodes is fitted
// to the card, written over its file for the user and animated: the photo twice (a
// short first showing, a shorter second) and the last frame for a long while. One
// maker serves the run, so the last frame is reduced to a palette once. With pathFor
// each animation is saved where it says, at the moment of the save.
std::vector<Composer::Composite> make_composites(const std::vector<Composer::Photo>& photos,
                                                 const Bytes& last, const PathFor& pathFor,
                                                 const Stopped& stopped)
{
    std::vector<Composer::Composite> made;
    gif::GifMaker maker;
    gif::AnimationInfo animation;
    animation.loop_forever = 1;
    gif::FrameInfo frame;
    const QByteArray lastBytes(reinterpret_cast<const char*>(last.data()),
                               static_cast<qsizetype>(last.size()));
    for (const Composer::Photo& photo : photos) {
        if (stopped()) {
            break;
        }
        const int n = photo.n;
        const GbkText file = work::photo_file(n);
        Bytes bytes = photo.bytes;
        if (bytes.empty()) {
            if (!file_exists(file)) {
                continue;
            }
            bytes = read_file(file);
        }
        // An undecodable photo is skipped like a missing one: an animation of the coupon
        // alone is of no use, and the photo file stays as it was.
        const QImage fitted = fit_to_card(picture_from_bytes(bytes, QSize(kCardWidth, kCardHeight)));
        if (fitted.isNull()) {
            continue;
        }
        Composer::Composite composite;
        composite.photo = n;
        composite.photoWritten = write_file(file, bmp24_bytes(fitted));

        maker.Begin(animation);
        frame.delay_cs = n == 1 ? kFirstDelayPhoto1 : kFirstDelayLater;
        const bool photoShown = maker.AddFrame(frame, fitted);
        frame.delay_cs = kSecondDelay;
        maker.AddFrame(frame, fitted);
        frame.delay_cs = kCouponDelay;
        // Without its last frame the animation is not the composite: nothing is saved.
        if (!photoShown || !maker.AddFrameFromBytes(frame, lastBytes)) {
            composite.reason = utf8_to_gbk(photoShown ? "优惠券图片无法读取" : "原图无法读取");
            made.push_back(std::move(composite));
            continue;
        }
        if (stopped()) {
            break;
        }
        std::optional<Bytes> gif = maker.Encode();
        if (!gif) {
            composite.reason = WriteResult{EINVAL}.reason();
            made.push_back(std::move(composite));
            continue;
        }
        if (pathFor) {
            composite.path = pathFor(n);
            const WriteResult written = write_file(composite.path, *gif);
            if (stopped()) {
                // Ended while it was being written: what the run leaves is of no use.
                delete_file(composite.path);
                break;
            }
            composite.saved = bool(written);
            composite.reason = written.reason();
        } else {
            composite.saved = true;
        }
        composite.gif = std::move(*gif);
        made.push_back(std::move(composite));
    }
    return made;
}

// The notice after a click: the save folder when every composite is saved, otherwise
// what went wrong with which photo.
QString click_notice(const GbkText& folder, const std::vector<Composer::Composite>& made)
{
    QStringList failures;
    bool anySaved = false;
    for (const Composer::Composite& composite : made) {
        const QString n = QString::number(composite.photo);
        if (!composite.photoWritten) {
            failures << u"原图%1无法写入：%2"_s.arg(n, to_qstring(composite.photoWritten.reason()));
        }
        if (composite.saved) {
            anySaved = true;
        } else {
            failures << u"合成图片%1无法保存：%2"_s.arg(n, to_qstring(composite.reason));
        }
    }
    if (failures.isEmpty()) {
        return u"合成图片，保存在【 "_s + to_qstring(folder) + u"】文件夹"_s;
    }
    QString text = failures.join(u'\n');
    if (anySaved) {
        text += u"\n其余合成图片在【 "_s + to_qstring(folder) + u"】文件夹"_s;
    }
    return text;
}

} // namespace

struct Composer::Later
{
    std::function<void(std::vector<Composite>)> done;
    // Shared with the job alone, so that what `done` holds never ends on the worker.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

Composer::Composer(ui::MainWindow& main)
    : QObject(&main), main_(main.controls()), card_(coupon::install_card(main)),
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

Bytes Composer::lastFrame() const
{
    const GbkText path = lastFramePath();
    if (!file_exists(path)) {
        return {};
    }
    if (!main_.useHiddenPicture->isChecked() && !card_.savedCouponPicture().empty()) {
        return card_.savedCouponPicture();
    }
    return read_file(path);
}

Composer::~Composer() = default;

void Composer::makeCompositesLater(std::vector<Photo> photos, Bytes lastFrame,
                                   std::function<void(std::vector<Composite>)> done)
{
    cancelComposites();
    auto later = std::make_shared<Later>();
    later->done = std::move(done);
    later_ = later;
    gifWorker_->submit(
        [photos = std::move(photos), last = std::move(lastFrame),
         cancelled = later->cancelled](const StopToken& stop) {
            return make_composites(photos, last, nullptr,
                                   [&stop, &cancelled] { return stop.requested() || cancelled->load(); });
        },
        [this, later](std::vector<Composite> made) {
            if (later_ != later) {
                return; // cancelled, or replaced by a later call
            }
            later_.reset();
            later->done(std::move(made));
        });
}

void Composer::cancelComposites()
{
    if (later_) {
        *later_->cancelled = true;
        later_.reset();
    }
}

void Composer::compose()
{
    if (clickRunning_) {
        return;
    }
    Bytes last = lastFrame();
    if (last.empty() && !file_exists(lastFramePath())) {
        ui::show_notice(u"请先保存，优惠券图片，再合成图片"_s, {}, {}, nullptr, 0);
        return;
    }
    main_.preview->setPicture(last);

    // The photos as tp1-tp3 show them at the click: 换一批图 may bring others meanwhile.
    std::vector<Photo> photos;
    const auto ticks = main_.photoTicks();
    const auto shown = main_.photos();
    for (int n = 1; n <= 3; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        if (ticks[i]->isChecked()) {
            const QByteArray picture = shown[i]->picture();
            photos.push_back(Photo{n, Bytes(picture.begin(), picture.end())});
        }
    }
    if (photos.empty()) {
        ui::show_notice(u"请先选择左侧采集图片再进行合成！"_s, {}, {}, nullptr, 0);
        return;
    }

    const GbkText folder = ui::editTextGbk(main_.saveFolder);
    clickRunning_ = true;
    main_.composeButton->setEnabled(false);
    ui::showStatus(main_.statusBar, u"正在合成图片…"_s, kStatusWidth);
    const PathFor pathFor = [folder](int n) {
        ensure_folder(folder + "\\");
        // The tick count as Windows' 32-bit counter, read as signed, at the save itself.
        const auto tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(clock().tick_count()));
        return composite_path(folder, tick, n);
    };
    gifWorker_->submit(
        [photos = std::move(photos), last = std::move(last), pathFor](const StopToken& stop) {
            return make_composites(photos, last, pathFor, [&stop] { return stop.requested(); });
        },
        [this, folder](const std::vector<Composite>& made) { clickDone(folder, made); });
}

void Composer::clickDone(const GbkText& folder, const std::vector<Composite>& made)
{
    clickRunning_ = false;
    main_.composeButton->setEnabled(true);
    for (QCheckBox* box : main_.photoTicks()) {
        box->setChecked(false);
    }
    const bool allSaved = std::all_of(made.begin(), made.end(),
                                      [](const Composite& c) { return c.saved && bool(c.photoWritten); });
    ui::showStatus(main_.statusBar, allSaved ? u"合成图片完成！"_s : u"合成图片未全部保存"_s, kStatusWidth);
    emit compositesMade(folder, made);
    ui::show_notice(click_notice(folder, made), {}, {}, nullptr, 0);
}

Composer& install_composer(ui::MainWindow& main)
{
    return ui::installOnce<Composer>(main, main);
}

} // namespace qv::compose
