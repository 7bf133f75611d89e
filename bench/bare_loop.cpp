// The bare C++ baseline for the goal probability estimate: 1000 simulated runs of the strategy on
// plain doubles and std::mt19937, with the same spin draws and cents rounding as the module.
//
// usage: bare_loop BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS [ESTIMATES] [SEED]
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>

#include "core/native/cents.hpp"

namespace {

using brevant::native::round_cents;

// fibo(n) for n = 0..80: the progression 1, 2, 3, 5, ... (1 for n <= 1). Levels stay far below
// the end of the table in any run whose stakes fit its loss limit; 9 * fibo(80) still fits.
constexpr std::array<std::int64_t, 81> kFibo = [] {
  std::array<std::int64_t, 81> table{};
  table[0] = 1;
  table[1] = 1;
  table[2] = 2;
  for (std::size_t n = 3; n < table.size(); ++n) table[n] = table[n - 1] + table[n - 2];
  return table;
}();

// 0 = uncovered, 1 = a street number, 2 = a corner number.
constexpr std::array<std::uint8_t, 37> kCover = [] {
  std::array<std::uint8_t, 37> cover{};
  for (int n : {7, 8, 9, 16, 17, 18, 19, 20, 21, 28, 29, 30}) cover[n] = 1;
  for (int n : {11, 12, 14, 15, 23, 24, 26, 27}) cover[n] = 2;
  return cover;
}();

// The runtime's randint(0, 36): six bits of one word per try, until below 37.
int spin(std::mt19937& generator) {
  std::uint32_t r = generator() >> 26;
  while (r >= 37u) r = generator() >> 26;
  return static_cast<int>(r);
}

std::int64_t fibo(int level) {
  if (level >= static_cast<int>(kFibo.size())) {
    std::fprintf(stderr, "bare_loop: level %d is past the fibo table\n", level);
    std::exit(2);
  }
  return kFibo[level];
}

struct Totals {
  std::uint64_t spins = 0;
};

bool run_reaches_goal(double base_unit, double initial_balance, double goal, double max_loss,
                      std::mt19937& generator, Totals& totals) {
  initial_balance = round_cents(initial_balance);
  double balance = initial_balance;
  double last_balance = initial_balance;
  max_loss = round_cents(max_loss);
  goal = round_cents(goal);
  double bet_amount = round_cents(6 * base_unit);
  int level = 1;
  while (balance >= round_cents((initial_balance - max_loss) + bet_amount) &&
         balance < round_cents(initial_balance + goal)) {
    ++totals.spins;
    balance = round_cents(balance - bet_amount);
    const int number = spin(generator);
    if (kCover[number] != 0) {
      balance += kCover[number] == 1 ? static_cast<double>(12 * level) * base_unit
                                     : static_cast<double>(9 * fibo(level)) * base_unit;
      balance = round_cents(balance);
      if (balance >= last_balance) {
        level = 1;
        last_balance = balance;
      } else {
        if (level > 1) --level;
        const double corner_credit = round_cents(static_cast<double>(9 * fibo(level)) * base_unit);
        if (round_cents((balance - bet_amount) + corner_credit) > last_balance && level >= 5) --level;
      }
    } else {
      ++level;
    }
    bet_amount = round_cents(static_cast<double>(4 * level) * base_unit +
                             static_cast<double>(2 * fibo(level)) * base_unit);
  }
  return balance >= round_cents(initial_balance + goal);
}

double percentage(double base_unit, double initial_balance, double goal, double max_loss,
                  std::mt19937& generator, Totals& totals) {
  constexpr int repetition = 1000;
  int result = 0;
  for (int i = 0; i < repetition; ++i)
    if (run_reaches_goal(base_unit, initial_balance, goal, max_loss, generator, totals)) ++result;
  return round_cents(static_cast<double>(result * 100) / repetition);
}

bool parse(const char* text, double& value) {
  const char* end = text + std::char_traits<char>::length(text);
  const auto parsed = std::from_chars(text, end, value);
  return parsed.ec == std::errc{} && parsed.ptr == end;
}

// The shortest text that reads back as x, with ".0" on integral values as the runtime prints them.
std::string python_repr(double x) {
  char buffer[64];
  const auto printed = std::to_chars(buffer, buffer + sizeof buffer, x);
  std::string text(buffer, printed.ptr);
  if (text.find_first_of(".eni") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  double amounts[4];
  double estimates = 20, seed = 5489;
  bool ok = argc >= 5 && argc <= 7;
  for (int i = 0; ok && i < 4; ++i) ok = parse(argv[i + 1], amounts[i]);
  if (ok && argc > 5) ok = parse(argv[5], estimates) && estimates >= 1;
  if (ok && argc > 6) ok = parse(argv[6], seed) && seed >= 0;
  if (!ok || !(amounts[0] > 0)) {
    std::fprintf(stderr, "usage: %s BASE_UNIT INITIAL_BALANCE GOAL MAX_LOSS [ESTIMATES] [SEED]\n"
                         "  BASE_UNIT must be positive\n", argv[0]);
    return 2;
  }
  std::mt19937 generator(static_cast<std::uint32_t>(seed));
  Totals totals;
  const int count = static_cast<int>(estimates);
  double last = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i)
    last = percentage(amounts[0], amounts[1], amounts[2], amounts[3], generator, totals);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("bare_loop seconds_per_estimate=%.6g last_percentage=%s estimates=%d spins_per_estimate=%.6g\n",
              elapsed.count() / count, python_repr(last).c_str(), count,
              static_cast<double>(totals.spins) / count);
  return 0;
}
