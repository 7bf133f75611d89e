// The set-up of a live run: the scan length from the settings file, the run state, the wait
// while the table light is on, and the live statistics window.
#include "strategy/host/live_graph.hpp"
#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"
#include "strategy/names.hpp"
#include "strategy/simulation/playable.hpp"
#include "strategy/simulation/scheme.hpp"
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
// The host numbers street k for 3k - 2 to 3k: these hold 7-9, 16-18, 19-21 and 28-30.
constexpr int kStreets[] = {3, 6, 7, 10};

frame::Name getenv_name{"getenv"};
frame::Name path_name{"path"};
frame::Name join_name{"join"};
frame::Name makedirs_name{"makedirs"};
frame::Name close_name{"close"};
frame::Name time_name{"time"};

// os.path.join(first, second) with the namespace's os as it is now.
Object join_path(const Object& first, const char* second) {
  return frame::global(names::os).attr(path_name.get()).attr(join_name.get())(first, second);
}

Object read_settings(const Object& file_path) { return frame::global(names::read_data_from_file)(file_path); }

// A new list of the numbers, in their order.
template <class Numbers>
Object int_list(const Numbers& numbers) {
  Object list = Object::steal(PyList_New(0));
  for (int n : numbers) frame::check_status(PyList_Append(list.get(), frame::integer(n).get()));
  return list;
}

Object list_of(const Object& item) {
  Object list = Object::steal(PyList_New(0));
  frame::check_status(PyList_Append(list.get(), item.get()));
  return list;
}

}  // namespace

void check_amounts(Run& run) {
  run.at();
  if (!(run.base_unit > 0LL)) simulation::reject_base_unit(run.base_unit.get());
  run.at();
  simulation::require_finite("base_unit", run.base_unit);
  simulation::require_finite("initial_balance", run.initial_balance);
  simulation::require_finite("goal", run.goal);
  simulation::require_finite("max_loss", run.max_loss);
  run.at();
  if (round2(6LL * run.base_unit) == 0LL) simulation::reject_small_base_unit(run.base_unit.get());
}

void take_scan_length(Run& run) {
  run.at();
  if (!(run.number == 0LL)) return;

  // APPDATA unset gives None here, and joining None fails before any file is touched.
  run.at();
  const Object appdata = frame::global(names::os).attr(getenv_name.get())(kAppData);
  const Object folder = join_path(appdata, kDataFolder);
  run.at();
  frame::call_with_keywords(frame::global(names::os).attr(makedirs_name.get()), {folder}, {{"exist_ok", Py_True}});
  const Object file_path = join_path(folder, kSettingsFile);

  run.at();
  Object settings = read_settings(file_path);
  // The host writes the file, the run consumes it: emptied right after the first read.
  run.at();
  Object::borrow(frame::bound_builtin(builtin::open))(file_path, "w").attr(close_name.get())();

  // Nothing written yet: wait for the host's write, asking again at once.
  run.at();
  while (settings == Object::none()) {
    frame::check_status(PyErr_CheckSignals());
    settings = read_settings(file_path);
  }
  run.at();
  run.number = table::scan_length(settings);
}

void set_up(Run& run) {
  run.at();
  run.start = frame::global(names::time).attr(time_name.get())();

  run.at();
  run.initial_balance = round2(run.initial_balance);
  run.last_balance = run.initial_balance.ref();
  run.balance = run.initial_balance.ref();
  run.at();
  run.max_loss = round2(run.max_loss);
  run.goal = round2(run.goal);

  run.at();
  run.bet_amount = round2(6LL * run.base_unit);
  run.level = 1;
  run.just_start = 1;

  run.at();
  run.streets = int_list(kStreets);
  run.winning_streets = int_list(simulation::kWinningStreets);
  run.winning_corners = int_list(simulation::kWinningCorners);
  run.winning_numbers = run.winning_streets + run.winning_corners;

  run.spin = 1;
  run.spins = Object::steal(PyList_New(0));
  run.balances = Object::steal(PyList_New(0));
  run.mode = kConservative;
  run.mute_called = false;
  run.message_told = false;
}

void wait_for_table_light(Run& run) {
  for (;;) {
    run.at();
    if (!frame::truth(host::is_light(run.casino, run.table))) break;
    // The host answers at once while the light is on: keep Ctrl+C working.
    frame::check_status(PyErr_CheckSignals());
    if (!run.mute_called) {
      run.at();
      host::mute(run.casino, run.table);
      run.mute_called = true;
    }
    if (!run.message_told) {
      run.at();
      host::speak_message();
      pause(kMessageGap);
      host::speak_message();
      run.message_told = true;
    }
  }
}

void open_live_stats(Run& run) {
  run.at();
  if (!frame::truth(run.liveStats)) return;
  run.live_graph = host::LiveGraph(kWindowTitle, kStrategyName, kWindowIcon, run.initial_balance);
  run.at();
  host::update_graph(run.live_graph, kStrategyName, list_of(frame::integer(0)), list_of(run.initial_balance), 0);
  run.at();
  host::keep_alive(run.live_graph);
}

}  // namespace brevant::live
