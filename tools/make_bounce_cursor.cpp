// Writes the bounce-back cursor "Bounce.cur": a 32 x 32 monochrome Windows cursor.
//
// Usage: make_bounce_cursor <output.cur>
// The picture is the arrow pointer with a part bouncing off a wall beside it.
// Art: 'X' black, 'o' white, '.' transparent; every black pixel of the bounce
// sign gets a one-pixel white halo so the cursor shows on dark and light views.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int side = 32;  // cursor width and height in pixels

// The arrow (hot spot at its tip, 0,0) and the bounce sign: a path running into
// a wall and the arrow that turns it back.
constexpr std::array<const char*, side> art = {
    "X...............................",
    "XX..............................",
    "XoX.............................",
    "XooX............................",
    "XoooX...........................",
    "XooooX..........................",
    "XoooooX.........................",
    "XooooooX........................",
    "XoooooooX.......................",
    "XooooooooX......................",
    "XoooooooooX.....................",
    "XooooooXXXXX....................",
    "XoooXooX........................",
    "XooX.XooX.......................",
    "XoX..XooX.......................",
    "XX....XooX..................XX..",
    "X.....XooX..................XX..",
    ".......XooX.........X.......XX..",
    ".......XXX..........XX......XX..",
    "...............XXXXXXXX.....XX..",
    "...............XXXXXXXXX....XX..",
    "...............XXXXXXXX.....XX..",
    "....................XX......XX..",
    "......X.............X.......XX..",
    ".....XX.....................XX..",
    "....XXXXXXXXXXXXXXXXXXXX....XX..",
    "...XXXXXXXXXXXXXXXXXXXXX....XX..",
    "....XXXXXXXXXXXXXXXXXXXX....XX..",
    ".....XX.....................XX..",
    "......X.....................XX..",
    "............................XX..",
    "................................",
};

// The pointer arrow keeps its own outline; only the bounce sign gets a halo.
bool in_pointer(int x, int y) { return x < 12 && y < 19; }

constexpr int hotx = 0;  // hot spot: the arrow's tip
constexpr int hoty = 0;

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, unsigned v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bounce_cursor <output.cur>\n");
    return 2;
  }

  // The art with the halo added around the black pixels of the bounce sign.
  std::vector<std::string> pic(art.begin(), art.end());
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (pic[y][x] != '.') continue;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
          if (art[ny][nx] == 'X' && !in_pointer(nx, ny)) pic[y][x] = 'o';
        }
      }
    }
  }

  // Mask rows are 32 bits, so already DWORD aligned.  Rows run bottom-up.
  constexpr unsigned rowbytes = side / 8;
  constexpr unsigned masksize = rowbytes * side;
  std::vector<std::uint8_t> xormask(masksize, 0), andmask(masksize, 0);
  for (int y = 0; y < side; ++y) {
    const unsigned row = static_cast<unsigned>(side - 1 - y) * rowbytes;
    for (int x = 0; x < side; ++x) {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      const unsigned at = row + static_cast<unsigned>(x / 8);
      switch (pic[y][x]) {
        case 'X': break;                        // AND 0, XOR 0: black
        case 'o': xormask[at] |= bit; break;    // AND 0, XOR 1: white
        default: andmask[at] |= bit; break;     // AND 1, XOR 0: screen shows through
      }
    }
  }

  // ICONDIR (type 2 = cursor), one ICONDIRENTRY whose planes and bit-count
  // fields hold the hot spot, then the BITMAPINFOHEADER (height counts both
  // masks), the two-entry palette, the XOR mask and the AND mask.
  constexpr unsigned headersize = 40, palettesize = 8;
  constexpr unsigned imagesize = headersize + palettesize + 2 * masksize;
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 2);
  put16(out, 1);
  out.push_back(side);
  out.push_back(side);
  out.push_back(2);  // colours in the palette
  out.push_back(0);
  put16(out, hotx);
  put16(out, hoty);
  put32(out, imagesize);
  put32(out, 6 + 16);  // the image follows the directory
  put32(out, headersize);
  put32(out, side);
  put32(out, 2 * side);
  put16(out, 1);  // planes
  put16(out, 1);  // bits per pixel
  put32(out, 0);  // BI_RGB
  put32(out, 2 * masksize);
  put32(out, 0);
  put32(out, 0);
  put32(out, 2);
  put32(out, 0);
  put32(out, 0x00000000);  // palette 0: black
  put32(out, 0x00FFFFFF);  // palette 1: white
  out.insert(out.end(), xormask.begin(), xormask.end());
  out.insert(out.end(), andmask.begin(), andmask.end());

  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "make_bounce_cursor: cannot create %s\n", argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "make_bounce_cursor: cannot write %s\n", argv[1]);
    return 1;
  }
  for (const std::string& line : pic) std::printf("%s\n", line.c_str());
  return 0;
}
