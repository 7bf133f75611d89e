// The set-up of a live run: the refusal of amounts no run can be played with, the scan
// length from the settings file, the run state, the wait while the table light is on, and
// the live statistics window.
#include "strategy/host/live_graph.hpp"
#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"
#include "strategy/names.hpp"
#include "strategy/scheme/refusals.hpp"
#include "strategy/table/settings.hpp"

namespace brevant::live {
namespace {

using frame::Object;

constexpr const char* kAppData = "APPDATA";
constexpr const char* kDataFolder = "Quillmark_Roulette";
constexpr const char* kSettingsFile = "form_data.txt";
constexpr const char* kWindowTitle = "Live Stats";
constexpr const char* kWindowIcon = "assets/Tablehand_logo.ico";
constexpr double kMessageGap = 7;  // seconds between the two spoken messages

// os.path.join(first, second) with the namespace's os as it is now.
Object join_path(const Object& first, const char* second) {
  return frame::global(names::os).attr(attr::path).attr(attr::join)(first, second);
}

Object read_settings(const Object& file_path) { return frame::global(names::read_data_from_file)(file_path); }

}  // namespace

void check_amounts(Run& run) {
  scheme::refuse(scheme::positive(run.base_unit), "base_unit", run.base_unit);
  scheme::require_finite("base_unit", run.base_unit);
  scheme::require_finite("initial_balance", run.start.initial_balance);
  scheme::require_finite("goal", run.start.goal);
  scheme::require_finite("max_loss", run.start.max_loss);
  const frame::Object first_stake = scheme::first_stake(kArithmetic, run.base_unit);
  scheme::refuse(scheme::ends_in_practice(kArithmetic, run.base_unit, first_stake), "base_unit", run.base_unit);
}

void take_scan_length(Run& run) {
  if (!(run.number == 0LL)) return;

  // APPDATA unset gives None here, and joining None fails before any file is touched.
  const Object appdata = frame::global(names::os).attr(attr::getenv)(kAppData);
  const Object folder = join_path(appdata, kDataFolder);
  frame::call_with_keywords(frame::global(names::os).attr(attr::makedirs), {folder}, {{"exist_ok", Py_True}});
  const Object file_path = join_path(folder, kSettingsFile);

  Object settings = read_settings(file_path);
  // The host writes the file, the run consumes it: emptied right after the first read.
  frame::builtin(builtin::open)(file_path, "w").attr(attr::close)();

  // Nothing written yet: wait for the host's write, asking again at once.
  while (settings == Object::none()) {
    frame::check_signals();
    settings = read_settings(file_path);
  }
  run.number = table::scan_length(settings);
}

void set_up(Run& run) {
  run.start_time = frame::global(names::time).attr(attr::time)();
  run.start = scheme::start_run(kArithmetic, run.base_unit, run.start.initial_balance, run.start.goal,
                                run.start.max_loss);
  run.state = scheme::first_state(kArithmetic, run.start);
  run.spins = Object::steal(PyList_New(0));
  run.balances = Object::steal(PyList_New(0));
}

void wait_for_table_light(Run& run) {
  while (frame::truth(host::is_light(run.casino, run.table))) {
    // The host answers at once while the light is on: keep Ctrl+C working.
    frame::check_signals();
    if (!run.mute_called) {
      host::mute(run.casino, run.table);
      run.mute_called = true;
    }
    if (!run.message_told) {
      host::speak_message();
      pause(kMessageGap);
      host::speak_message();
      run.message_told = true;
    }
  }
}

void open_live_stats(Run& run) {
  if (!frame::truth(run.liveStats)) return;
  run.live_graph = host::LiveGraph(kWindowTitle, kStrategyName, kWindowIcon, run.start.initial_balance);
  host::update_graph(run.live_graph, kStrategyName, frame::list({frame::integer(0)}),
                     frame::list({run.start.initial_balance}), 0);
  host::keep_alive(run.live_graph);
}

}  // namespace brevant::live
