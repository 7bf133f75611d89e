// fibo as a public function: n - 1 repetitions of the pair step, the repetition count
// made by the bound range() so that non-integers fail with the runtime's own error.
// Beyond 64 bits the pair steps run on numbers of the function's own, with the interpreter
// released once the call proves long, so that other threads run and Ctrl+C is answered.
#include "strategy/simulation/fibo.hpp"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/scheme/fibo_value.hpp"
#include "frame/released.hpp"
#include "strategy/names.hpp"

namespace brevant::simulation {
namespace {

using frame::Object;

// Limb additions (about half a nanosecond each) made before the interpreter is released:
// a call shorter than that keeps it, as a released call could wait a whole switch
// interval to get it back.
constexpr std::uint64_t kWorkHeld = 1u << 21;
// Limb additions between two looks at the clock once released.
constexpr std::uint64_t kWorkBetweenCheckpoints = 1u << 16;

// A natural number in 64-bit limbs, least significant first.
using Limbs = std::vector<std::uint64_t>;

// The pair (a, b), starting at (1, 2), and the pair steps still to make.
class PairSteps {
 public:
  // `left` steps, or as many as it takes for the numbers to outgrow the memory when
  // `unbounded` (a count beyond 64 bits: no run of the steps gets there).
  PairSteps(std::uint64_t left, bool unbounded) : left_(left), unbounded_(unbounded) {}

  // Makes steps until none is left (true) or until about `work` limb additions are spent.
  bool run(std::uint64_t work) {
    std::uint64_t spent = 0;
    while (unbounded_ || left_ > 0) {
      if (spent >= work) return false;
      step();
      spent += b_.size();
      if (!unbounded_) --left_;
    }
    return true;
  }

  // The first of the pair, the result once no step is left.
  Limbs take_a() && { return std::move(a_); }

 private:
  // (a, b) becomes (b, a + b): a + b is made in a's limbs, then the two change places.
  void step() {
    a_.resize(b_.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < b_.size(); ++i) {
      const std::uint64_t sum = a_[i] + carry;
      const std::uint64_t low = sum + b_[i];
      carry = static_cast<std::uint64_t>(sum < carry) + static_cast<std::uint64_t>(low < sum);
      a_[i] = low;
    }
    if (carry != 0) a_.push_back(carry);
    std::swap(a_, b_);
  }

  Limbs a_{1};
  Limbs b_{2};
  std::uint64_t left_;
  bool unbounded_;
};

// The number as the runtime's integer: int.from_bytes of its limbs, little-endian.
Object to_integer(Limbs limbs) {
  static frame::Name little{"little"};
  if constexpr (std::endian::native != std::endian::little) {
    for (std::uint64_t& limb : limbs) {
      std::uint64_t swapped = 0;
      for (int i = 0; i < 8; ++i) swapped |= ((limb >> (8 * i)) & 0xff) << (8 * (7 - i));
      limb = swapped;
    }
  }
  const Object bytes = Object::steal(PyMemoryView_FromMemory(
      reinterpret_cast<char*>(limbs.data()), static_cast<Py_ssize_t>(limbs.size() * sizeof(std::uint64_t)),
      PyBUF_READ));
  return Object::borrow(reinterpret_cast<PyObject*>(&PyLong_Type)).attr(attr::from_bytes)(bytes, little.get());
}

}  // namespace

frame::Object fibo(const FiboArguments& args) {
  Object repetitions = args.n - 1;
  Object range = frame::builtin(builtin::range);
  const Object steps = range(repetitions);  // rejects a float level like the runtime does
  Object count = Object::steal(PyNumber_Index(repetitions.get()));
  int overflow = 0;
  const long long c = PyLong_AsLongLongAndOverflow(count.get(), &overflow);
  if (c == -1 && PyErr_Occurred()) throw frame::PythonError();
  if (overflow < 0 || (overflow == 0 && c <= 0)) return frame::integer(1);
  if (overflow == 0 && c < scheme::kLargestExactLevel) return frame::integer(scheme::fibo_value(c + 1));

  PairSteps pairs(overflow == 0 ? static_cast<std::uint64_t>(c) : 0, overflow > 0);
  if (!pairs.run(kWorkHeld)) {
    frame::Released released;
    while (!pairs.run(kWorkBetweenCheckpoints)) released.checkpoint();
  }
  return to_integer(std::move(pairs).take_a());
}

}  // namespace brevant::simulation
