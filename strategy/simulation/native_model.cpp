// When the native model may run, and the bridge between the runtime's shared generator
// and its mirror.
#include "strategy/simulation/native_model.hpp"

#include <cmath>
#include <cstring>
#include <thread>

#include "strategy/module_state.hpp"
#include "strategy/names.hpp"

namespace brevant::simulation {
namespace {
// Per level, the multiple of the base unit that the total stake is, and the largest one any
// amount reaches up to that level: the scheme's formulas on exact integers.
constexpr auto kStakeMultiples = [] {
  std::array<int64_t, kHighestNativeLevel + 1> multiples{};
  ExactMultiples m;
  for (int64_t level = 1; level <= kHighestNativeLevel; ++level) {
    multiples[static_cast<std::size_t>(level)] = scheme::total_stake(m, level, int64_t{1});
  }
  return multiples;
}();
constexpr auto kLargestMultiples = [] {
  std::array<int64_t, kHighestNativeLevel + 1> multiples{};
  for (int64_t level = 1; level <= kHighestNativeLevel; ++level) {
    multiples[static_cast<std::size_t>(level)] = largest_multiple(level);
  }
  return multiples;
}();
// How long a native computation runs between pauses. A thread waiting for the
// interpreter wakes at every release, and the pause leaves it a moment to take over (see
// pause_point), so other threads get a turn every few milliseconds. The runtime's own
// fallback stays intact: a waiter that found no turn for a switch interval
// (sys.getswitchinterval()) asks for a hand-over, which the next pause honours.
constexpr auto kPauseInterval = std::chrono::milliseconds(2);
// How long a pause leaves the interpreter to other threads.
constexpr auto kHandOver = std::chrono::microseconds(50);

// Those methods, by name, in the order randint(0, 36) calls them.
const frame::Name* const kRandintMethods[4] = {&attr::randint, &attr::randrange, &attr::_randbelow, &attr::getrandbits};

// The memory layout of a _random.Random object in this runtime: its generator's index
// and 624 words right after the object header. Used only once it has been checked
// against what getstate reports.
struct RandomLayout {
  PyObject_HEAD
  int index;
  uint32_t state[native::Mt19937Mirror::kWords];
};

// An exact int or float as a double, when the double holds it exactly.
std::optional<double> native_number(PyObject* value) {
  if (PyLong_CheckExact(value)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow != 0 || v > kExactDoubleInts || v < -kExactDoubleInts) return std::nullopt;
    return static_cast<double>(v);
  }
  if (PyFloat_CheckExact(value)) {
    const double v = PyFloat_AS_DOUBLE(value);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

RandomLayout* generator_words(const frame::Object& instance) { return reinterpret_cast<RandomLayout*>(instance.get()); }

// An attribute, or a null handle where there is none: the checks only ask whether it is
// there and what it is.
frame::Object attribute_or_null(const frame::Object& owner, const frame::Name& name) {
  PyObject* value = PyObject_GetAttr(owner.get(), name.get());
  if (value == nullptr) {
    PyErr_Clear();
    return frame::Object();
  }
  return frame::Object::steal(value);
}

// A module-level name, or a null handle where there is none.
frame::Object entry_or_null(PyObject* module_dict, const frame::Name& name) {
  PyObject* value = PyDict_GetItemWithError(module_dict, name.get());
  if (value == nullptr) PyErr_Clear();
  return frame::Object::borrow(value);
}

// Whether the instance's memory holds exactly the state getstate reports, so that the
// words can be copied without building and parsing 625 Python ints every time.
bool layout_matches(const frame::Object& base, const frame::Object& getstate, const frame::Object& instance) {
  if (reinterpret_cast<PyTypeObject*>(base.get())->tp_basicsize != static_cast<Py_ssize_t>(sizeof(RandomLayout))) {
    return false;
  }
  PyObject* answer = PyObject_CallOneArg(getstate.get(), instance.get());
  if (answer == nullptr) {
    PyErr_Clear();
    return false;
  }
  const frame::Object state = frame::Object::steal(answer);
  const RandomLayout* words = generator_words(instance);
  bool same = PyTuple_Check(state.get()) && PyTuple_GET_SIZE(state.get()) == native::Mt19937Mirror::kWords + 1;
  for (int i = 0; same && i <= native::Mt19937Mirror::kWords; ++i) {
    const unsigned long value = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(state.get(), i));
    const unsigned long expected =
        i < native::Mt19937Mirror::kWords ? words->state[i] : static_cast<unsigned long>(words->index);
    same = value == expected;
  }
  PyErr_Clear();
  return same;
}

// The objects a native run relies on, as the namespace holds them now; all null where any
// is missing.
NativeReferences capture(PyObject* module_dict) {
  NativeReferences found;
  found.random_module = entry_or_null(module_dict, names::random);
  found.fibo = entry_or_null(module_dict, names::fibo);
  PyObject* imported = PyImport_ImportModule("_random");
  if (imported == nullptr) PyErr_Clear();
  const frame::Object private_random = imported != nullptr ? frame::Object::steal(imported) : frame::Object();
  if (found.random_module.is_null() || found.fibo.is_null() || private_random.is_null()) return {};
  const frame::Object base = attribute_or_null(private_random, attr::Random);
  found.instance = attribute_or_null(found.random_module, attr::_inst);
  found.random_class = attribute_or_null(found.random_module, attr::Random);
  found.randint = attribute_or_null(found.random_module, attr::randint);
  if (base.is_null() || found.instance.is_null() || found.random_class.is_null() || found.randint.is_null() ||
      !PyType_Check(base.get()) ||
      Py_TYPE(found.instance.get()) != reinterpret_cast<PyTypeObject*>(found.random_class.get())) {
    return {};
  }
  found.getstate = attribute_or_null(base, attr::getstate);
  found.setstate = attribute_or_null(base, attr::setstate);
  found.direct = !found.getstate.is_null() &&
                 PyObject_TypeCheck(found.instance.get(), reinterpret_cast<PyTypeObject*>(base.get())) &&
                 layout_matches(base, found.getstate, found.instance);
  for (int i = 0; i < 4; ++i) found.methods[i] = attribute_or_null(found.random_class, *kRandintMethods[i]);
  found.simulator = entry_or_null(module_dict, names::Brevant_Simulator);
  return found;
}

}  // namespace

std::optional<NativeInputs> native_inputs(PyObject* base_unit, PyObject* initial_balance, PyObject* goal,
                                          PyObject* max_loss) {
  auto u = native_number(base_unit);
  auto b = native_number(initial_balance);
  auto g = native_number(goal);
  auto l = native_number(max_loss);
  if (!u || !b || !g || !l) return std::nullopt;
  const double unit = *u;
  if (!(unit > 0)) return std::nullopt;  // the generic path raises the error

  // A spin at level L is played only while its stake fits between the loss floor and the
  // goal: stake(L) < goal + max_loss. The first level whose stake exceeds that is the
  // highest a run can reach, by one miss from the level below. The margin covers rounding.
  const double span = (std::fabs(*g) + std::fabs(*l) + 1.0) * 1.001 + std::fabs(*b) * 1e-9;
  int64_t limit = 1;
  while (limit <= kHighestNativeLevel &&
         static_cast<double>(kStakeMultiples[static_cast<std::size_t>(limit)]) * unit <= span) {
    ++limit;
  }
  if (limit > kHighestNativeLevel) return std::nullopt;
  // Every amount of such a run (balances, the loss floor, stakes, credits and their sums)
  // stays within this, so that for ints the doubles are exact as the runtime's ints are.
  const double largest = std::fabs(*b) + span +
                         2 * static_cast<double>(kLargestMultiples[static_cast<std::size_t>(limit)]) * unit;
  if (!(largest < static_cast<double>(kExactDoubleInts))) return std::nullopt;
  return NativeInputs{*u, *b, *g, *l, limit};
}

void capture_native_references(PyObject* module_dict) {
  NativeReferences& r = state().native;
  if (!r.random_module.is_null()) return;
  try {
    r = capture(module_dict);
  } catch (const frame::PythonError&) {
    PyErr_Clear();  // no native path: every run takes the generic one
  }
}

bool native_generator_available() {
  NativeReferences& r = state().native;
  if (r.random_module.is_null() || r.getstate.is_null() || r.setstate.is_null()) return false;
  if (!frame::global_is(names::random, r.random_module.get()) || !frame::global_is(names::fibo, r.fibo.get())) {
    return false;
  }
  if (PyDict_GetItemWithError(PyModule_GetDict(r.random_module.get()), attr::randint.get()) != r.randint.get()) {
    PyErr_Clear();
    return false;
  }
  if (Py_TYPE(r.instance.get()) != reinterpret_cast<PyTypeObject*>(r.random_class.get())) return false;
  // The instance's own attributes (gauss_next) must not shadow the methods.
  PyObject* own = PyObject_GenericGetDict(r.instance.get(), nullptr);
  if (own == nullptr) {
    PyErr_Clear();
    return false;
  }
  const frame::Object instance_dict = frame::Object::steal(own);
  for (const frame::Name* name : kRandintMethods) {
    if (PyDict_GetItemWithError(instance_dict.get(), name->get()) != nullptr) return false;
  }
  PyErr_Clear();
  for (int i = 0; i < 4; ++i) {
    if (r.methods[i].is_null()) return false;
    if (attribute_or_null(r.random_class, *kRandintMethods[i]).get() != r.methods[i].get()) return false;
  }
  return true;
}

bool native_simulator_available() {
  NativeReferences& r = state().native;
  return !r.simulator.is_null() && frame::global_is(names::Brevant_Simulator, r.simulator.get());
}

// ----- the shared generator -----

SharedGenerator::SharedGenerator() : last_pause_(std::chrono::steady_clock::now()) { load(); }

SharedGenerator::~SharedGenerator() {
  if (!stored_) {
    // Only reached when a native computation is left by an exception that did not come
    // from a pause: keep the runtime's generator in step all the same.
    frame::keeping_error([&] { store(); });
  }
}

void SharedGenerator::load() {
  NativeReferences& r = state().native;
  stored_ = false;
  if (r.direct) {
    const RandomLayout* words = generator_words(r.instance);
    if (!native::Mt19937Mirror::valid_index(words->index)) {
      frame::raise(PyExc_SystemError, "unexpected state of the shared generator");
    }
    mirror_.load(words->state, words->index);
    return;
  }
  frame::Object state = frame::Object::steal(PyObject_CallOneArg(r.getstate.get(), r.instance.get()));
  if (!PyTuple_Check(state.get()) || PyTuple_GET_SIZE(state.get()) != native::Mt19937Mirror::kWords + 1) {
    frame::raise(PyExc_SystemError, "unexpected state of the shared generator");
  }
  uint32_t words[native::Mt19937Mirror::kWords];
  for (int i = 0; i < native::Mt19937Mirror::kWords; ++i) {
    const unsigned long w = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(state.get(), i));
    if (w == static_cast<unsigned long>(-1) && PyErr_Occurred()) throw frame::PythonError();
    words[i] = static_cast<uint32_t>(w);
  }
  const long index = PyLong_AsLong(PyTuple_GET_ITEM(state.get(), native::Mt19937Mirror::kWords));
  if (index == -1 && PyErr_Occurred()) throw frame::PythonError();
  if (!native::Mt19937Mirror::valid_index(index)) frame::raise(PyExc_SystemError, "unexpected state of the shared generator");
  mirror_.load(words, static_cast<int>(index));
}

