#pragma once
// Building controls from layout tables: both windows list their controls as data (name,
// kind, place, size, design text, state) and build them with these functions. A row may
// also name the member of the window's control facade (MainControls, BrowserControls)
// that receives the built control, so that each control is named exactly once.

#include "common/text.h"
#include "ui/controls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QRgb>
#include <QWidget>

#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <variant>
#include <vector>

namespace qv::ui {

// The facade member a layout row fills, of the Qt class the row's kind builds; none
// for controls that nothing outside the window uses.
template <class Facade>
using ControlSlot = std::variant<std::monostate, QLineEdit * Facade::*, QPlainTextEdit * Facade::*,
                                 QPushButton * Facade::*, QCheckBox * Facade::*, PictureBox * Facade::*,
                                 TransparentLabel * Facade::*, ParameterText * Facade::*>;

// Stops the program with a message naming the control: a layout row and its facade
// member disagree on the control's class. Checked in every build, at start-up.
[[noreturn]] void failBinding(const QWidget* control, const char* wantedClass);
// Stops the program with a message naming the facade member that no row filled.
[[noreturn]] void failMissing(const char* facade, const char* member);

// Stores `control` into the member `slot` names, checking its class.
template <class Facade> void bindSlot(Facade& facade, const ControlSlot<Facade>& slot, QWidget* control)
{
    std::visit(
        [&](auto member) {
            if constexpr (!std::is_same_v<decltype(member), std::monostate>) {
                using Target = std::remove_pointer_t<std::remove_reference_t<decltype(facade.*member)>>;
                auto* typed = qobject_cast<Target*>(control);
                if (typed == nullptr)
                    failBinding(control, Target::staticMetaObject.className());
                facade.*member = typed;
            }
        },
        slot);
}

// Stops the program when a facade member is empty, naming it. `members` lists every
// member of the facade with its name; `expected` is the facade's own member count, so
// that a member added to the facade but not to the list is found too.
struct FacadeMember
{
    const char* name;
    const void* control;
};
void requireComplete(const char* facade, std::initializer_list<FacadeMember> members, std::size_t expected);

enum class ControlKind {
    TransparentLabel, // form caption in the window's font, black
    Label,            // plain label with the window background (标签7 over a frame line)
    Edit,             // one-line edit box
    MultiEdit,        // multi-line edit box without scroll bars
    ScrollEdit,       // multi-line edit box with a vertical scroll bar
    Button,
    CheckBox,
    GroupBox,
    Picture,     // picture box, empty
    GreyPicture, // picture box with the light grey background of the photo boxes
    Placeholder, // grey picture box showing the placeholder picture
};

enum ControlFlag : unsigned {
    NoFlags = 0,
    Disabled = 1u << 0,
    Checked = 1u << 1,
    BoldSmall = 1u << 2, // default face, 12 px, bold
};

template <class Facade> struct ControlSpec
{
    ControlKind kind = ControlKind::Label;
    const char16_t* name = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    const char16_t* text = u"";
    unsigned flags = NoFlags;
    ControlSlot<Facade> slot = {};
    // What assistive technology (a screen reader, an automation tool) calls the control;
    // an edit box takes the caption of the label beside it. nullptr: Qt's own choice.
    const char16_t* accessibleName = nullptr;
};

// A hidden parameter box. Its text is GBK: most of them show a marker text of the
// program's marker tables.
template <class Facade> struct ParameterSpec
{
    const char16_t* name = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    GbkText text;
    bool multiLine = false;
    ControlSlot<Facade> slot = {};
};

// A label of the coupon card: caption only, with its own font and colour.
struct CardLabelSpec
{
    const char16_t* name;
    int x, y, w, h;
    const char16_t* text;
    const char16_t* face; // u"" = the default face
    int pixelHeight;
    int weight;
    QRgb color;
    bool centred;
    bool wordWrap;
    bool draggable;
};

QWidget* buildControl(QWidget* parent, ControlKind kind, const char16_t* name, QRect geometry,
                      const char16_t* text, unsigned flags);
QWidget* buildParameterBox(QWidget* parent, const char16_t* name, QRect geometry, std::string_view gbkText,
                           bool multiLine);
TransparentLabel* buildCardLabel(QWidget* parent, const CardLabelSpec& spec);

// `specs`: any range of ControlSpec<Facade>.
template <class Facade, class Specs> void buildControls(QWidget* parent, const Specs& specs, Facade& facade)
{
    for (const ControlSpec<Facade>& spec : specs) {
        QWidget* control = buildControl(parent, spec.kind, spec.name, QRect(spec.x, spec.y, spec.w, spec.h),
                                        spec.text, spec.flags);
        if (spec.accessibleName != nullptr)
            control->setAccessibleName(QString::fromUtf16(spec.accessibleName));
        bindSlot(facade, spec.slot, control);
    }
}

// `specs`: any range of ParameterSpec<Facade>.
template <class Facade, class Specs>
void buildParameterBoxes(QWidget* parent, const Specs& specs, Facade& facade)
{
    for (const ParameterSpec<Facade>& spec : specs) {
        QWidget* box = buildParameterBox(parent, spec.name, QRect(spec.x, spec.y, spec.w, spec.h), spec.text,
                                         spec.multiLine);
        bindSlot(facade, spec.slot, box);
    }
}

// Shows texts in a window's hidden parameter boxes, found by their layout names: the
// module that owns a marker table fills its boxes when it is installed. A name the
// window has no parameter box for stops the program, like a missing control.
void fillParameterBoxes(QWidget* window, const std::vector<NamedText>& texts);

// The window font: the default face at 12 px, the size of Windows' default dialog font.
QFont windowFont();

} // namespace qv::ui
