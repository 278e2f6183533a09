// Fuzz target of the KesLZ decoder and the hash-guarded container: round trips must restore the
// input, any bytes read as a block or a container must be refused or decoded without a read or
// write outside the buffers, and a container that fails to restore leaves the data unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textlib/KesLZ.h"

namespace {

// Largest plain length the target decodes from a block header (keeps runs fast).
constexpr ptrdiff_t kMaxDecoded = 1 << 22;

void check(bool ok) {
  if (!ok) std::abort();
}

// A container's restore either succeeds or leaves the data as it was.
void restore_or_keep(const std::string& container) {
  std::string data = container;
  const kes::RawUTF8 r = kes::CompressKesLZ(data, false);
  if (r.empty()) check(data == container);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto n = static_cast<ptrdiff_t>(size);

  // 1. Round trip of the input through a block and a container.
  std::vector<uint8_t> block(static_cast<size_t>(kes::KesLZcompressdestlen(n)));
  const ptrdiff_t blen = kes::KesLZcompress1(data, n, block.data());
  check(blen >= 2 && blen <= static_cast<ptrdiff_t>(block.size()));
  check(kes::KesLZdecompressdestlen(block.data(), blen) == n);
  std::vector<uint8_t> plain(size + 1);
  check(kes::KesLZdecompress1(block.data(), blen, plain.data()) == n);
  check(size == 0 || std::memcmp(plain.data(), data, size) == 0);
  const ptrdiff_t half = n / 2;
  check(kes::KesLZdecompress1partial(block.data(), blen, plain.data(), half) == half);

  std::string container(reinterpret_cast<const char*>(data), size);
  check(kes::CompressKesLZ(container, true) == "keslz");
  std::string restored = container;
  check(kes::CompressKesLZ(restored, false) == "keslz");
  check(restored == std::string(reinterpret_cast<const char*>(data), size));

  // 2. A damaged container: one byte flipped, chosen by the input; or cut short.
  if (container.size() > 8) {
    std::string bad = container;
    const size_t at = size > 0 ? data[0] % bad.size() : 0;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    restore_or_keep(bad);
    restore_or_keep(container.substr(0, container.size() - 1));
  }

  // 3. The input itself as a block (exact-size copy, so a read past it is caught).
  std::vector<uint8_t> exact(data, data + size);
  const ptrdiff_t want = kes::KesLZdecompressdestlen(exact.data(), n);
  if (want >= 0 && want <= kMaxDecoded) {
    std::vector<uint8_t> out(static_cast<size_t>(want));
    const ptrdiff_t got = kes::KesLZdecompress1(exact.data(), n, out.data());
    check(got == -1 || got == want);
    const ptrdiff_t limit = want / 3;
    std::vector<uint8_t> part(static_cast<size_t>(limit));
    const ptrdiff_t pgot = kes::KesLZdecompress1partial(exact.data(), n, part.data(), limit);
    check(pgot == -1 || pgot == limit);
  }

  // 4. The input itself as a container.
  restore_or_keep(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
