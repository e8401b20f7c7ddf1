#pragma once
// The animation maker behind the composite pictures: a handful of picture files in,
// one looping GIF out.
//
// A maker holds one animation at a time. Begin starts it, every AddFrame appends
// exactly one GIF frame (a frame that repeats the picture before it is stored as a
// 1x1 "no change" frame, so it keeps its own delay), and Save writes what was added
// since Begin. The canvas is the size given in the animation record, or else the
// real pixel size of the first frame; later frames of another size are stretched
// to it. Pictures are recognised by their content, never by their names.
//
// Paths are program paths (GBK texts, "C:\\Quorvix\\原图\\1.jpg" or native), see
// common/paths.h. A frame may also be handed in as a decoded picture; both forms take
// the same road from there, so a picture gives the same frame either way.

#include "common/files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class QByteArray;
class QImage;

namespace qv::gif {

// How the animation as a whole is made. Callers pass zeros except loop_forever.
struct AnimationInfo
{
    std::int32_t canvas_width = 0;  // 0: the first frame's width
    std::int32_t canvas_height = 0; // 0: the first frame's height
    std::int32_t loop_forever = 0;  // 1: play the animation again and again
    std::int32_t loop_count = 0;    // when not forever: extra plays after the first
    std::int32_t reserved[5] = {};  // ignored
};
static_assert(sizeof(AnimationInfo) == 36);

// How one frame is shown. Callers set the delay and leave the rest zero.
struct FrameInfo
{
    std::int16_t delay_cs = 0;      // time the frame stays, in hundredths of a second
    std::int16_t reserved0 = 0;     // ignored
    std::int32_t reserved[10] = {}; // ignored
};
static_assert(sizeof(FrameInfo) == 44);

class GifMaker final
{
public:
    GifMaker();
    ~GifMaker();
    GifMaker(const GifMaker&) = delete;
    GifMaker& operator=(const GifMaker&) = delete;

    // Starts a new animation; frames added before are dropped. Pictures already
    // reduced to a palette stay cached for the maker's life, so a coupon card used in
    // every animation of a click is reduced once.
    bool Begin(const AnimationInfo& info);

    // Appends one frame from the picture in the file (BMP, JPEG, PNG or GIF, whatever
    // the name says; transparent parts lie on white). False, and no frame, when there
    // is no animation, or the file is missing, empty, damaged, cut short or larger
    // than 40 megapixels or 16384 pixels a side.
    bool AddFrame(const FrameInfo& frame, std::string_view picture_path);
    // The same for a picture already decoded (transparent parts lie on white). False,
    // and no frame, when there is no animation, or the picture is null or larger than
    // the limits above.
    bool AddFrame(const FrameInfo& frame, const QImage& picture);
    // The same for the complete bytes of a picture file held in memory, read as the file
    // would be (and cached with it).
    bool AddFrameFromBytes(const FrameInfo& frame, const QByteArray& file_bytes);

    // Writes the frames added since Begin, creating or replacing the file. The file
    // is written beside the target and renamed over it, so a failure (no frames, no
    // folder, a full disk) leaves no partial file under the name and the old file,
    // if any, untouched.
    bool Save(std::string_view output_path);
    // Save, telling why nothing was written: the write's own failure, or EINVAL when
    // there was no animation or no frame to write.
    WriteResult SaveChecked(std::string_view output_path);
    // The bytes Save would write; none when there was no animation or no frame.
    std::optional<Bytes> Encode();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qv::gif
