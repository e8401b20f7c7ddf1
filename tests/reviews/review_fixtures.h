#pragma once
// Sample review data and small helpers shared by the review window tests.

#include "common/gbk.h"
#include "common/text.h"
#include "reviews/browser_logic.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSignalSpy>
#include <QString>

#include <string>
#include <vector>

namespace qv::test {

// Hands a page source to the review flow as the browser would and waits until its page
// events have run (the page is converted and written on the file worker first).
inline bool hand_over_page(qv::reviews::ReviewsController& controller, const QString& html)
{
    QSignalSpy handled(&controller, &qv::reviews::ReviewsController::pageHandled);
    controller.handlePageSource(html);
    return !handled.isEmpty() || handled.wait(30000);
}

// The review list's data as the site sends it: a JSONP call with the reviews' texts
// (GBK) and photo addresses "//host/path_400x400.jpg".
inline GbkText review_data(const std::vector<GbkText>& reviews, const std::vector<GbkText>& photos = {})
{
    GbkText data = "({\"qnaDisabled\":true,\"watershed\":100,\"comments\":[";
    for (std::size_t i = 0; i < reviews.size(); ++i) {
        data += "{\"content\":\"" + reviews[i] + "\",\"rateId\":" + std::to_string(1000 + i) +
                ",\"date\":\"2024-05-01\",\"photos\":[";
        if (i == 0) {
            for (const GbkText& photo : photos) {
                data += "{\"url\":\"//" + photo + "_400x400.jpg\"},";
            }
        }
        data += "]},";
    }
    return data + "]})";
}

inline GbkText gbk(const char* utf8)
{
    return utf8_to_gbk(utf8);
}

// A small PNG of one colour.
inline QByteArray picture_bytes(const QColor& color)
{
    QImage image(20, 16, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline Bytes to_bytes(const QByteArray& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// Multi-line edit boxes may give their line ends back as "\n"; compare texts without that.
inline QString same_line_ends(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace qv::test
