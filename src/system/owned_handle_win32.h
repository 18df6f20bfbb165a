#pragma once
// A Win32 handle that closes itself, so that no path out of a function, the
// early returns included, leaves one open. The one place that calls
// CloseHandle; for the _win32.cpp files only.
#include <utility>

#include "system/win32.h"

namespace tarq {

class ownedHandle {
 public:
  ownedHandle() = default;
  explicit ownedHandle(HANDLE handle) : held(handle) {}
  ownedHandle(ownedHandle&& other) noexcept : held(other.release()) {}
  ownedHandle& operator=(ownedHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ownedHandle(const ownedHandle&) = delete;
  ownedHandle& operator=(const ownedHandle&) = delete;
  ~ownedHandle() { reset(); }

  HANDLE get() const { return held; }

  // False for no handle: null, or INVALID_HANDLE_VALUE, which some calls
  // return for none.
  explicit operator bool() const { return held != nullptr && held != INVALID_HANDLE_VALUE; }

  // Closes the handle held, if any, and holds the given one instead.
  void reset(HANDLE handle = nullptr) {
    if (*this) CloseHandle(held);
    held = handle;
  }

  // Hands the handle over without closing it: from then on the caller, or
  // the system as the process ends, closes it.
  HANDLE release() { return std::exchange(held, nullptr); }

 private:
  HANDLE held = nullptr;
};

}  // namespace tarq
