// A plain transcription of one simulated run, written straight from the strategy's rules,
// for holding the estimate engine against: doubles rounded to cents after every step, the
// progression computed by its pair step, spins from any source with int next().
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/native/cents.hpp"

namespace estimate_test {

using brevant::native::round_cents;

inline std::int64_t fibo(std::int64_t n) {
  std::int64_t a = 1, b = 2;
  for (std::int64_t i = 0; i < n - 1; ++i) {
    const std::int64_t next = a + b;
    a = b;
    b = next;
  }
  return a;
}

inline bool is_street(int n) {
  for (int s : {7, 8, 9, 16, 17, 18, 19, 20, 21, 28, 29, 30})
    if (n == s) return true;
  return false;
}
inline bool is_corner(int n) {
  for (int c : {11, 12, 14, 15, 23, 24, 26, 27})
    if (n == c) return true;
  return false;
}

// The state after one spin.
struct Step {
  double balance;
  std::int64_t level;
  double bet_amount;
};

struct RunEnd {
  bool reached = false;
  std::size_t spins = 0;
  double balance = 0;
  std::int64_t level = 1;
  double bet_amount = 0;  // the stake the next spin would have had
};

template <class Spins>
RunEnd reference_run(double base_unit, double initial_balance, double goal, double max_loss, Spins& spins,
                     std::vector<Step>* trace = nullptr) {
  RunEnd end;
  initial_balance = round_cents(initial_balance);
  double balance = initial_balance;
  double last_balance = initial_balance;
  max_loss = round_cents(max_loss);
  goal = round_cents(goal);
  double bet_amount = round_cents(6 * base_unit);
  std::int64_t level = 1;
  while (balance >= round_cents((initial_balance - max_loss) + bet_amount) &&
         balance < round_cents(initial_balance + goal)) {
    balance = round_cents(balance - bet_amount);
    const int number = spins.next();
    ++end.spins;
    if (is_street(number) || is_corner(number)) {
      if (is_street(number)) {
        balance = balance + static_cast<double>(12 * level) * base_unit;
      } else {
        balance = balance + static_cast<double>(9 * fibo(level)) * base_unit;
      }
      balance = round_cents(balance);
      if (balance >= last_balance) {
        level = 1;
        last_balance = balance;
      } else {
        if (level > 1) level -= 1;
        const double corner_credit = round_cents(static_cast<double>(9 * fibo(level)) * base_unit);
        if (round_cents((balance - bet_amount) + corner_credit) > last_balance && level >= 5) level -= 1;
      }
    } else {
      level += 1;
    }
    bet_amount = round_cents(static_cast<double>(4 * level) * base_unit +
                             static_cast<double>(2 * fibo(level)) * base_unit);
    if (trace != nullptr) trace->push_back({balance, level, bet_amount});
  }
  end.reached = balance >= round_cents(initial_balance + goal);
  end.balance = balance;
  end.level = level;
  end.bet_amount = bet_amount;
  return end;
}

// Winning numbers given in advance; running out of them is a test failure.
class FixedSpins {
 public:
  explicit FixedSpins(std::vector<int> numbers) : numbers_(std::move(numbers)) {}
  int next() {
    if (position_ >= numbers_.size()) throw std::out_of_range("the fixed spins ran out");
    return numbers_[position_++];
  }
  std::size_t position() const { return position_; }

 private:
  std::vector<int> numbers_;
  std::size_t position_ = 0;
};

}  // namespace estimate_test
