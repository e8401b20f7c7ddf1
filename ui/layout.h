#pragma once
// Building controls from layout tables: both windows list their controls as data (name,
// kind, place, size, design text, state) and build them with these functions.

#include <QRect>
#include <QRgb>
#include <QWidget>

#include <span>

namespace qv::ui {

class PictureBox;
class TransparentLabel;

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

struct ControlSpec
{
    ControlKind kind;
    const char16_t* name;
    int x, y, w, h;
    const char16_t* text = u"";
    unsigned flags = NoFlags;
};

struct ParameterSpec
{
    const char16_t* name;
    int x, y, w, h;
    const char16_t* text;
    bool multiLine = false;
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

QWidget* buildControl(QWidget* parent, const ControlSpec& spec);
void buildControls(QWidget* parent, std::span<const ControlSpec> specs);
void buildParameterBoxes(QWidget* parent, std::span<const ParameterSpec> specs);
TransparentLabel* buildCardLabel(QWidget* parent, const CardLabelSpec& spec);

// The window font: the default face at 12 px, the size of Windows' default dialog font.
QFont windowFont();

} // namespace qv::ui
