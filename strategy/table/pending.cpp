// Work in progress: the settings readers and the table scan are being written.
#include "strategy/live/driver.hpp"
#include "strategy/table/scan.hpp"
#include "strategy/table/settings.hpp"

namespace brevant {
namespace {
[[noreturn]] void pending(const char* name) { frame::raise(PyExc_NotImplementedError, "%s is not built yet", name); }
}  // namespace
namespace table {
frame::Object read_data_from_file(PyObject*) { pending("read_data_from_file"); }
frame::Object process_data(PyObject*) { pending("process_data"); }
frame::Object scan_length(const frame::Object&) { pending("scan_length"); }
frame::Object scan_n_numbers(frame::Arguments) { pending("scan_n_numbers"); }
}  // namespace table
namespace live {
frame::Object Brevant_Strategy(frame::Arguments) { pending("Brevant_Strategy"); }
}  // namespace live
}  // namespace brevant
