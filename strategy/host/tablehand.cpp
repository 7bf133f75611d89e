// The host's table services: an operation of Tablehand as the namespace offers it now.
#include "strategy/host/tablehand.hpp"

#include "strategy/names.hpp"

namespace brevant::host {

frame::Object Operation::operation(const Where& where) const {
  // The module from the namespace and the attribute from the module, both read at this
  // call, so that a replaced one is used; the look-up marks the caller's line.
  return frame::global(names::Tablehand, where).attr(name_);
}

frame::Object Operation::with_keywords(std::initializer_list<Value> positional,
                                       std::initializer_list<std::pair<const char*, Value>> keywords,
                                       const Where& where) const {
  return frame::call_with_keywords(operation(where), positional, keywords);
}

}  // namespace brevant::host
