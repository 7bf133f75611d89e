// The spins of the table that the scan before each bet waits through, expected for a wheel of
// independent spins: what makes a run last longer at the table than the spins it bets.
#pragma once

#include <cmath>
#include <cstdint>

namespace brevant::odds {

// The chance that a result misses the strategy's numbers: 0 and the 16 numbers it does not cover.
inline constexpr double kMissChance = 17.0 / 37.0;

// The longest scan whose waits the odds take on: the expected wait grows as (37/17)^length,
// past 10^33 spins here.
inline constexpr int64_t kLongestScan = 100;

// How the scan counts at a casino. At every casino but "Stake_us" the first pass reads the
// table's history, positions 1 to the scan length, and a later pass counts the latest result
// it finds, which is the result of the spin just bet on. At "Stake_us" the first pass reads
// position 1 only, and a later pass counts only results that come out after it began, so the
// spin just bet on never counts.
enum class ScanStyle { reads_history, stake_us };

// The expected spins the scan waits through before a bet (none when the streak it asks for is
// already there as betting opens).
struct ScanWaits {
  double first = 0;       // before the run's first bet
  double after_miss = 0;  // before a later bet, the spin bet last having missed
  double after_hit = 0;   // before a later bet, the spin bet last having hit
};

// `length` results in a row outside the strategy's numbers, 0 or less for no scan; at most
// kLongestScan.
inline ScanWaits scan_waits(int64_t length, ScanStyle style) {
  if (length <= 0) return {};
  const double p = kMissChance, q = 1 - p;
  const double n = static_cast<double>(length);
  // The spins still to wait with a streak of j misses: each spin extends it with chance p and
  // empties it otherwise, until it holds n, so w(j) = 1 + p w(j + 1) + q w(0) with w(n) = 0.
  auto wait_from = [&](double j) { return (std::pow(p, -n) - std::pow(p, -j)) / q; };
  ScanWaits w;
  w.after_hit = wait_from(0);
  if (style == ScanStyle::stake_us) {
    w.after_miss = w.after_hit;
    // Position 1 of the board starts the streak.
    w.first = p * wait_from(1) + q * wait_from(0);
  } else {
    w.after_miss = wait_from(1);
    // The history scan: the misses before the board's latest winning number, at most n of them.
    double first = 0, chance = 1;
    for (int64_t j = 0; j < length; ++j) {
      first += chance * q * wait_from(static_cast<double>(j));
      chance *= p;
    }
    w.first = first;
  }
  return w;
}

}  // namespace brevant::odds
