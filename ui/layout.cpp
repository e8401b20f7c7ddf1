/*
 * Builds window controls from layout descriptions and checks that every facade member got a
 * control. buildControl maps a ControlKind to a Qt or own widget and sets its design text, then
 * applies the name, geometry and flags common to all kinds. Parameter boxes and card labels have
 * their own builders, and fillParameterBoxes later writes texts into existing one-line parameter
 * boxes by name. Any mismatch between layout and facade ends the program through qFatal.
 */
#include "ui/layout.h"

#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/qtext.h"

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

void failBinding(const QWidget* control, const char* wantedClass)
{
    qFatal("Window layout: the control \"%s\" is a %s, but its facade member holds a %s",
           qUtf8Printable(control->objectName()), control->metaObject()->className(), wantedClass);
}

void failMissing(const char* facade, const char* member)
{
    qFatal("Window layout: no control was built for %s::%s", facade, member);
}

void requireComplete(const char* facade, std::initializer_list<FacadeMember> members, std::size_t expected)
{
    // expected is the facade's own member count; a list of another length means some member goes
    // unchecked, which is fatal before any null test.
    if (members.size() != expected)
        qFatal("Window layout: %s has %zu members, but %zu are checked", facade, expected, members.size());
    for (const FacadeMember& member : members) {
        if (member.control == nullptr)
            failMissing(facade, member.name);
    }
}

QWidget* buildControl(QWidget* parent, ControlKind kind, const char16_t* name, QRect geometry,
                      const char16_t* designText, unsigned flags)
{
    const QString text = str(designText);
    QWidget* widget = nullptr;
    switch (kind) {
    case ControlKind::TransparentLabel: {
        auto* label = new TransparentLabel(parent);
        label->setCaption(text);
        widget = label;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(text, parent);
        // Paints the window background, so unlike TransparentLabel this label hides what lies
        // behind it.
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
        // The two kinds differ only in the always-shown vertical bar; both wrap at the widget
        // width and never scroll sideways.
        auto* edit = makeMultiEdit(parent, kind == ControlKind::ScrollEdit);
        edit->setPlainText(text);
        widget = edit;
        break;
    }
    case ControlKind::Button:
        widget = new QPushButton(text, parent);
        break;
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, parent);
        box->setChecked((flags & Checked) != 0);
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
        // Both grey kinds fill behind the picture with light grey; only Placeholder starts with
        // the placeholder artwork, while a plain Picture starts empty and transparent.
        if (kind != ControlKind::Picture)
            picture->setBackgroundColor(QColor(192, 192, 192));
        if (kind == ControlKind::Placeholder)
            picture->setPicture(artworkBytes(artwork::placeholder));
        widget = picture;
        break;
    }
    }
    widget->setObjectName(str(name));
    widget->setGeometry(geometry);
    // Flag bits are tested one by one and apply to every kind after its own setup; BoldSmall
    // replaces any font with the default face, 12 pixels, weight 700.
    if (flags & Disabled)
        widget->setEnabled(false);
    if (flags & BoldSmall)
        widget->setFont(makeFont(QString(), 12, 700));
    return widget;
}

QWidget* buildParameterBox(QWidget* parent, const char16_t* name, QRect geometry, std::string_view gbkText,
                           bool multiLine)
{
    // The design text comes as GBK bytes and is turned into a QString here.
    return makeParameterBox(parent, str(name), geometry, to_qstring(gbkText), multiLine);
}

void fillParameterBoxes(QWidget* window, const std::vector<NamedText>& texts)
{
    for (const NamedText& named : texts) {
        const QString name = QString::fromUtf16(named.name.data(), static_cast<qsizetype>(named.name.size()));
        // Searches all descendants but finds only QLineEdit boxes; a multi-line parameter box is a
        // ParameterText, so naming one here reaches the fatal branch.
        auto* box = window->findChild<QLineEdit*>(name);
        if (box == nullptr) {
            qFatal("Window layout: %s has no parameter box %s", qPrintable(window->objectName()),
                   qPrintable(name));
        }
        box->setText(to_qstring(named.text));
    }
}

TransparentLabel* buildCardLabel(QWidget* parent, const CardLabelSpec& spec)
{
    auto* label = new TransparentLabel(parent);
    label->setObjectName(str(spec.name));
    label->setGeometry(spec.x, spec.y, spec.w, spec.h);
    label->setCaption(str(spec.text));
    label->setFont(makeFont(str(spec.face), spec.pixelHeight, spec.weight));
    // fromRgb reads the value as a QRgb and makes the colour opaque, whatever its top byte holds.
    label->setTextColor(QColor::fromRgb(spec.color));
    // Only left or horizontally centred are chosen; the label ignores any vertical part.
    label->setAlignment(spec.centred ? Qt::AlignHCenter : Qt::AlignLeft);
    label->setWordWrap(spec.wordWrap);
    label->setDraggable(spec.draggable);
    return label;
}

} // namespace qv::ui
