// The texts of the runtime-version check, kept free of Python headers so that they can be
// unit-tested on their own.
#pragma once

#include <string>
#include <string_view>

namespace frame {

// The start of a runtime version string as the check reports it: digits and the first
// dot, stopping at a second dot or any other character, at most four characters
// ("3.9.7" gives "3.9", "3.13.0" gives "3.13").
inline std::string short_version(std::string_view version) {
  std::string out;
  bool dot = false;
  for (char c : version) {
    if (out.size() == 4) break;
    if (c == '.') {
      if (dot) break;
      dot = true;
    } else if (c < '0' || c > '9') {
      break;
    }
    out.push_back(c);
  }
  return out;
}

// Whether the runtime's version string matches the compiled-for text over its four
// characters ("3.12" against "3.12.4 (main, ...)").
inline bool version_matches(std::string_view compiled, std::string_view runtime) {
  for (std::size_t i = 0; i < 4; ++i) {
    const char a = i < compiled.size() ? compiled[i] : '\0';
    const char b = i < runtime.size() ? runtime[i] : '\0';
    if (a != b) return false;
    if (a == '\0') break;
  }
  return true;
}

}  // namespace frame
