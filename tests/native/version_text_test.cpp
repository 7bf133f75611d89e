// The texts of the runtime-version check.
#include <gtest/gtest.h>

#include "frame/version_text.hpp"

namespace {

// The text ends at a second dot, at a character that is neither digit nor dot, or after four
// characters, which is why 3.123 gives 3.12. Empty input gives empty text.
TEST(ShortVersion, TakesDigitsAndTheFirstDotOnly) {
  const struct {
    const char* runtime;
    const char* expected;
  } cases[] = {
      {"3.9.7", "3.9"},   {"3.13.0", "3.13"}, {"3.12.1 (main, May  9 2026)", "3.12"},
      {"3.10", "3.10"},   {"10.1.2", "10.1"}, {"3.1a2", "3.1"},
      {"3", "3"},         {"", ""},           {"3.123", "3.12"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::short_version(c.runtime), c.expected) << c.runtime;
}

// Whatever follows the fourth character is ignored, so 3.12.4 (main) matches 3.12, but a shorter
// 3.1 does not.
TEST(VersionMatches, ComparesFourCharacters) {
  EXPECT_TRUE(frame::version_matches("3.12", "3.12.4 (main)"));
  EXPECT_TRUE(frame::version_matches("3.12", "3.12"));
  EXPECT_FALSE(frame::version_matches("3.12", "3.13.0"));
  EXPECT_FALSE(frame::version_matches("3.12", "3.1"));
  EXPECT_FALSE(frame::version_matches("3.11", "3.12.1"));
}

}  // namespace