void SharedGenerator::store() {
  NativeReferences& r = state().native;
  if (r.direct) {
    RandomLayout* words = generator_words(r.instance);
    std::memcpy(words->state, mirror_.state.data(), sizeof words->state);
    words->index = mirror_.index;
    stored_ = true;
    return;
  }
  frame::Object state = frame::Object::steal(PyTuple_New(native::Mt19937Mirror::kWords + 1));
  for (int i = 0; i < native::Mt19937Mirror::kWords; ++i) {
    PyTuple_SET_ITEM(state.get(), i, frame::Object::steal(PyLong_FromUnsignedLong(mirror_.state[i])).release());
  }
  PyTuple_SET_ITEM(state.get(), native::Mt19937Mirror::kWords, frame::integer(mirror_.index).release());
  PyObject* argv[] = {r.instance.get(), state.get()};
  frame::Object done = frame::Object::steal(PyObject_Vectorcall(r.setstate.get(), argv, 2, nullptr));
  stored_ = true;
}

void SharedGenerator::pause_point() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_pause_ < kPauseInterval) return;
  store();
  Py_BEGIN_ALLOW_THREADS
  std::this_thread::sleep_for(kHandOver);
  Py_END_ALLOW_THREADS
  // Signal handlers run here and may draw from the generator themselves.
  if (PyErr_CheckSignals() < 0) throw frame::PythonError();
  load();
  last_pause_ = std::chrono::steady_clock::now();
}

}  // namespace brevant::simulation
