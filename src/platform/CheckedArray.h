// Arrays with declared lower and upper bounds: every index is checked and a bad one raises ERangeError.
#pragma once
#include <array>
#include <cstddef>

#include "platform/Errors.h"

namespace platform {

// Array Lo..Hi of T, indexed exactly as declared (e.g. Array<leadptr, 1, 3000>).
template <class T, long Lo, long Hi>
class Array {
  static_assert(Hi >= Lo, "empty bounds");

 public:
  static constexpr long Low = Lo;
  static constexpr long High = Hi;
  static constexpr std::size_t Length = static_cast<std::size_t>(Hi - Lo + 1);

  T& operator[](long i) { return items_[offset(i)]; }
  const T& operator[](long i) const { return items_[offset(i)]; }

  void fill(const T& value) { items_.fill(value); }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + Length; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + Length; }
  bool operator==(const Array&) const = default;

 private:
  static std::size_t offset(long i) {
    if (i < Lo || i > Hi) throw ERangeError();
    return static_cast<std::size_t>(i - Lo);
  }
  std::array<T, Length> items_{};
};

}  // namespace platform
