#!/usr/bin/env bash
# The composite animation as the "合成图片" click makes it (photo file in, GIF out,
# inside the running program) against ImageMagick, ffmpeg and gifski, each stretching
# the original photo to 408x480 itself, and against our maker alone given the photo
# already stretched: the photo twice, then the 408x480 32-bit BMP coupon card, for
# photos of 800x800, 1200x900, 500x700 and 4000x3000 (12 megapixels). Every frame is
# measured against ImageMagick's Lanczos-3 stretch of the original photo.
#
# Run on demand, never by the tests:  bench/gif.sh [RUNS]   (RUNS per tool, default 5)
# Installs what it needs the first time: imagemagick, ffmpeg and the photos of
# mate-backgrounds from Debian, gifski from npm (into a cache folder, not the tree).
# GIF_BENCH_BIN names a gif_bench already built; otherwise it is built in
# build-gif-bench (or $GIF_BENCH_BUILD).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="${GIF_BENCH_BUILD:-$root/build-gif-bench}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorvix-bench"
# GIF_BENCH_WORK keeps the prepared photos and the animations in a folder of one's own.
if [ -n "${GIF_BENCH_WORK:-}" ]; then
  work="$GIF_BENCH_WORK"
  mkdir -p "$work"
else
  work="$(mktemp -d /tmp/quorvix-gif-bench.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

need=()
[ -x /usr/bin/convert ] && /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick || need+=(imagemagick)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
[ -d /usr/share/backgrounds/mate/nature ] || need+=(mate-backgrounds)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

gifski="$cache/npm/node_modules/gifski/bin/debian/gifski"
if [ ! -x "$gifski" ]; then
  mkdir -p "$cache/npm"
  (cd "$cache/npm" && npm install --no-audit --no-fund --silent gifski >/dev/null)
fi

bench="${GIF_BENCH_BIN:-}"  # a gif_bench already built, or build one here
if [ -z "$bench" ]; then
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
         cmake --build "$build" -j2 --target gif_bench; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
  fi
  bench="$build/bench/gif/gif_bench"
fi

# Real photos shipped by Debian, cut to the sizes review photos come in.
photos=/usr/share/backgrounds/mate
cut() {  # source, WxH, out
  /usr/bin/convert "$1" -resize "$2^" -gravity center -extent "$2" -quality 90 "$3"
}
cut "$photos/nature/LadyBird.jpg" 800x800 "$work/p800x800.jpg"
cut "$photos/nature/Garden.jpg" 1200x900 "$work/p1200x900.jpg"
cut "$photos/nature/YellowFlower.jpg" 500x700 "$work/p500x700.jpg"
cut "$photos/abstract/Elephants_5640x3172.jpg" 4000x3000 "$work/p4000x3000.jpg"

cases=()
for p in p800x800 p1200x900 p500x700 p4000x3000; do
  dir="$work/$p"
  mkdir -p "$dir"
  mv "$work/$p.jpg" "$dir/photo.jpg"
  # The same pixels for the tools that take no JPEG in a sequence of frames.
  /usr/bin/convert "$dir/photo.jpg" "$dir/photo.png"
  /usr/bin/convert "$dir/photo.jpg" -type TrueColor "BMP3:$dir/photo.bmp"
  # The reference every frame is measured against, and our maker's input when it is
  # given the photo already stretched. ImageMagick's own 8-bit output truncates its
  # 16-bit result, half a level dark on average; `prepare` rounds the 16-bit one
  # (GIF_BENCH_REF=im8 keeps ImageMagick's 8-bit file as the reference instead).
  /usr/bin/convert "$dir/photo.jpg" -filter Lanczos -resize '408x480!' -depth 16 "$dir/ref16.png"
  /usr/bin/convert "$dir/photo.jpg" -filter Lanczos -resize '408x480!' "$dir/ref-im8.png"
  "$bench" prepare "$photos/nature/FreshFlower.jpg" "$dir" >/dev/null
  if [ "${GIF_BENCH_REF:-}" = im8 ]; then
    cp "$dir/ref-im8.png" "$dir/ref.png"
  fi
  /usr/bin/convert "$dir/ref.png" -type TrueColor "BMP3:$dir/ref.bmp"
  cases+=("$dir")
done

echo "gif_bench: $runs runs per tool; ms: median wall time per GIF (peers and \"ours maker\": a whole process;"
echo "\"ours click\" and \"ours maker in\": inside one running process), MB: peak RSS of a process, or for"
echo "the in-process rows what the work adds to the peak; KB: output size."
echo "PSNR/SSIM/blur per frame (1, 2: photo, 3: card) against ImageMagick's Lanczos-3 stretch of the original"
echo "photo (frames 1, 2) or the card (frame 3); blur: PSNR after a Gaussian blur (sigma 1)."
echo "gifski keeps one frame rate, so its delays are not the animation's; it is compared on pictures, time and size."
echo "Last row of a table: ours click / best peer for ms, MB, KB; ours click - best peer for dB and SSIM."
CONVERT=/usr/bin/convert FFMPEG="$(command -v ffmpeg)" GIFSKI="$gifski" "$bench" compare "$runs" "${cases[@]}"
