// The corvane Python module: Corvane's objects driven through their dispatch by name.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <string>

#include "corvane/library/internal/creatable_classes.h"
#include "corvane/library/registry.h"
#include "values.h"
#include "wrapper.h"

namespace py = pybind11;
using namespace corvane;
using namespace corvane::python;

namespace {

// The Python side of errors and the reference to none.
constexpr const char* kPythonDefinitions = R"py(
class Error(Exception):
    """A Corvane error: its number, source and description, as the library raised it."""

    def __init__(self, number, source, description):
        super().__init__(f"{description} (error {number})")
        self.number = number
        self.source = source
        self.description = description


class MemberError(Error, AttributeError):
    """Error 438: the object has no property or method of that name."""

    def __init__(self, number, source, description, name=None, class_name=None):
        Error.__init__(self, number, source, description)
        self.member = name
        self.class_name = class_name


class _NothingType:
    """The reference to no object (an object property that holds none)."""

    _instance = None

    def __new__(cls):
        if cls._instance is None:
            cls._instance = super().__new__(cls)
        return cls._instance

    def __bool__(self):
        return False

    def __repr__(self):
        return "corvane.Nothing"


Nothing = _NothingType()
del _NothingType
)py";

py::object Create(const std::string& prog_id) {
  try {
    return FromValue(Value(CreateObject(prog_id)));
  } catch (const Error& e) {
    RaisePython(e);
  }
}

}  // namespace

PYBIND11_MODULE(corvane, m) {
  m.doc() =
      "Corvane's DNS resolver, WHOIS client and Telnet-style connection, driven by name.\n\n"
      "Objects belong to the thread that created them. Whatever can wait lets other Python\n"
      "threads run meanwhile: Query, Connect, Wait, WaitForText, and the close of a Telnet,\n"
      "which waits for the peer to take what was sent, also when the last reference goes.\n"
      "The object itself may only be used from its own thread; another thread gets\n"
      "corvane.Error. Objects come from CreateObject and the functions named after the\n"
      "classes; Python cannot make them otherwise (TypeError).";
  py::exec(kPythonDefinitions, m.attr("__dict__"));
  m.attr("Error").attr("__module__") = "corvane";
  m.attr("MemberError").attr("__module__") = "corvane";
  m.attr("__version__") = CORVANE_VERSION;
  DefineWrappers(m);

  m.def("CreateObject", &Create, py::arg("name"),
        "Creates a Corvane object by its registered name, e.g. \"Corvane.NSLookup\".");
  for (const library::CreatableClass& c : library::CreatableClasses()) {
    const std::string prog_id(c.prog_id);
    const std::string name(c.type().class_name);
    m.def(
        name.c_str(), [prog_id] { return Create(prog_id); },
        ("Creates a new " + name + " (as CreateObject(\"" + prog_id + "\")).").c_str());
  }
}
