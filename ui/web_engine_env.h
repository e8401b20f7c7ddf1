#pragma once
// The web engine reads its switches from the environment when it starts, so they are
// set before the application object exists.

class QByteArray;

namespace qv::ui {

// Chromium cannot run its sandbox as root: only when the process really runs as root
// is the sandbox switched off (and a line says so on standard error). Offscreen (tests,
// no display) the engine also runs without the GPU. Call before creating QApplication.
void prepare_web_engine_environment();

// Adds a switch to QTWEBENGINE_CHROMIUM_FLAGS; the engine reads them when it starts.
void add_chromium_flag(const QByteArray& flag);

} // namespace qv::ui
