// C entry points to the native cents rounding, for the Python tests to load with ctypes and hold
// against the runtime's own round(x, 2).
#include <cstddef>

#include "core/native/cents.hpp"

#if defined(_WIN32)
#define BREVANT_PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define BREVANT_PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

BREVANT_PROBE_EXPORT double brevant_round_cents(double x) { return brevant::native::round_cents(x); }

BREVANT_PROBE_EXPORT double brevant_round_cents_reference(double x) {
  return brevant::native::round_cents_reference(x);
}

BREVANT_PROBE_EXPORT void brevant_round_cents_many(const double* in, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = brevant::native::round_cents(in[i]);
}

// The reference in bulk too, so that the tests can show it agrees with the runtime as well.
BREVANT_PROBE_EXPORT void brevant_round_cents_reference_many(const double* in, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = brevant::native::round_cents_reference(in[i]);
}
