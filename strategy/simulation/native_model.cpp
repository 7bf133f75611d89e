// When the native model may run, and the bridge between the runtime's shared generator
// and its mirror.
#include "strategy/simulation/native_model.hpp"

#include <cmath>
#include <cstring>
#include <thread>

#include "strategy/names.hpp"

namespace brevant::simulation {
namespace {

// Ints up to this magnitude keep every intermediate of a run below 2^53 (the level bound
// below does the rest), so that doubles hold them exactly.
constexpr long long kLargestNativeInt = 1LL << 47;
// The highest level whose progression values, times 9, stay below 2^53: every int of a
// native run then converts to a float exactly.
constexpr int64_t kHighestNativeLevel = 72;
static_assert(9 * fibo_value(kHighestNativeLevel) <= (int64_t{1} << 53));
// How long a native computation runs between pauses. A thread waiting for the
// interpreter wakes at every release, and the pause leaves it a moment to take over (see
// pause_point), so other threads get a turn every few milliseconds. The runtime's own
// fallback stays intact: a waiter that found no turn for a switch interval
// (sys.getswitchinterval()) asks for a hand-over, which the next pause honours.
constexpr auto kPauseInterval = std::chrono::milliseconds(2);
// How long a pause leaves the interpreter to other threads.
constexpr auto kHandOver = std::chrono::microseconds(50);


// Objects captured at load; never released (they live as long as the runtime).
struct References {
  PyObject* random_module = nullptr;
  PyObject* randint = nullptr;        // random.randint, the bound method of random._inst
  PyObject* instance = nullptr;       // random._inst
  PyObject* random_class = nullptr;   // random.Random
  PyObject* fibo = nullptr;
  PyObject* simulator = nullptr;      // the module's Brevant_Simulator
  PyObject* getstate = nullptr;       // _random.Random.getstate
  PyObject* setstate = nullptr;       // _random.Random.setstate
  // The methods randint(0, 36) goes through, as they were at load.
  PyObject* methods[4] = {};
  // Whether the generator's words can be copied straight from the object (see
  // generator_words); otherwise they go through getstate and setstate.
  bool direct = false;
};

// The memory layout of a _random.Random object in this runtime: its generator's index
// and 624 words right after the object header. Used only once it has been checked
// against what getstate reports.
struct RandomLayout {
  PyObject_HEAD
  int index;
  uint32_t state[native::Mt19937Mirror::kWords];
};
constexpr const char* kMethodNames[4] = {"randint", "randrange", "_randbelow", "getrandbits"};
// The same names as strings made once, for the checks made at every call.
frame::Name method_names[4] = {frame::Name("randint"), frame::Name("randrange"), frame::Name("_randbelow"),
                               frame::Name("getrandbits")};

References& references() {
  static References* r = new References;
  return *r;
}

std::optional<double> native_number(PyObject* value) {
  if (PyLong_CheckExact(value)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow != 0 || v > kLargestNativeInt || v < -kLargestNativeInt) return std::nullopt;
    return static_cast<double>(v);
  }
  if (PyFloat_CheckExact(value)) {
    const double v = PyFloat_AS_DOUBLE(value);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

RandomLayout* generator_words(PyObject* instance) { return reinterpret_cast<RandomLayout*>(instance); }

// Whether the instance's memory holds exactly the state getstate reports, so that the
// words can be copied without building and parsing 625 Python ints every time.
bool layout_matches(PyObject* base, PyObject* getstate, PyObject* instance) {
  if (reinterpret_cast<PyTypeObject*>(base)->tp_basicsize != static_cast<Py_ssize_t>(sizeof(RandomLayout))) {
    return false;
  }
  PyObject* state = PyObject_CallOneArg(getstate, instance);
  if (state == nullptr) {
    PyErr_Clear();
    return false;
  }
  const RandomLayout* words = generator_words(instance);
  bool same = PyTuple_Check(state) && PyTuple_GET_SIZE(state) == native::Mt19937Mirror::kWords + 1;
  for (int i = 0; same && i <= native::Mt19937Mirror::kWords; ++i) {
    const unsigned long value = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(state, i));
    const unsigned long expected =
        i < native::Mt19937Mirror::kWords ? words->state[i] : static_cast<unsigned long>(words->index);
    same = value == expected;
  }
  PyErr_Clear();
  Py_DECREF(state);
  return same;
}

PyObject* class_attribute(PyObject* type, const char* name) {
  PyObject* value = PyObject_GetAttrString(type, name);
  if (value == nullptr) PyErr_Clear();
  return value;  // a new reference, kept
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

  // A spin at level L is played only while its stake, at least 2 * fibo(L) units, fits
  // between the loss floor and the goal: so fibo(L) * unit < goal + max_loss. The level
  // can pass the last played one by a single miss. The margin covers rounding.
  const double span = (std::fabs(*g) + std::fabs(*l) + 1.0) * 1.001 +
                      std::fabs(*b) * 1e-9;
  int64_t limit = 1;
  while (limit <= kHighestNativeLevel && static_cast<double>(fibo_value(limit)) * unit <= span) ++limit;
  if (limit > kHighestNativeLevel) return std::nullopt;
  return NativeInputs{*u, *b, *g, *l, limit};
}

void capture_native_references(PyObject* module_dict) {
  References& r = references();
  if (r.random_module != nullptr) return;
  PyObject* random_module = PyDict_GetItemString(module_dict, "random");
  PyObject* fibo = PyDict_GetItemString(module_dict, "fibo");
  PyObject* private_random = PyImport_ImportModule("_random");
  if (random_module == nullptr || fibo == nullptr || private_random == nullptr) {
    PyErr_Clear();
    Py_XDECREF(private_random);
    return;  // no native path: every run takes the generic one
  }
  PyObject* base = PyObject_GetAttrString(private_random, "Random");
  Py_DECREF(private_random);
  PyObject* instance = PyObject_GetAttrString(random_module, "_inst");
  PyObject* random_class = PyObject_GetAttrString(random_module, "Random");
  PyObject* randint = PyObject_GetAttrString(random_module, "randint");
  if (base == nullptr || instance == nullptr || random_class == nullptr || randint == nullptr ||
      !PyType_Check(base) || Py_TYPE(instance) != reinterpret_cast<PyTypeObject*>(random_class)) {
    PyErr_Clear();
    Py_XDECREF(base);
    Py_XDECREF(instance);
    Py_XDECREF(random_class);
    Py_XDECREF(randint);
    return;
  }
  r.getstate = class_attribute(base, "getstate");
  r.setstate = class_attribute(base, "setstate");
  r.direct = r.getstate != nullptr && PyObject_TypeCheck(instance, reinterpret_cast<PyTypeObject*>(base)) &&
             layout_matches(base, r.getstate, instance);
  Py_DECREF(base);
  for (int i = 0; i < 4; ++i) r.methods[i] = class_attribute(random_class, kMethodNames[i]);
  r.instance = instance;
  r.random_class = random_class;
  r.randint = randint;
  r.fibo = Py_NewRef(fibo);
  r.simulator = Py_XNewRef(PyDict_GetItemString(module_dict, "Brevant_Simulator"));
  r.random_module = Py_NewRef(random_module);
}

bool native_generator_available() {
  References& r = references();
  if (r.random_module == nullptr || r.getstate == nullptr || r.setstate == nullptr) return false;
  if (!frame::global_is(names::random, r.random_module) || !frame::global_is(names::fibo, r.fibo)) return false;
  PyObject* module_dict = PyModule_GetDict(r.random_module);
  if (PyDict_GetItemWithError(module_dict, method_names[0].get()) != r.randint) {
    PyErr_Clear();
    return false;
  }
  if (Py_TYPE(r.instance) != reinterpret_cast<PyTypeObject*>(r.random_class)) return false;
  // The instance's own attributes (gauss_next) must not shadow the methods.
  PyObject* instance_dict = PyObject_GenericGetDict(r.instance, nullptr);
  if (instance_dict == nullptr) {
    PyErr_Clear();
    return false;
  }
  bool shadowed = false;
  for (frame::Name& name : method_names) {
    shadowed = shadowed || PyDict_GetItemWithError(instance_dict, name.get()) != nullptr;
  }
  PyErr_Clear();
  Py_DECREF(instance_dict);
  if (shadowed) return false;
  for (int i = 0; i < 4; ++i) {
    if (r.methods[i] == nullptr) return false;
    PyObject* now = PyObject_GetAttr(r.random_class, method_names[i].get());
    if (now == nullptr) {
      PyErr_Clear();
      return false;
    }
    Py_DECREF(now);  // still referenced by the class
    if (now != r.methods[i]) return false;
  }
  return true;
}

bool native_simulator_available() {
  References& r = references();
  return r.simulator != nullptr && frame::global_is(names::Brevant_Simulator, r.simulator);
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
  References& r = references();
  stored_ = false;
  if (r.direct) {
    const RandomLayout* words = generator_words(r.instance);
    if (!native::Mt19937Mirror::valid_index(words->index)) {
      frame::raise(PyExc_SystemError, "unexpected state of the shared generator");
    }
    mirror_.load(words->state, words->index);
    return;
  }
  frame::Object state = frame::Object::steal(PyObject_CallOneArg(r.getstate, r.instance));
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
  References& r = references();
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
  PyObject* argv[] = {r.instance, state.get()};
  frame::Object done = frame::Object::steal(PyObject_Vectorcall(r.setstate, argv, 2, nullptr));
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
