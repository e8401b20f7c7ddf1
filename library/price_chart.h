#pragma once
// 价格走势: the selected product's 现价 and 用券价格 over time, a point per successful
// observation, dates on the time axis.

#include "library/library.h"

#include <QChartView>

#include <vector>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace qv::library {

class PriceChart final : public QChartView
{
    Q_OBJECT
public:
    explicit PriceChart(QWidget* parent = nullptr);

    void showHistory(const QString& title, const std::vector<PricePoint>& points);
    void clearHistory();
    // The points shown, per line (tests read them back).
    int pricePoints() const;
    int afterCouponPoints() const;

private:
    QLineSeries* price_ = nullptr;
    QLineSeries* after_ = nullptr;
    QDateTimeAxis* time_ = nullptr;
    QValueAxis* money_ = nullptr;
};

} // namespace qv::library
