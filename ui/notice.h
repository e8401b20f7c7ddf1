#pragma once
// The program's notice box: a modal message box with one OK button, owned by the
// program's topmost visible window, that can close itself after a time-out.
//
// Tests install a NoticeHook: while it lives, every notice is recorded and answered at
// once instead of being shown.
//
//     auto hook = qv::ui::NoticeHook::install();
//     ... code that calls show_notice ...
//     QCOMPARE(hook.notices().size(), 1);
//     QCOMPARE(hook.notices()[0].message, u"请输入商品地址"_s);

#include "common/text.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string_view>

namespace qv::ui {

// Whether a step tells the user through notices and the status bar (a click) or only
// through its results and signals (the batch, which shows them in its own window).
enum class Reporting { Notices, Quiet };

inline constexpr int kNoticeOk = 0;           // OK pressed (IDOK - 1)
inline constexpr int kNoticeTimedOut = 31999; // closed by the time-out (MB_TIMEDOUT - 1)

// Shows `message` and waits until the box closes. Omitted arguments: style 0 (one OK
// button, no icon; the Windows icon bits 0x10/0x20/0x30/0x40 pick an icon), title
// "友情提醒", owner find_process_window(), time-out 5000 ms (0 = the box stays until the
// user closes it). Returns kNoticeOk or kNoticeTimedOut.
int show_notice(const QString& message, std::optional<int> style = {},
                const std::optional<QString>& title = {}, QWidget* owner = nullptr,
                std::optional<int> timeoutMs = {});
int show_notice(std::string_view gbkMessage, std::optional<int> style = {},
                std::optional<GbkText> gbkTitle = {}, QWidget* owner = nullptr,
                std::optional<int> timeoutMs = {});

// The topmost visible top-level window of this program: the active window when it is
// visible, else the visible window shown last. nullptr when no window is visible.
QWidget* find_process_window();

struct Notice
{
    QString message;
    QString title;
    int style = 0;
    int timeoutMs = 0;
    QPointer<QWidget> owner; // the owner passed or found
};

class NoticeHook final
{
public:
    // Records notices from now until the returned object goes. Hooks nest; the newest
    // one records.
    [[nodiscard]] static NoticeHook install() { return NoticeHook(); }

    NoticeHook();
    ~NoticeHook();
    NoticeHook(const NoticeHook&) = delete;
    NoticeHook& operator=(const NoticeHook&) = delete;

    const QList<Notice>& notices() const { return notices_; }
    void clear() { notices_.clear(); }
    // What show_notice returns while hooked (kNoticeOk unless set).
    void setNextAnswer(int answer) { answer_ = answer; }

private:
    friend int show_notice(const QString&, std::optional<int>, const std::optional<QString>&, QWidget*,
                           std::optional<int>);
    QList<Notice> notices_;
    int answer_ = kNoticeOk;
    NoticeHook* previous_ = nullptr;
};

} // namespace qv::ui
