// The module's result types, made at load and held in its state: struct sequences (read-only
// named fields, a tuple's equality, hashing and pickling) with a readable repr, and the
// exception ChainTooLarge.
#include "odds/results.hpp"

#include <cstring>

#include "core/scheme/progression.hpp"
#include "frame/function.hpp"
#include "odds/module_state.hpp"

namespace brevant::odds {
namespace {

using frame::Object;

// Each of these tables lists one result type's fields in tuple order, so moving a line changes
// what unpacking and indexing give. kRecords ties a table to its type, define_types() builds the
// type at load, and record() finds a field by comparing these names, so a renamed field has to be
// renamed in the calls of record() too. The null name ends the table for CPython.
PyStructSequence_Field kSolutionFields[] = {
    {"base_unit", "as given"},
    {"initial_balance", "as given"},
    {"goal", "as given"},
    {"max_loss", "as given"},
    {"percentage", "the goal probability in percent, 0.0 to 100.0"},
    {"goal_probability", "the goal probability as a fraction"},
    {"below_start_probability", "the chance that the final balance is below the rounded start"},
    {"expected_spins", "the expected number of spins of a run"},
    {"expected_final_balance", "the start minus the expected loss"},
    {"expected_loss", "summed from the distribution"},
    {"distribution", "(final balance, probability) pairs, ascending"},
    {"highest_level", "the highest level a run reaches"},
    {"states", "the chain's states, as chain_size() tells them"},
    {"states_reached", "those a run reaches from its start, each solved"},
    {nullptr, nullptr},
};
// Shares are in percent, not fractions: 250 successes in 1,000 runs are a percentage of 25.0.
PyStructSequence_Field kEstimateFields[] = {
    {"percentage", "the share of runs that reached the goal, in percent"},
    {"low", "the 95 % Wilson interval's low end, in percent"},
    {"high", "its high end"},
    {"standard_error", "of the percentage"},
    {"successes", "runs that reached the goal"},
    {"runs", "runs played"},
    {"seed", "the seed the runs' generators came from"},
    {"threads", "worker threads used"},
    {nullptr, nullptr},
};
// distribution holds triples here and pairs in Solution, so code that unpacks one cannot take the
// other unchanged.
PyStructSequence_Field kTableOddsFields[] = {
    {"base_unit", "as given"},
    {"initial_balance", "as given"},
    {"goal", "as given"},
    {"max_loss", "as given"},
    {"table_limit", "as given (None: no limit)"},
    {"scan_length", "as given"},
    {"casino", "as given"},
    {"outcomes", "Outcomes: each outcome's percentage, \"Won\", \"Lost\", \"Table Limit\", \"Tied\""},
    {"expected_spins", "the expected number of spins bet and settled"},
    {"expected_table_spins", "the expected spins of the table, the scan's waits included"},
    {"expected_final_balance", "the start minus the expected loss"},
    {"expected_loss", "summed from the distribution"},
    {"distribution", "(final balance, probability, outcome) triples, by balance, then outcome"},
    {"states", "the chain's states, as chain_size() tells them"},
    {"states_reached", "those a run reaches from its start, each solved"},
    {nullptr, nullptr},
};
// The three Outcomes fields share their keys, so one outcome's share, interval and standard error
// are read with the same text. The values of intervals are (low, high) pairs, not numbers.
PyStructSequence_Field kTableEstimateFields[] = {
    {"table_limit", "as given (None: no limit)"},
    {"scan_length", "as given"},
    {"casino", "as given"},
    {"outcomes", "Outcomes: the share of runs that ended in each outcome, in percent"},
    {"intervals", "Outcomes: each share's 95 % Wilson interval (low, high), in percent"},
    {"standard_errors", "Outcomes: each share's standard error, in percent"},
    {"expected_spins", "the mean spins bet"},
    {"spins_standard_error", "of that mean"},
    {"expected_table_spins", "the mean spins of the table, the scan's expected waits included"},
    {"table_spins_standard_error", "of that mean"},
    {"runs", "runs played"},
    {"seed", "the seed the runs' generators came from"},
    {"threads", "worker threads used"},
    {nullptr, nullptr},
};
// figures is printed in full by the repr however many chips it holds, as this type names no field
// to shorten.
PyStructSequence_Field kBestBaseUnitFields[] = {
    {"base_unit", "the chip with the best exact chance, as given"},
    {"percentage", "its exact goal probability in percent"},
    {"figures", "(chip, percentage) for every chip, in their order; 0.0 for one not eligible"},
    {nullptr, nullptr},
};

// One result type: its description, and the field whose long tuple the repr shortens.
struct RecordType {
  // n_in_sequence, the last number of each entry below, equals the count of named fields. It is
  // kept by hand: a new field needs both its line in the table and a higher number, or it would
  // stay outside the tuple and out of reach of record().
  PyStructSequence_Desc desc;
  // Null when the repr shows each field in full.
  const char* shortened;
};
// The order is that of the enum Record, whose value indexes both this array and the types in the
// state: Record::table_odds is 3 and picks the fourth entry. An entry out of place would give a
// result the wrong type and fields.
RecordType kRecords[] = {
    {{"Brevant_Odds.Solution", "The exact figures of one run: what solve() returns.", kSolutionFields, 14},
     "distribution"},
    {{"Brevant_Odds.Estimate", "A Monte Carlo estimate with its 95 % Wilson interval: what estimate() returns.",
      kEstimateFields, 8},
     nullptr},
    {{"Brevant_Odds.BestBaseUnit",
      "The chip with the best exact chance, and every chip's figure: what best_base_unit() returns.",
      kBestBaseUnitFields, 3},
     nullptr},
    {{"Brevant_Odds.TableOdds", "The exact odds of one run at a table: what table_odds() returns.", kTableOddsFields,
      15},
     "distribution"},
    {{"Brevant_Odds.TableEstimate",
      "A Monte Carlo estimate of the odds at a table, each outcome with its 95 % Wilson interval: what\n"
      "table_estimate() returns.",
      kTableEstimateFields, 13},
     nullptr},
};
// Compares the counts only; two entries swapped would still pass.
static_assert(std::size(kRecords) == kRecordCount);

// The outcomes' mapping: read-only, in the order the driver decides them, hashable and
// pickled by its figures. A small class of its own, as no built-in mapping is all of these.
constexpr const char* kOutcomesSource = R"PY(
from collections.abc import Mapping


class Outcomes(Mapping):
    """The four outcomes of a run at a table, in the order the driver decides them, each with a figure."""

