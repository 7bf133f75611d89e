// The Brevant module: its entry point, its function table and its module-level statements.
#include "frame/function.hpp"
#include "frame/module.hpp"
#include "strategy/live/driver.hpp"
#include "strategy/names.hpp"
#include "strategy/simulation/fibo.hpp"
#include "strategy/simulation/native_model.hpp"
#include "strategy/simulation/simulator.hpp"
#include "strategy/table/optimal_base_unit.hpp"
#include "strategy/table/scan.hpp"
#include "strategy/table/settings.hpp"

namespace brevant {
namespace {

// The public functions, in the order the module defines them.
PyMethodDef functions[] = {
    frame::single_method<simulation::kFiboSignature, &simulation::fibo>(),
    frame::single_method<table::kReadDataSignature, &table::read_data_from_file>(),
    frame::single_method<table::kProcessDataSignature, &table::process_data>(),
    frame::keywords_method<table::kScanSignature, &table::scan_n_numbers>(),
    frame::keywords_method<live::kStrategySignature, &live::Brevant_Strategy>(),
    frame::keywords_method<simulation::kSimulatorSignature, &simulation::Brevant_Simulator>(),
    frame::keywords_method<simulation::kPercentageSignature, &simulation::Brevant_Percentage>(),
    frame::keywords_method<table::kOptimalBaseUnitSignature, &table::Brevant_Optimal_Base_Unit>(),
};

// Binds the names that the live code looks up through frame::global at call time, such as
// Tablehand, time and os; with an import dropped here, that look-up would fail only in the middle
// of a run.
void statements(frame::ModuleBuilder& module) {
  module.import_module("Tablehand");
  module.import_module("time");
  module.import_module("random");
  module.import_module("Live_Graph");
  module.import_module("os");
  module.import_module("json");
  // Binds the class, not the module of the same name: end_run calls now() directly on this entry.
  module.from_import("datetime", "datetime");
  // By reference, since a CPython function object keeps a pointer to its PyMethodDef; a loop copy
  // would leave it dangling.
  for (PyMethodDef& def : functions) module.define(def);
  module.set("__test__", frame::Object::steal(PyDict_New()));
  // Runs after the loop, so the dictionary passed here already holds the module's functions.
  simulation::capture_native_references(module.dict());
}

const frame::ModuleDefinition definition{
    "Brevant",
    BREVANT_COMPILED_VERSION,
    builtin::kNames,
    &statements,
};

}  // namespace
}  // namespace brevant

// The import system finds this symbol by its suffix, which must match the module's file name.
PyMODINIT_FUNC PyInit_Brevant(void) { return frame::init_module(brevant::definition); }
