// Checks of the odds functions' arguments.
#include "odds/arguments.hpp"

#include <cmath>

#include "core/scheme/playable.hpp"
#include "core/simulation/level_amounts.hpp"

namespace brevant::odds {
namespace {

// In these formats %R takes the offending object and prints its repr, and %.200s cuts a long type
// name at 200 characters. The arguments given to frame::raise must match the conversions in number
// and type, hence the casts to unsigned long long for %llu.
constexpr const char* kNotAnAmount = "%s must be an int or a float, not %.200s";
constexpr const char* kTooLarge = "%s must be at most 1e12 in magnitude, got %R";
constexpr const char* kNotACount = "%s must be an int, not %.200s";
constexpr const char* kCountTooSmall = "%s must be at least %llu, got %R";
constexpr const char* kCountTooLarge = "%s must be at most %llu, got %R";
constexpr const char* kNotALimit = "table_limit must be None, an int or a float, not %.200s";
constexpr const char* kLimitNaN = "table_limit must be a number, got %R";
constexpr const char* kNotALength = "scan_length must be an int, not %.200s";
constexpr const char* kScanTooLong = "scan_length must be at most %lld, got %R";
// The scan_length of a call that leaves it out: no scan.
constexpr int kDefaultScanLength = 0;
// The one casino whose table the scan reads apart.
constexpr const char* kStakeUs = "Stake_us";

// Beyond this the cents of a balance are no longer exact in a double.
constexpr double kLargestAmount = 1e12;

// ValueError with the core's text of the refusal, for the argument `name` holding `value`.
void refuse(const std::optional<scheme::Refusal>& refusal, const char* name, PyObject* value) {
  // An empty refusal lets the value through, so callers can pass a core check's result straight
  // in; the repr is built only when there is something to report.
  if (refusal) frame::raise_text(PyExc_ValueError, refusal->text(name, frame::repr(frame::Object::borrow(value))));
}

}  // namespace

void require_number(PyObject* value, const char* name) {
  // Python's bool is a subclass of int, so PyLong_Check alone would accept True as 1.
  const bool number = PyFloat_Check(value) || (PyLong_Check(value) && !PyBool_Check(value));
  if (!number) frame::raise(PyExc_TypeError, kNotAnAmount, name, Py_TYPE(value)->tp_name);
}

double amount(PyObject* value, const char* name) {
  require_number(value, name);
  double v = 0;
  if (PyFloat_Check(value)) {
    v = PyFloat_AS_DOUBLE(value);
    // Comes before the magnitude test below, so that a NaN or an infinity gets the core's own text
    // instead of kTooLarge.
    refuse(scheme::finite(v), name, value);
  } else {
    int overflow = 0;
    const long long i = PyLong_AsLongLongAndOverflow(value, &overflow);
    // -1 is also a legitimate value, so only a pending exception marks a failure.
    if (i == -1 && PyErr_Occurred()) throw frame::PythonError();
    // An int past 64 bits leaves i at -1, which would pass the magnitude test, so the overflow
    // flag is read too.
    if (overflow != 0 || std::llabs(i) > static_cast<long long>(kLargestAmount)) {
      frame::raise(PyExc_ValueError, kTooLarge, name, value);
    }
    v = static_cast<double>(i);
  }
  // Written as a negated <= so that a NaN would fail it as well; exactly 1e12 passes.
  if (!(std::fabs(v) <= kLargestAmount)) frame::raise(PyExc_ValueError, kTooLarge, name, value);
  return v;
}

double base_unit(PyObject* value, const char* name) {
  const double u = amount(value, name);
  const simulation::NativeArithmetic m;
  // Since amount() has already run, the first stake is computed from a finite number of bounded
  // size.
  refuse(scheme::playable(m, u, scheme::first_stake(m, u)), name, value);
  return u;
}

uint64_t count(PyObject* value, const char* name, uint64_t lowest, uint64_t highest) {
  if (!PyLong_Check(value) || PyBool_Check(value)) {
    frame::raise(PyExc_TypeError, kNotACount, name, Py_TYPE(value)->tp_name);
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (v == -1 && PyErr_Occurred()) throw frame::PythonError();
  // The sign is tested before the cast: -1 as uint64_t would be 18446744073709551615 and be
  // reported as too large. A negative overflow lies below any lowest.
  if (overflow < 0 || (overflow == 0 && (v < 0 || static_cast<uint64_t>(v) < lowest))) {
    frame::raise(PyExc_ValueError, kCountTooSmall, name, static_cast<unsigned long long>(lowest), value);
  }
  if (overflow > 0 || static_cast<uint64_t>(v) > highest) {
    frame::raise(PyExc_ValueError, kCountTooLarge, name, static_cast<unsigned long long>(highest), value);
  }
  return static_cast<uint64_t>(v);
}

uint64_t count(const frame::Optional& value, const char* name, uint64_t lowest, uint64_t highest, uint64_t fallback) {
  // The fallback is returned as it is, not held to lowest and highest.
  return value.given() ? count(value.get(), name, lowest, highest) : fallback;
}

std::optional<double> table_limit(PyObject* value) {
  if (value == Py_None) return std::nullopt;
  double limit = 0;
  if (PyFloat_Check(value)) {
    limit = PyFloat_AS_DOUBLE(value);
  } else if (PyLong_Check(value) && !PyBool_Check(value)) {
    // Past the doubles' range a limit stands above every stake.
    limit = PyLong_AsDouble(value);
    if (limit == -1.0 && PyErr_Occurred()) {
      // Only an int beyond the doubles' range is handled here; any other error goes on to the
      // caller.
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw frame::PythonError();
      PyErr_Clear();
      // The sign picks the infinity: 10**400 becomes HUGE_VAL, -10**400 becomes -HUGE_VAL. The
      // pending error is cleared first because this comparison calls back into Python.
      const int positive = PyObject_RichCompareBool(value, frame::integer(0).get(), Py_GT);
      if (positive < 0) throw frame::PythonError();
      limit = positive != 0 ? HUGE_VAL : -HUGE_VAL;
    }
  } else {
    frame::raise(PyExc_TypeError, kNotALimit, Py_TYPE(value)->tp_name);
  }
  // Infinities pass; a NaN is refused, as every ordered comparison with it is false.
  if (std::isnan(limit)) frame::raise(PyExc_ValueError, kLimitNaN, value);
  return limit;
}

Table table_at(PyObject* limit, const frame::Optional& scan_length, const frame::Optional& casino) {
  // The limit is converted first, so a bad table_limit is reported ahead of a bad scan_length.
  Table table{.live = true, .limit = table_limit(limit)};
  int64_t length = kDefaultScanLength;
  if (scan_length.given()) {
    PyObject* value = scan_length.get();
    if (!PyLong_Check(value) || PyBool_Check(value)) {
      frame::raise(PyExc_TypeError, kNotALength, Py_TYPE(value)->tp_name);
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (v == -1 && PyErr_Occurred()) throw frame::PythonError();
    if (overflow > 0 || v > kLongestScan) frame::raise(PyExc_ValueError, kScanTooLong, kLongestScan, value);
    // A negative overflow leaves v at -1 and is stored as 0, which equally means no scan; smaller
    // negatives are kept as they are.
    length = overflow < 0 ? 0 : v;
  }
  // Compared as the scan compares it, by equality.
  ScanStyle style = ScanStyle::reads_history;
  if (casino.given()) {
    // The casino may be any object, not just a str; an exception from its __eq__ comes back as -1.
    const int stake_us = PyObject_RichCompareBool(casino.get(), frame::text(kStakeUs).get(), Py_EQ);
    if (stake_us < 0) throw frame::PythonError();
    if (stake_us != 0) style = ScanStyle::stake_us;
  }
  table.scan = scan_waits(length, style);
  return table;
}

frame::Arg shown_scan_length(const frame::Optional& scan_length) {
  // Shows the caller's own object, so -10**30 appears as given although table_at reduces it to 0.
  return scan_length.given() ? frame::Arg(scan_length.get()) : frame::Arg(kDefaultScanLength);
}

}  // namespace brevant::odds
