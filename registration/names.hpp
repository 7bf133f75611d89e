// The module-level names the registration looks up at every use, and the one builtin
// bound at load.
#pragma once

#include "frame/module.hpp"

namespace registration {

namespace builtin {
enum : std::size_t { open };
inline constexpr const char* kNames[] = {"open"};
}  // namespace builtin

namespace names {
inline frame::Name os{"os"};
inline frame::Name sys{"sys"};
inline frame::Name add_code_after_line{"add_code_after_line"};
inline frame::Name code1{"code1"};
inline frame::Name base_path{"base_path"};
inline frame::Name file_path_html{"file_path_html"};
inline frame::Name module_file{"__file__"};
inline frame::Name print{"print"};
}  // namespace names

}  // namespace registration
