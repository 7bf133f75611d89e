// The Add_strategy_Brevant module: its entry point, its one function and the module-level
// statements that add the Brevant entry to the host's strategy menu.
#include "frame/function.hpp"
#include "frame/module.hpp"
#include "registration/names.hpp"
#include "registration/page_update.hpp"

namespace registration {
namespace {

using frame::Object;

// The new menu entry: on a line of its own, indented like the host's other options.
constexpr const char* kMenuEntry =
    "\n"
    "                                                "
    "<option value=\"Brevant\">Brevant</option>"
    "\n";
// The sibling entry the new one follows. The space after the closing tag belongs to it.
constexpr const char* kTargetLine = "<option value=\"Orrinmoor\">Orrinmoor</option> ";
constexpr const char* kPageName = "index.html";

PyMethodDef functions[] = {
    frame::keywords_method<kAddCodeSignature, &add_code_after_line>(),
};

// The folder of the host's files: the packager's folder when the host runs packaged,
// else the one this module was loaded from.
Object base_folder() {
  Object path = frame::global(names::os).attr("path");
  Object own_folder = path.attr("dirname")(path.attr("abspath")(frame::global(names::module_file)));
  PyObject* packaged = PyObject_GetAttrString(frame::global(names::sys).get(), "_MEIPASS");
  if (packaged != nullptr) return Object::steal(packaged);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw frame::PythonError();
  PyErr_Clear();
  return own_folder;
}

void statements(frame::ModuleBuilder& module) {
  module.import_module("os");
  module.import_module("sys");
  for (PyMethodDef& def : functions) module.define(def);
  module.set("code1", frame::text(kMenuEntry));

  module.at();
  Object base_path = base_folder();
  module.set("base_path", std::move(base_path));

  module.at();
  Object page = frame::global(names::os).attr("path").attr("join")(frame::global(names::base_path), kPageName);
  module.set("file_path_html", std::move(page));

  module.at();
  frame::global(names::add_code_after_line)(frame::global(names::file_path_html), frame::global(names::code1),
                                            kTargetLine);

  module.set("__test__", Object::steal(PyDict_New()));
}

const frame::ModuleDefinition definition{
    "Add_strategy_Brevant",
    BREVANT_COMPILED_VERSION,
    builtin::kNames,
    &statements,
};

}  // namespace
}  // namespace registration

PyMODINIT_FUNC PyInit_Add_strategy_Brevant(void) { return frame::init_module(registration::definition); }