    __slots__ = ("_figures",)

    def __init__(self, figures):
        figures = tuple(figures)
        if len(figures) != len(TEXTS):
            raise TypeError(f"Outcomes takes {len(TEXTS)} figures, got {len(figures)}")
        object.__setattr__(self, "_figures", figures)

    def __getitem__(self, outcome):
        try:
            return self._figures[TEXTS.index(outcome)]
        except ValueError:
            raise KeyError(outcome) from None

    def __iter__(self):
        return iter(TEXTS)

    def __len__(self):
        return len(TEXTS)

    def __setattr__(self, name, value):
        raise AttributeError("Outcomes objects are read-only")

    def __hash__(self):
        return hash(self._figures)

    def __reduce__(self):
        return (type(self), (self._figures,))

    def __repr__(self):
        return f"Outcomes({dict(self)!r})"
)PY";

// Makes the Outcomes class in a namespace of its own, the outcome texts bound there.
Object outcomes_type() {
  // The position in TEXTS is the outcome's index, and outcomes() fills its figures by the same
  // index, so a lookup by text finds the matching figure.
  Object texts = Object::steal(PyTuple_New(scheme::kOutcomes));
  for (int i = 0; i < scheme::kOutcomes; ++i) {
    // PyTuple_SET_ITEM takes over the reference, hence release(); otherwise the text would be
    // released twice.
    PyTuple_SET_ITEM(texts.get(), i, frame::text(scheme::kOutcomeTexts[i]).release());
  }
  Object space = Object::steal(PyDict_New());
  frame::check_status(PyDict_SetItemString(space.get(), "TEXTS", texts.get()));
  // The class statement takes its __module__ from this entry. Pickle stores a class by module and
  // name, so it has to be the module in which define_types() enters Outcomes.
  frame::check_status(PyDict_SetItemString(space.get(), "__name__", frame::text("Brevant_Odds").get()));
  // The source's import and names such as tuple, len and object resolve through this entry.
  // PyEval_GetBuiltins returns a borrowed reference, and the dict takes one of its own.
  frame::check_status(PyDict_SetItemString(space.get(), "__builtins__", PyEval_GetBuiltins()));
  const Object code = Object::steal(Py_CompileString(kOutcomesSource, "<Brevant_Odds Outcomes>", Py_file_input));
  // One dict serves as globals and locals, so the class lands where the lookup below expects it.
  // Its methods keep that dict as their globals, which is how they still find TEXTS after this
  // function has returned.
  const Object done = Object::steal(PyEval_EvalCode(code.get(), space.get(), space.get()));
  PyObject* type = PyDict_GetItemString(space.get(), "Outcomes");  // borrowed
  // PyDict_GetItemString reports a missing key by null alone, with no Python exception set, so one
  // is raised here.
  if (type == nullptr) frame::raise(PyExc_SystemError, "Outcomes not made");
  return Object::borrow(type);
}

const char* kChainTooLargeDoc = "The exact chain of these amounts needs more memory than the bound in force.";

// The record type (of kRecords) whose type `self` is, or is a subclass of.
const RecordType& record_of(PyObject* self) {
  const ModuleState& s = state();
  for (std::size_t i = 0; i < kRecordCount; ++i) {
    // The index found among the types serves for kRecords too, since define_types() fills the
    // state in that order.
    if (PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(s.records[i].get()))) return kRecords[i];
  }
  frame::raise(PyExc_TypeError, "not a result of Brevant_Odds");
}

