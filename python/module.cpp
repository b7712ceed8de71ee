// The extension module of the corvane package: Corvane's objects over their member tables. The
// package (corvane/__init__.py) makes one Python class per Corvane class from the tables.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "corvane/library/registry.h"
#include "decode.h"
#include "lookup_many.h"
#include "resolve.h"
#include "table.h"
#include "values.h"
#include "wrapper.h"

namespace py = pybind11;
using namespace corvane;
using namespace corvane::python;

namespace {

// The Python side of errors, the reference to none and decoded messages.
constexpr const char* kPythonDefinitions = R"py(
class Error(Exception):
    """A Corvane error: its number, source and description, as the library raised it."""

    def __init__(self, number, source, description):
        super().__init__(f"{description} (error {number})")
        self.number = number
        self.source = source
        self.description = description

    def __reduce__(self):
        # Pickled (to another process, a Dask worker's client) as the three parts it was made of.
        return (type(self), (self.number, self.source, self.description))


class MemberError(Error, AttributeError):
    """Error 438: the object has no property or method of that name (or cannot read or write
    it). `member` and `class_name` say which."""

    def __init__(self, number, source, description, name=None, class_name=None, text=None):
        Error.__init__(self, number, source, description)
        if text is not None:
            self.args = (text,)
        self.member = name
        self.class_name = class_name
        self.name = name


class NothingType:
    """The type of corvane.Nothing, the reference to no object (an object property that holds
    none). It is false."""

    _instance = None

    def __new__(cls):
        if cls._instance is None:
            cls._instance = super().__new__(cls)
        return cls._instance

    def __bool__(self):
        return False

    def __repr__(self):
        return "corvane.Nothing"


Nothing = NothingType()


class Message:
    """A DNS message taken apart by corvane.decode: its header (NS_MessageHeader), its
    questions (NS_Question) and the records (NS_ResourceRecord) of its answer, authority and
    additional sections, in wire order; rcode, the full response code (the OPT record's
    extended bits above the header's four), and status, its name as dig prints it."""

    __slots__ = ("header", "questions", "answer", "authority", "additional", "rcode", "status")

    def __init__(self, header, questions, answer, authority, additional, rcode=0,
                 status="NOERROR"):
        self.header = header
        self.questions = questions
        self.answer = answer
        self.authority = authority
        self.additional = additional
        self.rcode = rcode
        self.status = status

    def __repr__(self):
        return (f"<corvane.Message: {len(self.questions)} questions, {len(self.answer)} answer, "
                f"{len(self.authority)} authority, {len(self.additional)} additional>")


class LookupResult:
    """One name's result from corvane.lookup_many: name (as given), type (the type asked),
    status (the full RCODE as dig names it, "NOERROR", "NXDOMAIN", "BADVERS" ..., or "TIMEOUT",
    or "ERROR"),
    answers (texts in simple mode, NS_ResourceRecord objects when a type was given), error (the
    corvane.Error of an "ERROR" result, else None) and truncated (a TC answer that no TCP answer
    replaced)."""

    __slots__ = ("name", "type", "status", "answers", "error", "truncated")

    def __init__(self, name, type, status, answers, error=None, truncated=False):
        self.name = name
        self.type = type
        self.status = status
        self.answers = answers
        self.error = error
        self.truncated = truncated

    def __repr__(self):
        return f"<corvane.LookupResult {self.name!r} {self.status} {self.answers!r}>"
)py";

// Create is the body of the module-level CreateObject. Only the library's Error is caught and
// handed to RaisePython, so that Python sees a Corvane error with its number, source and
// description; any other exception goes on to pybind11's own translation.
py::object Create(const std::string& prog_id) {
  try {
    // The new object is put in a Value first because FromValue is the one road from library values
    // to Python objects, the same that lookup_many's records take.
    return FromValue(Value(CreateObject(prog_id)));
  } catch (const Error& e) {
    RaisePython(e);
  }
}

// Turns the positional arguments of a method call into library values, in the order given. An
// empty sequence gives an empty vector, and an argument that ToValue refuses by throwing ends the
// whole conversion.
std::vector<Value> ToValues(const py::sequence& args) {
  std::vector<Value> values;
  values.reserve(args.size());
  for (const py::handle& a : args) values.push_back(ToValue(a));
  return values;
}

}  // namespace

// Runs once, when the extension is first imported. The steps depend on their order: the Python
// classes come first, since later definitions derive from Error, and attributes are changed only
// after the step that creates them.
PYBIND11_MODULE(_corvane, m) {
  m.doc() = "The compiled part of the corvane package; import corvane instead.";
  // Run in the module's own namespace, so that each class becomes an attribute of m. The loop
  // below finds them there, and so does the source that DefineResolve runs, whose ResolveError
  // names Error as its base.
  py::exec(kPythonDefinitions, m.attr("__dict__"));
  // Classes made by exec take their module name from the namespace they ran in. Pickle stores a
  // class as module and name, so Error's __reduce__ works across processes only if the class is
  // found under the public package.
  for (const char* name : {"Error", "MemberError", "NothingType", "Message", "LookupResult"}) {
    m.attr(name).attr("__module__") = "corvane";
  }
  m.attr("__version__") = CORVANE_VERSION;
  // Filled by the package: the Python class of each Corvane class, by class name.
  m.attr("_classes") = py::dict();
  // DefineResolve has to stay behind the exec above, because its own Python source looks up Error
  // while its classes are being made.
  DefineWrappers(m);
  DefineTables(m);
  DefineDecode(m);
  DefineLookupMany(m);
  DefineResolve(m);
  // The class exists only once DefineLookupMany has run, so this can't join the loop above.
  m.attr("LookupIterator").attr("__module__") = "corvane";

  m.def("CreateObject", &Create, py::arg("name"),
        "Creates a Corvane object by its registered name, e.g. \"Corvane.NSLookup\".");
  m.def(
      "_get",
      [](const py::handle& self, const std::string& name) {
        // self is taken as a plain handle because Get needs both sides: the Wrapper held in the
        // object and the Python object itself.
        return Constructed<Wrapper>(self).Get(self, name);
      },
      "Reads a property by name.");
  m.def(
      "_set",
      [](const py::handle& self, const std::string& name, const py::handle& value) {
        // Like _get, this passes the Python object along with the name and the new value; the
        // value is handed over unconverted.
        Constructed<Wrapper>(self).SetAttribute(self, name, value);
      },
      "Writes a property by name.");
  m.def(
      "_call",
      [](const py::handle& self, const std::string& name, const py::sequence& args) {
        // All arguments are converted before Call starts, so one that can't be converted raises
        // without the method having run. They come packed in one sequence, which leaves no place
        // for keyword arguments.
        return Constructed<Wrapper>(self).Call(name, ToValues(args));
      },
      "Calls a method by name with positional arguments.");
}
