// The window seam of the job code and its stand-in of plain values.
#include "model/KestraneWindow.h"

namespace kestrane {

namespace {
JobWindow* installed = nullptr;
}  // namespace

JobWindow& window() {
  if (installed != nullptr) return *installed;
  static LooseWindow standin;
  return standin;
}

bool window_installed() { return installed != nullptr; }

void install_window(JobWindow* w) { installed = w; }

ScopedWindow::ScopedWindow(JobWindow& w) : before_(installed) { installed = &w; }
ScopedWindow::~ScopedWindow() { installed = before_; }

}  // namespace kestrane