// A long tuple as its first two items, how many are left out, and its last.
Object shortened(PyObject* items) {
  // Needs at least three items, which record_repr() ensures by its threshold. Ten items show as
  // the first two, "7 more" and the last, 10 - 3 being those left out.
  const Py_ssize_t n = PyTuple_GET_SIZE(items);
  return Object::steal(PyUnicode_FromFormat("(%R, %R, ... %zd more ..., %R)", PyTuple_GET_ITEM(items, 0),
                                            PyTuple_GET_ITEM(items, 1), n - 3, PyTuple_GET_ITEM(items, n - 1)));
}

// Name(field=value, ...), a long distribution shortened.
PyObject* record_repr(PyObject* self, PyObject*) noexcept {
  // CPython calls this through a C function pointer, so no C++ exception may leave it: the catch
  // below turns one into a Python error and returns null.
  try {
    const RecordType& record = record_of(self);
    Object parts = Object::steal(PyList_New(0));
    for (int i = 0; i < record.desc.n_in_sequence; ++i) {
      const char* field = record.desc.fields[i].name;
      PyObject* value = PyStructSequence_GetItem(self, i);  // borrowed
      // Six items are still printed in full; seven become the first two, "4 more" and the last.
      // The tuple check comes before the size is read, as PyTuple_GET_SIZE does no check of its
      // own.
      const bool shorten = record.shortened != nullptr && std::strcmp(field, record.shortened) == 0 &&
                           PyTuple_Check(value) && PyTuple_GET_SIZE(value) > 6;
      Object shown = shorten ? shortened(value) : Object::steal(PyObject_Repr(value));
      Object part = Object::steal(PyUnicode_FromFormat("%s=%U", field, shown.get()));
      frame::check_status(PyList_Append(parts.get(), part.get()));
    }
    Object joined = Object::steal(PyUnicode_Join(frame::text(", ").get(), parts.get()));
    // The name comes from the object's own type and has no module prefix: "Solution", not
    // "Brevant_Odds.Solution".
    Object name = Object::steal(PyType_GetName(Py_TYPE(self)));
    return PyUnicode_FromFormat("%U(%U)", name.get(), joined.get());
  } catch (...) {
    frame::set_error_from_current_exception();
    return nullptr;
  }
}
PyMethodDef kRecordRepr = {"__repr__", &record_repr, METH_NOARGS, "Return repr(self)."};

// ChainTooLarge(states, bytes, limit): the three figures as attributes too.
PyObject* too_large_init(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
  // kwargs is null when the call has no keywords, so it is tested before its size is read; an
  // empty dict is accepted too.
  if ((kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) || PyTuple_GET_SIZE(args) != 3) {
    PyErr_SetString(PyExc_TypeError, "ChainTooLarge() takes the states, the bytes and the limit, by position");
    return nullptr;
  }
  const char* names[] = {"states", "bytes", "limit"};
  // Python's default pickling of an exception calls the type again with args, so args has to hold
  // the same three figures that this initializer demands.
  if (PyObject_SetAttrString(self, "args", args) < 0) return nullptr;
  for (Py_ssize_t i = 0; i < 3; ++i) {
    // The names stand in the order of the positional arguments. A failure leaves Python's error
    // set, and null passes it on.
    if (PyObject_SetAttrString(self, names[i], PyTuple_GET_ITEM(args, i)) < 0) return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* too_large_str(PyObject* self, PyObject*) noexcept {
  try {
    // The format "," groups the digits, so 2147483648 reads as 2,147,483,648.
    const Object grouped = frame::text(",");
    auto figure = [&](const char* name) {
      // Reads the attributes and not args, so the message follows an attribute that was changed
      // after the exception was made.
      return Object::steal(PyObject_Format(Object::steal(PyObject_GetAttrString(self, name)).get(), grouped.get()));
    };
    const Object states = figure("states"), bytes = figure("bytes"), limit = figure("limit");
    return PyUnicode_FromFormat(
        "the exact chain would take %U states and %U bytes, more than the limit of %U bytes (memory_limit)",
        states.get(), bytes.get(), limit.get());
  } catch (...) {
    frame::set_error_from_current_exception();
    return nullptr;
  }
}
// The function takes three parameters where PyCFunction has two. METH_KEYWORDS makes CPython call
// it with all three, so the flags and the signature have to agree; the cast through void (*)()
// only changes the pointer's type.
PyMethodDef kTooLargeInit = {"__init__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&too_large_init)),
                             METH_VARARGS | METH_KEYWORDS, "Initialize self with the states, the bytes and the limit."};
PyMethodDef kTooLargeStr = {"__str__", &too_large_str, METH_NOARGS, "Return str(self)."};

// Enters a method written in C++ into a type made here, as a method descriptor.
void add_method(const Object& type, PyMethodDef& def) {
  // A descriptor binds the instance as self when looked up, which a plain built-in function stored
  // on the class would not do. It keeps a pointer to def, so def has to outlive the type, as the
  // static definitions above do.
  Object method = Object::steal(PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(type.get()), &def));
  // Setting a special method through the type's attributes also updates its slot, so repr(), str()
  // and construction reach the C++ function.
  frame::check_status(PyObject_SetAttrString(type.get(), def.ml_name, method.get()));
}

}  // namespace

