// How a group of the chain is left, and what a transition leads to: a state of the group or
// one of its exits. Encoded into one int32 and decoded only here.
#pragma once

#include <cstdint>

namespace brevant::odds {

// The ways out of a group. Rows are counted from the group's entry, so that the same exit
// serves every group that shares the transition: a reset rises `rows` above the entry (a new
// last reset balance, or the goal when that lies at or above it); a stop ends the run `rows`
// below the entry, where the next stake no longer fits above the loss floor; at a table, the
// run also ends where a sixth of the next stake is over the table's limit.
struct Exit {
  enum class Kind : uint8_t {
    reset = 0,
    stopped = 1,
    // A stop at the loss floor whose stake is over the table's limit by half: a run that
    // ends so at its starting balance, which is no loss, ends "Table Limit" rather than "Tied".
    stopped_over_limit = 2,
    table_limit = 3,
  };
  static constexpr int kKinds = 4;
  bool is_stop() const { return kind != Kind::reset; }

  Kind kind;
  int64_t rows;

  friend bool operator==(const Exit&, const Exit&) = default;
};

// A transition's target: a state (its index, from 0) or an exit.
class Successor {
 public:
  Successor() = default;
  static Successor state(int32_t index) { return Successor(index); }
  static Successor exit(Exit e) {
    return Successor(-static_cast<int32_t>(1 + e.rows * Exit::kKinds + static_cast<int32_t>(e.kind)));
  }

  bool is_state() const { return code_ >= 0; }
  int32_t state() const { return code_; }
  Exit exit() const {
    const int32_t x = -code_ - 1;
    return {static_cast<Exit::Kind>(x % Exit::kKinds), x / Exit::kKinds};
  }
  // The largest row offset an exit can hold.
  static constexpr int64_t kLargestRows = (INT32_MAX - 1) / Exit::kKinds - 1;

  // The encoding itself, for arrays that hold successors as plain ints.
  int32_t code() const { return code_; }
  static Successor from_code(int32_t code) { return Successor(code); }

  friend bool operator==(const Successor&, const Successor&) = default;

 private:
  explicit Successor(int32_t code) : code_(code) {}
  int32_t code_ = 0;
};

}  // namespace brevant::odds
