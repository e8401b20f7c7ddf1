#pragma once
// The single-product actions that work on the state a batch fills product by product
// (the boxes, the photos, the card, the working files): while a batch holds them they
// are disabled, with a tooltip and a status tip saying why. A part that enables one of
// them meanwhile (the collection enables 换一批图 at each product) is overruled until
// the hold ends; what it asked for is what the action gets back then.

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAction;
class QWidget;

namespace qv::batch {

class SingleActionHold final : public QObject
{
    Q_OBJECT
public:
    SingleActionHold(const std::vector<QWidget*>& buttons, const std::vector<QAction*>& actions, QString why,
                     QObject* parent);

    void setHeld(bool held);
    bool held() const { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held
    {
        QPointer<QObject> object;
        bool wanted = true; // the enabled state asked for, given back when the hold ends
        QString toolTip;
        QString statusTip;
    };
    static bool enabled(const Held& h);
    void apply(Held& h, bool enable);
    void overrule(Held& h);

    std::vector<Held> held_objects_;
    QString why_;
    bool held_ = false;
    bool applying_ = false; // our own setEnabled, not another part's
};

} // namespace qv::batch
