#pragma once
// The web engine reads its switches from the environment when it starts, so they are
// set before the application object exists.

namespace qv::ui {

// Chromium cannot run its sandbox as root: only when the process really runs as root
// is the sandbox switched off (and a line says so on standard error). Offscreen (tests,
// no display) the engine also runs without the GPU. The application is told to share its
// OpenGL contexts, which the engine needs. Call before creating QApplication.
void prepare_web_engine_environment();

}  // namespace qv::ui
