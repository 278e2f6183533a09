// Properties: a getter and setter pair that reads and writes like a plain field.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

// A property reads as its value by implicit conversion or by call (`bool b = cb->Checked;`,
// `std::string s = ed->Text();`), is written by assignment (`ed->Text = "10";`) and compares with
// == and != against its type (and, for strings, against a C string). Assigning one property to
// another copies the value, never the binding. Where a template cannot see through the conversion
// (`s + ed->Text`, `std::max(a->Left, 3)`), read the value by call: `s + ed->Text()`.
//
// A property is bound once by its owner (`Bind`) and is neither copied nor moved: its getter and
// setter usually capture the owner.
template <class T>
class Property {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;

  Property() = default;
  Property(Getter getter, Setter setter) : get_(std::move(getter)), set_(std::move(setter)) {}
  Property(const Property&) = delete;

  void Bind(Getter getter, Setter setter) {
    get_ = std::move(getter);
    set_ = std::move(setter);
  }

  // Keeps the value in the property; `changed` runs after every write with the new value.
  void BindStored(T initial, std::function<void(const T&)> changed = {}) {
    stored_ = std::move(initial);
    get_ = [this] { return stored_; };
    set_ = [this, changed = std::move(changed)](const T& v) {
      stored_ = v;
      if (changed) changed(stored_);
    };
  }

  T Get() const { return get_(); }
  void Set(const T& value) {
    if (!set_) throw std::logic_error("read-only property written");
    set_(value);
  }

  operator T() const { return get_(); }
  T operator()() const { return get_(); }

  Property& operator=(const T& value) {
    Set(value);
    return *this;
  }
  Property& operator=(const Property& other) {
    Set(other.Get());
    return *this;
  }
  // C strings and other values that convert to T (`ed->Text = "10"`, `lbl->Left = 5L`).
  template <class U>
    requires(std::is_convertible_v<U, T> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Property>)
  Property& operator=(U&& value) {
    Set(T(std::forward<U>(value)));
    return *this;
  }

  // Compound assignment for arithmetic properties (`lbl->Left += 10`).
  template <class U>
  Property& operator+=(const U& d) {
    Set(static_cast<T>(Get() + d));
    return *this;
  }
  template <class U>
  Property& operator-=(const U& d) {
    Set(static_cast<T>(Get() - d));
    return *this;
  }

  friend bool operator==(const Property& p, const T& v) { return p.Get() == v; }
  friend bool operator==(const Property& a, const Property& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Property& p, const char* s)
    requires std::is_same_v<T, std::string>
  {
    return p.Get() == s;
  }

 private:
  Getter get_;
  Setter set_;
  T stored_{};
};

// Indexed property: `grid->Cells(c, r) = "x"`, `grid->ColWidths[0] = 64`, read by conversion.
template <class T>
class IndexedRef {
 public:
  IndexedRef(std::function<T()> get, std::function<void(const T&)> set)
      : get_(std::move(get)), set_(std::move(set)) {}
  operator T() const { return get_(); }
  T operator()() const { return get_(); }
  IndexedRef& operator=(const T& v) {
    set_(v);
    return *this;
  }
  IndexedRef& operator=(const IndexedRef& other) {
    set_(other.get_());
    return *this;
  }
  template <class U>
    requires(std::is_convertible_v<U, T> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, IndexedRef>)
  IndexedRef& operator=(U&& v) {
    set_(T(std::forward<U>(v)));
    return *this;
  }
  friend bool operator==(const IndexedRef& r, const T& v) { return r.get_() == v; }
  friend bool operator==(const IndexedRef& r, const char* s)
    requires std::is_same_v<T, std::string>
  {
    return r.get_() == s;
  }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
};

}  // namespace platform
