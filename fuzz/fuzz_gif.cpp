// The GIF maker on any picture file: a frame is made or refused, never a crash, and
// every animation it saves decodes with giflib at the canvas size with the frames added.
//
// Input: canvas byte (0: the picture's own size, else a small square canvas), the
// picture file (the rest).

#include "fuzz/fuzz_input.h"
#include "gifanim/gif_maker.h"

#include <gif_lib.h>

#include <fstream>

using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Input input(data, size);
    const int canvas = input.byte() % 65;
    const std::string picture = input.rest();
    const std::filesystem::path in = qv::fuzz::scratch_dir() / "frame.jpg";
    const std::filesystem::path out = qv::fuzz::scratch_dir() / "out.gif";
    std::ofstream(in, std::ios::binary | std::ios::trunc) << picture;
    std::error_code ec;
    std::filesystem::remove(out, ec);

    qv::gif::AnimationInfo info;
    info.loop_forever = 1;
    info.canvas_width = canvas;
    info.canvas_height = canvas;
    qv::gif::GifMaker maker;
    check(maker.Begin(info), "Begin takes a small canvas");
    qv::gif::FrameInfo frame;
    frame.delay_cs = 60;
    const bool added = maker.AddFrame(frame, in.string());
    // The same picture again: a "no change" frame.
    check(maker.AddFrame(frame, in.string()) == added, "the same file gives the same answer");
    const bool saved = maker.Save(out.string());
    check(saved == added, "an animation with frames is saved, one without is not");
    if (!saved) {
        check(!std::filesystem::exists(out), "nothing saved under the name");
        return 0;
    }

    int error = 0;
    GifFileType* gif = DGifOpenFileName(out.c_str(), &error);
    check(gif != nullptr, "the animation opens with giflib");
    const bool slurped = DGifSlurp(gif) == GIF_OK;
    const int frames = gif->ImageCount;
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    DGifCloseFile(gif, &error);
    check(slurped, "the animation decodes with giflib");
    check(frames == 2, "two frames");
    check(width > 0 && height > 0 && (canvas == 0 || (width == canvas && height == canvas)),
          "the canvas size");
    return 0;
}
