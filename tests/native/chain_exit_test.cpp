// The chain's successors: every state index and every exit comes back from its code as it
// went in, and states and exits never share a code.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "odds/chain/exit.hpp"

namespace {

using brevant::odds::Exit;
using brevant::odds::Successor;

TEST(ChainSuccessor, StatesAndExitsRoundTripThroughTheirCodes) {
  std::set<int32_t> codes;
  for (int32_t index : {0, 1, 2, 1000, INT32_MAX}) {
    const Successor s = Successor::state(index);
    ASSERT_TRUE(s.is_state());
    EXPECT_EQ(s.state(), index);
    EXPECT_EQ(Successor::from_code(s.code()), s);
    EXPECT_TRUE(codes.insert(s.code()).second);
  }
  for (Exit::Kind kind : {Exit::Kind::reset, Exit::Kind::stopped, Exit::Kind::stopped_over_limit, Exit::Kind::table_limit}) {
    for (int64_t rows : {int64_t{0}, int64_t{1}, int64_t{7}, int64_t{123456}, Successor::kLargestRows}) {
      const Successor s = Successor::exit({kind, rows});
      ASSERT_FALSE(s.is_state());
      EXPECT_EQ(s.exit(), (Exit{kind, rows}));
      EXPECT_EQ(Successor::from_code(s.code()).exit(), (Exit{kind, rows}));
      EXPECT_TRUE(codes.insert(s.code()).second);
    }
  }
}

}  // namespace