void define_types(frame::ModuleBuilder& module) {
  ModuleState& s = state();
  for (std::size_t i = 0; i < kRecordCount; ++i) {
    module.at();
    // PyStructSequence_NewType reads the field table and the count through this description.
    Object type = Object::steal(reinterpret_cast<PyObject*>(PyStructSequence_NewType(&kRecords[i].desc)));
    add_method(type, kRecordRepr);
    // Keeps what follows the last dot: "Brevant_Odds.Solution" gives "Solution". Each name in
    // kRecords needs a dot, as strrchr returns null without one.
    const char* name = std::strrchr(kRecords[i].desc.name, '.') + 1;
    // The namespace gets a reference of its own and the state keeps another, so deleting or
    // rebinding the name in Python leaves the type alive for record().
    module.set(name, type.ref());
    s.records[i] = std::move(type);
  }
  module.at();
  Object outcomes = outcomes_type();
  module.set("Outcomes", outcomes.ref());
  s.outcomes = std::move(outcomes);
  module.at();
  // As a subclass of MemoryError it is caught by an except clause for MemoryError as well.
  Object too_large = Object::steal(PyErr_NewExceptionWithDoc("Brevant_Odds.ChainTooLarge", kChainTooLargeDoc,
                                                             PyExc_MemoryError, nullptr));
  add_method(too_large, kTooLargeInit);
  add_method(too_large, kTooLargeStr);
  module.set("ChainTooLarge", too_large.ref());
  s.chain_too_large = std::move(too_large);
}

frame::Object record(Record which, std::initializer_list<std::pair<const char*, frame::Arg>> figures) {
  const RecordType& type = kRecords[static_cast<std::size_t>(which)];
  // The new object starts with its fields null, which the loop below uses to tell a field not yet
  // given from one given twice.
  Object made = Object::steal(PyStructSequence_New(reinterpret_cast<PyTypeObject*>(
      state().records[static_cast<std::size_t>(which)].get())));
  int given = 0;
  for (const auto& [name, value] : figures) {
    int i = 0;
    while (i < type.desc.n_in_sequence && std::strcmp(type.desc.fields[i].name, name) != 0) ++i;
    // The bound is tested first: for an unknown name i is one past the last field and must not be
    // read. A slot already filled means the name came twice.
    if (i == type.desc.n_in_sequence || PyStructSequence_GetItem(made.get(), i) != nullptr) {
      frame::raise(PyExc_SystemError, "%s: no field %s, or given twice", type.desc.name, name);
    }
    // PyStructSequence_SetItem takes over a reference, so a new one is made and the caller's value
    // keeps its own.
    PyStructSequence_SetItem(made.get(), i, Py_NewRef(value.get()));
    ++given;
  }
  // Unknown and repeated names were refused above, so the count reaches n_in_sequence only when
  // each field is filled. Thirteen figures for Solution, which has 14 fields, end here.
  if (given != type.desc.n_in_sequence) frame::raise(PyExc_SystemError, "%s: a field left out", type.desc.name);
  return made;
}

frame::Object chain_too_large() { return state().chain_too_large.ref(); }

frame::Object outcomes(const std::array<frame::Object, scheme::kOutcomes>& figures) {
  Object items = Object::steal(PyTuple_New(scheme::kOutcomes));
  for (std::size_t i = 0; i < figures.size(); ++i) {
    // ref() makes a second reference for the tuple to own, so the caller's array stays valid.
    PyTuple_SET_ITEM(items.get(), static_cast<Py_ssize_t>(i), figures[i].ref().release());
  }
  // The tuple is passed as the one argument of Outcomes, whose initializer checks its length
  // against TEXTS.
  return Object::steal(PyObject_CallOneArg(state().outcomes.get(), items.get()));
}

}  // namespace brevant::odds
