// The native model of a run: amounts as doubles, spins from a mirror of the runtime's
// shared generator. Used only where it provably gives the runtime's answers (see
// native_inputs): there every int a run makes is below 2^53, so it is held exactly by a
// double, int arithmetic on such values gives the same exact doubles, and the runtime's
// mixed arithmetic converts ints to those same doubles before the float operation. A run
// only compares amounts, so "yes" or "no" comes out as the runtime's would.
#pragma once

#include <chrono>
#include <optional>

#include "core/native/mt19937.hpp"
#include "core/simulation/level_amounts.hpp"
#include "frame/object.hpp"

namespace brevant::simulation {

struct NativeInputs {
  double base_unit, initial_balance, goal, max_loss;
  int64_t highest_level;  // no run with these amounts goes above this level
};

// The four amounts as native numbers, when a native run provably equals the generic one:
// exact int or float types, ints small enough that every intermediate stays exact, a
// positive base unit and a level that cannot outgrow 64-bit progression values.
std::optional<NativeInputs> native_inputs(PyObject* base_unit, PyObject* initial_balance, PyObject* goal,
                                          PyObject* max_loss);

// Whether the namespace's `random` (and `fibo`) are the ones loaded with the module, so
// that the generator mirror draws exactly what `random.randint(0, 36)` would.
bool native_generator_available();

// Whether the namespace's Brevant_Simulator is the module's own, so that a batch of runs
// may skip calling it.
bool native_simulator_available();

// The objects a native run relies on, captured at load (all null where any is missing),
// and kept in the module's state.
struct NativeReferences {
  frame::Object random_module;
  frame::Object randint;       // random.randint, the bound method of random._inst
  frame::Object instance;      // random._inst
  frame::Object random_class;  // random.Random
  frame::Object fibo;
  frame::Object simulator;     // the module's Brevant_Simulator
  frame::Object getstate;      // _random.Random.getstate
  frame::Object setstate;      // _random.Random.setstate
  // The methods randint(0, 36) goes through, as they were at load.
  frame::Object methods[4];
  // Whether the generator's words can be copied straight from the object (see
  // generator_words); otherwise they go through getstate and setstate.
  bool direct = false;
};

// Remembers, at load, the objects a native run relies on.
void capture_native_references(PyObject* module_dict);

// The runtime's shared generator, mirrored for the length of one native computation:
// loaded at the start, written back at the end and around every pause, in which other
// threads run and Ctrl+C is noticed.
class SharedGenerator {
 public:
  SharedGenerator();  // loads the state
  ~SharedGenerator();  // writes it back unless it is already
  SharedGenerator(const SharedGenerator&) = delete;
  SharedGenerator& operator=(const SharedGenerator&) = delete;

  native::Mt19937Mirror& mirror() { return mirror_; }
  void store();
  // A chance to let other threads run and to notice signals; throws on KeyboardInterrupt.
  void pause_point();

 private:
  void load();
  native::Mt19937Mirror mirror_;
  bool stored_ = false;
  std::chrono::steady_clock::time_point last_pause_;
};

class NativeModel : public TabledAmounts<> {
 public:
  // The scheme's amounts for every level the runs can reach are worked out once.
  NativeModel(SharedGenerator& generator, const NativeInputs& inputs)
      : TabledAmounts(LevelAmounts(inputs.base_unit, inputs.highest_level)),
        generator_(generator),
        mirror_(generator.mirror()) {}

  scheme::Cover spin() { return scheme::kCoverOf[static_cast<std::size_t>(mirror_.randint_0_36())]; }
  void tick() {
    if ((++spins_ & 0x3fff) == 0) generator_.pause_point();
  }

 private:
  SharedGenerator& generator_;
  native::Mt19937Mirror& mirror_;
  unsigned spins_ = 0;
};

}  // namespace brevant::simulation
