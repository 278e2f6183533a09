// Inside the platform layer only: Windows cursor files and the table of cursor numbers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Controls.h"

namespace platform::cursors {

// One cursor picture: 0xAARRGGBB pixels, rows top to bottom, and its hot spot.
struct CurImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<std::uint32_t> argb;
};

// Largest picture a cursor file may hold, in pixels per side.
constexpr int kMaxCursorSide = 256;
// Most pictures a cursor file's directory may list.
constexpr int kMaxCursorEntries = 64;

// Reads a .cur file's bytes (ICONDIR type 2, then BITMAPINFOHEADER pictures with an AND mask, or
// PNG pictures); the first picture is taken. Answers nothing for anything malformed.
std::optional<CurImage> ParseCur(const std::string& bytes);

// The picture behind a handle from LoadCursorFromFile (null for a null handle).
const CurImage* ImageOf(void* handle);

void SetSlot(TCursor index, void* handle);
void* Slot(TCursor index);

}  // namespace platform::cursors
