/*
 * Draws a product's price history as two line series, 现价 and 用券价格, over a date axis and a money
 * axis. The constructor builds the chart once and ends in the empty state. showHistory replaces
 * both series and resets both axes to fit the points. The point counts let callers check what was
 * drawn.
 */
#include "library/price_chart.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMargins>
#include <QValueAxis>

#include <algorithm>

namespace qv::library {

using namespace Qt::StringLiterals;

// The series and axes are created as children of the chart, and setChart hands the chart to this
// view.
PriceChart::PriceChart(QWidget* parent) : QChartView(parent)
{
    auto* chart = new QChart();
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    price_ = new QLineSeries(chart);
    price_->setName(u"现价"_s);
    price_->setPointsVisible(true);
    after_ = new QLineSeries(chart);
    after_->setName(u"用券价格"_s);
    after_->setPointsVisible(true);
    chart->addSeries(price_);
    chart->addSeries(after_);
    time_ = new QDateTimeAxis(chart);
    time_->setFormat(u"MM-dd"_s);
    money_ = new QValueAxis(chart);
    money_->setLabelFormat(u"%.2f"_s);
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(money_, Qt::AlignLeft);
    for (QLineSeries* s : {price_, after_}) {
        s->attachAxis(time_);
        s->attachAxis(money_);
    }
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    clearHistory();
}

void PriceChart::clearHistory()
{
    price_->clear();
    after_->clear();
    chart()->setTitle(u"价格走势（在商品列表中选择商品）"_s);
    const QDateTime now = QDateTime::currentDateTime();
    // The empty state shows the last seven days and a 0 to 100 money range.
    time_->setRange(now.addDays(-7), now);
    money_->setRange(0, 100);
}

void PriceChart::showHistory(const QString& title, const std::vector<PricePoint>& points)
{
    if (points.empty()) {
        clearHistory();
        chart()->setTitle(title);
        return;
    }
    QList<QPointF> prices;
    QList<QPointF> afters;
    double low = 0;
    double high = 0;
    bool first = true;
    const auto widen = [&](double v) {
        low = first ? v : std::min(low, v);
        high = first ? v : std::max(high, v);
        first = false;
    };
    for (const PricePoint& p : points) {
        // Seconds become milliseconds for the date axis, and cents become money: 1999 becomes
        // 19.99.
        const double x = static_cast<double>(p.time) * 1000.0;
        prices.append(QPointF(x, static_cast<double>(p.price) / 100.0));
        widen(static_cast<double>(p.price) / 100.0);
        // Points without a coupon price go only into the price series, so after_ may have fewer
        // points.
        if (p.after_coupon) {
            afters.append(QPointF(x, static_cast<double>(*p.after_coupon) / 100.0));
            widen(static_cast<double>(*p.after_coupon) / 100.0);
        }
    }
    price_->replace(prices);
    after_->replace(afters);
    chart()->setTitle(title);
    QDateTime from = QDateTime::fromSecsSinceEpoch(points.front().time);
    QDateTime to = QDateTime::fromSecsSinceEpoch(points.back().time);
    // A single point, or points within a day, still get a readable span of dates.
    constexpr qint64 kHour = 3600;
    // A single point at time T gets the range T-12h to T+12h.
    if (from.secsTo(to) < 24 * kHour) {
        from = from.addSecs(-12 * kHour);
        to = to.addSecs(12 * kHour);
    }
    // The year is shown only when the span crosses a year boundary.
    time_->setFormat(from.date().year() == to.date().year() ? u"MM-dd"_s : u"yyyy-MM-dd"_s);
    time_->setRange(from, to);
    // The margin is 10% of the spread, at least 1. Prices from 19.99 to 29.99 give a margin of 1.0
    // and an axis of 18.99 to 30.99, floored at 0.
    const double margin = std::max(1.0, (high - low) * 0.1);
    money_->setRange(std::max(0.0, low - margin), high + margin);
}

int PriceChart::pricePoints() const
{
    return static_cast<int>(price_->count());
}

int PriceChart::afterCouponPoints() const
{
    return static_cast<int>(after_->count());
}

} // namespace qv::library
