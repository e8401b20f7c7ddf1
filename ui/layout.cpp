#include "ui/layout.h"

#include "ui/artwork.h"
#include "ui/controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qv::ui {

namespace {

QString str(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QPlainTextEdit* makeMultiEdit(QWidget* parent, bool verticalBar)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(verticalBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return edit;
}

} // namespace

QFont windowFont()
{
    return makeFont(QString(), 12);
}

QWidget* buildControl(QWidget* parent, const ControlSpec& spec)
{
    const QString text = str(spec.text);
    QWidget* widget = nullptr;
    switch (spec.kind) {
    case ControlKind::TransparentLabel: {
        auto* label = new TransparentLabel(parent);
        label->setCaption(text);
        widget = label;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(text, parent);
        label->setAutoFillBackground(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        widget = label;
        break;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setText(text);
        widget = edit;
        break;
    }
    case ControlKind::MultiEdit:
    case ControlKind::ScrollEdit: {
        auto* edit = makeMultiEdit(parent, spec.kind == ControlKind::ScrollEdit);
        edit->setPlainText(text);
        widget = edit;
        break;
    }
    case ControlKind::Button:
        widget = new QPushButton(text, parent);
        break;
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, parent);
        box->setChecked((spec.flags & Checked) != 0);
        widget = box;
        break;
    }
    case ControlKind::GroupBox:
        widget = new QGroupBox(text, parent);
        break;
    case ControlKind::Picture:
    case ControlKind::GreyPicture:
    case ControlKind::Placeholder: {
        auto* picture = new PictureBox(parent);
        if (spec.kind != ControlKind::Picture)
            picture->setBackgroundColor(QColor(192, 192, 192));
        if (spec.kind == ControlKind::Placeholder)
            picture->setPicture(artworkBytes(artwork::placeholder));
        widget = picture;
        break;
    }
    }
    widget->setObjectName(str(spec.name));
    widget->setGeometry(spec.x, spec.y, spec.w, spec.h);
    if (spec.flags & Disabled)
        widget->setEnabled(false);
    if (spec.flags & BoldSmall)
        widget->setFont(makeFont(QString(), 12, 700));
    return widget;
}

void buildControls(QWidget* parent, std::span<const ControlSpec> specs)
{
    for (const ControlSpec& spec : specs)
        buildControl(parent, spec);
}

void buildParameterBoxes(QWidget* parent, std::span<const ParameterSpec> specs)
{
    for (const ParameterSpec& spec : specs)
        makeParameterBox(parent, str(spec.name), QRect(spec.x, spec.y, spec.w, spec.h), str(spec.text),
                         spec.multiLine);
}

TransparentLabel* buildCardLabel(QWidget* parent, const CardLabelSpec& spec)
{
    auto* label = new TransparentLabel(parent);
    label->setObjectName(str(spec.name));
    label->setGeometry(spec.x, spec.y, spec.w, spec.h);
    label->setCaption(str(spec.text));
    label->setFont(makeFont(str(spec.face), spec.pixelHeight, spec.weight));
    label->setTextColor(QColor::fromRgb(spec.color));
    label->setAlignment(spec.centred ? Qt::AlignHCenter : Qt::AlignLeft);
    label->setWordWrap(spec.wordWrap);
    label->setDraggable(spec.draggable);
    return label;
}

} // namespace qv::ui
