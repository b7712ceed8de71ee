/*
 * Gives Python a resolver that asks one question at a time, either blocking or through a callback,
 * with failures raised as exceptions. The arguments are first checked and turned into a name text
 * and 16-bit type and class numbers; then the library's Resolver takes the question, and its
 * outcome comes back through a callback run by Deliver. An outcome becomes either an Answer object
 * or one of the Python exceptions defined in the embedded source. Answer and Record objects are
 * thin views that share one immutable library answer. DefineResolve must run after the module has
 * its Error class, from which these exceptions derive.
 */
#include "resolve.h"

#include <pybind11/eval.h>

#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/automation/event_pump.h"
#include "corvane/resolver/answer.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/resolver.h"
#include "lookup_names.h"
#include "lookup_options.h"
#include "values.h"
#include "wrapper.h"

namespace corvane::python {

namespace {

namespace py = pybind11;
using rdata::FieldKind;

// How long one wait of a blocking resolve may last, the interpreter lock let go: short, so
// that a signal (Ctrl-C) is seen soon.
constexpr int kPumpWaitMs = 50;

// Run by DefineResolve inside the module's namespace. Each failure also derives from a built-in
// exception, so callers can catch LookupError or TimeoutError without knowing this package. The
// parameter order of ResolveError.__init__ is a contract: ExceptionObject and __reduce__ both pass
// everything by position. After unpickling, answer is None, and so rcode is None too.
constexpr const char* kPythonDefinitions = R"py(
class ResolveError(Error):
    """A question that ended without an answer: answer is the message that ended it (an
    Answer, None for a timeout), rcode its full response code (None without one), name, rdtype
    and rdclass the question."""

    def __init__(self, number, source, description, answer=None, name=None, rdtype=None,
                 rdclass=None):
        Error.__init__(self, number, source, description)
        self.answer = answer
        self.name = name
        self.rdtype = rdtype
        self.rdclass = rdclass

    @property
    def rcode(self):
        return None if self.answer is None else self.answer.rcode

    def __reduce__(self):
        # The answer stays behind: it holds the library's objects.
        return (type(self), (self.number, self.source, self.description, None, self.name,
                             self.rdtype, self.rdclass))


class NXDOMAIN(ResolveError, LookupError):
    """The name does not exist."""


class NoAnswer(ResolveError, LookupError):
    """The name exists but holds no record of the type asked."""


class NoNameservers(ResolveError, LookupError):
    """Every server failed: an error status (SERVFAIL, REFUSED ...: rcode and status say which,
    of the last), an answer that could not be used, or a refused port."""


# The same class by the name of the failure it usually is.
ServerFailure = NoNameservers


class Timeout(ResolveError, TimeoutError):
    """No server answered after every try."""
)py";

// The Python value of a field: numbers as int, names and addresses as str (names with dig's
// escapes and their final dot), TXT's strings as a list of bytes, NSEC's type list and SVCB
// parameters as their text, every other kind as bytes (WKS's port bitmap as it stands).
py::object FieldValue(const RecordField& field) {
  // Numbers are settled first, whatever their kind, so the switch below sees only fields whose
  // value is in text, strings or bytes.
  if (field.IsNumber()) return py::int_(field.number);
  switch (field.kind) {
    case FieldKind::kName:
    case FieldKind::kIPv4:
    case FieldKind::kIPv6:
    case FieldKind::kTypeBitmap:
    case FieldKind::kSvcParams:
      return TextToStr(field.text);
    // The strings stay apart and stay bytes: a TXT record of "a" and "bc" gives [b"a", b"bc"], so
    // the borders between them are not lost and no character set is assumed.
    case FieldKind::kCharStrings: {
      py::list strings;
      for (const std::string& s : field.strings) strings.append(TextToBytes(s));
      return strings;
    }
    // A kind not listed above ends up here too, so one added to the library shows as raw bytes
    // until it gets a case of its own.
    default:
      return TextToBytes(field.bytes);
  }
}

// Folds ASCII letters only and doesn't look at the locale, so field names come out alike on every
// system. The fields dictionary and attribute access both use it and so agree on the names.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // For 'P' this is 80 - 65 + 97 = 112, which is 'p'; digits, hyphens and bytes above 127 are
    // left as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A record, held with the answer it belongs to.
struct PyRecord {
  // Keeps the whole answer alive while Python holds a single record of it, even after the Answer
  // object is gone.
  std::shared_ptr<const Answer> answer;
  // Not owned: it points into the answer held above, so the two must always be set from the same
  // Answer. That answer is const, so its records are not moved while this points at them.
  const Record* record;

  const Record& r() const { return *record; }
};

// The Python Answer object. Copying it copies a pointer, not the message, and every record it
// gives out shares the same library answer.
struct PyAnswer {
  std::shared_ptr<const Answer> answer;

  // The vector must belong to this object's own answer, since the address of each element is kept
  // beside that answer. Records of a temporary or of another Answer would be left pointing at
  // freed memory.
  py::list Section(const std::vector<Record>& records) const {
    py::list out;
    // The loop variable has to be a reference: with a copy, &r would point at a local that is gone
    // after each pass.
    for (const Record& r : records) out.append(py::cast(PyRecord{answer, &r}));
    return out;
  }
  // Wraps the pointers the library picks out as answering the question. A new list with new Record
  // objects is made on each call, so records from two calls should not be compared by identity.
  py::list Matching() const {
    py::list out;
    for (const Record* r : answer->Matching()) out.append(py::cast(PyRecord{answer, r}));
    return out;
  }
};

// A missing answer becomes None, which lets ExceptionObject pass on whatever answer an exception
// carries without testing it first.
py::object AnswerObject(std::shared_ptr<const Answer> answer) {
  if (!answer) return py::none();
  return py::cast(PyAnswer{std::move(answer)});
}

// Keeps two mistakes apart that TypeOf reports alike: a value of the wrong Python type is a
// TypeError, as with 1.5, while an int or str that names no record type is a ValueError, as with
// 65536.
std::uint16_t TypeArgument(const py::handle& type) {
  if (!py::isinstance<py::int_>(type) && !py::isinstance<py::str>(type)) {
    throw py::type_error(std::string("a record type is an int or a mnemonic str, not ") +
                         Py_TYPE(type.ptr())->tp_name);
  }
  const std::optional<std::uint16_t> t = TypeOf(type);
  if (!t) throw py::value_error("not a record type: " + py::repr(type).cast<std::string>());
  return *t;
}

std::uint16_t ClassArgument(const py::handle& klass) {
  // bool is tested first because it is a subclass of int in Python: True would otherwise pass as
  // class 1.
  if (py::isinstance<py::bool_>(klass) ||
      (!py::isinstance<py::int_>(klass) && !py::isinstance<py::str>(klass))) {
    throw py::type_error(std::string("a record class is an int or a mnemonic str, not ") +
                         Py_TYPE(klass.ptr())->tp_name);
  }
  // 0 marks "no class found". Both branches leave it for input they don't accept, so class 0 given
  // as a number is refused by the same check.
  std::uint16_t c = 0;
  if (py::isinstance<py::int_>(klass)) {
    // Read wide and compared before it is narrowed: 65537 cut straight to 16 bits would turn into
    // 1 and be asked as a valid class.
    const long long n = klass.cast<long long>();
    if (n >= 1 && n <= 65535) c = static_cast<std::uint16_t>(n);
  } else {
    c = ClassFromText(klass.cast<std::string>());
  }
  if (c == 0) throw py::value_error("not a record class: " + py::repr(klass).cast<std::string>());
  return c;
}

// Gives the name as one byte per character, or raises. The checks run from the Python type through
// the characters to the form of the name, and each later one relies on the earlier having passed.
std::string NameArgument(const py::handle& name) {
  if (!py::isinstance<py::str>(name) && !py::isinstance<py::bytes>(name)) {
    throw py::type_error(std::string("a name is a str or bytes, not ") +
                         Py_TYPE(name.ptr())->tp_name);
  }
  std::optional<std::string> text;
  // NameText words its error for lookup_many, so the NUL case is caught and raised again with a
  // message that fits this caller.
  try {
    text = NameText(name);
  } catch (const py::value_error&) {
    throw py::value_error("not a domain name: NUL in name");
  }
  // Only a str can get here without a text; bytes are taken as they are.
  if (!text) throw py::value_error("not a domain name: a character beyond latin-1");
  // NameProblem returns a description of what is wrong, or nothing for a usable name, and the
  // description becomes part of the message.
  if (std::optional<std::string> problem = NameProblem(*text)) {
    throw py::value_error("not a domain name: " + *problem);
  }
  return std::move(*text);
}

// The Python exception of a question's outcome.
py::object ExceptionObject(std::exception_ptr error, const std::string& name, std::uint16_t type,
                           std::uint16_t klass) {
  const py::str asked = TextToStr(name);
  try {
    // Throwing the stored exception again lets the handlers sort it by its C++ type. The pointer
    // must not be null, which both callers make sure of by testing it first. Handlers are tried
    // from top to bottom, so Error stands last; placed first, it would take the more specific ones
    // derived from it.
    std::rethrow_exception(error);
  } catch (const NxDomain& e) {
    return Extension().attr("NXDOMAIN")(e.number(), e.source(), e.description(),
                                        AnswerObject(e.answer()), asked, type, klass);
  } catch (const NoAnswer& e) {
    return Extension().attr("NoAnswer")(e.number(), e.source(), e.description(),
                                        AnswerObject(e.answer()), asked, type, klass);
  } catch (const NoNameservers& e) {
    return Extension().attr("NoNameservers")(e.number(), e.source(), e.description(),
                                             AnswerObject(e.answer()), asked, type, klass);
  } catch (const ResolveTimeout& e) {
    // A timeout has no message that ended the question, so the answer is None and the exception's
    // rcode is None as well.
    return Extension().attr("Timeout")(e.number(), e.source(), e.description(), py::none(), asked,
                                       type, klass);
  } catch (const Error& e) {
    // The plain Error class takes three arguments only, so the name, type and class are not passed
    // on here.
    return Extension().attr("Error")(e.number(), e.source(), e.description());
  }
}

// Raises an exception object that is already built. The Python error has to be set before the
// throw, because error_already_set picks up the error pending in the interpreter when it is
// constructed.
[[noreturn]] void Raise(py::object exception) {
  PyErr_SetObject(exception.get_type().ptr(), exception.ptr());
  throw py::error_already_set();
}

// The Python Resolver object. Its settings are fixed by the constructor; the blocking Resolve and
// the callback-based ResolveAsync hand their questions to the same library resolver, and both need
// Deliver to run before an outcome is seen.
class PyResolver {
 public:
  PyResolver(const py::object& server, const py::object& port, double timeout,
             const py::object& tries, bool tcp, const py::object& edns, bool dnssec,
             bool raise_on_no_answer, bool tcp_fallback) {
    ResolverSettings settings;
    // Borrows lookup_many's checks, so both interfaces refuse the same bad servers, ports,
    // timeouts and tries. With server None a loopback address stands in just to have something to
    // check; the 1 and the false fill parameters whose results aren't read here.
    const resolver::BulkOptions checked = LookupOptions(
        server.is_none() ? py::str("127.0.0.1") : server, port, py::int_(1), timeout, tries, false);
    if (!server.is_none()) settings.servers = checked.servers;
    settings.port = checked.servers.front().port;
    settings.timeout_ms = checked.first_timeout_ms;
    settings.tries = checked.tries;
    settings.tcp = tcp;
    settings.tcp_fallback = tcp_fallback;
    // None and False both turn EDNS off, and 0 is the setting for that, so edns=0 has the same
    // effect.
    if (edns.is_none() || (py::isinstance<py::bool_>(edns) && !edns.cast<bool>())) {
      // The bool test below refuses True, which would otherwise count as the int 1 and advertise a
      // size of one byte.
      settings.edns_size = 0;
    } else if (py::isinstance<py::bool_>(edns) || !py::isinstance<py::int_>(edns)) {
      throw py::type_error("edns is the UDP size to advertise (an int), or None for none");
    } else {
      const long long size = edns.cast<long long>();
      // Checked before narrowing to 16 bits: 65536 would become 0 and turn EDNS off without a
      // word.
      if (size < 0 || size > 65535) throw py::value_error("edns is a UDP size of 0-65535");
      settings.edns_size = static_cast<std::uint16_t>(size);
    }
    settings.dnssec = dnssec;
    settings.raise_on_no_answer = raise_on_no_answer;
    // settings is given away here; later reads go through the resolver's own Settings().
    resolver_ = Guarded([&] { return std::make_shared<Resolver>(std::move(settings)); });
  }

  // Drops the Python callbacks of questions still in flight with the interpreter lock held.
  ~PyResolver() = default;

  // The blocking call is the asynchronous one plus a loop: it submits the question with a callback
  // that stores the outcome, then pumps this thread's events and delivers until the outcome is
  // there.
  py::object Resolve(const py::handle& name, const py::handle& type, const py::handle& klass) {
    const std::string text = NameArgument(name);
    const std::uint16_t t = TypeArgument(type), c = ClassArgument(klass);
    // Shared with the callback rather than kept on the stack: a signal can end this method by an
    // exception while the question is still in flight, and the callback may then run, or be
    // destroyed, after the method has returned. An empty optional means the question hasn't ended.
    auto outcome = std::make_shared<std::optional<ResolveOutcome>>();
    Guarded([&] {
      resolver_->ResolveAsync(text, t, c, [outcome](ResolveOutcome o) { *outcome = std::move(o); });
      // Picks up an outcome that is already there, so that such a question returns without
      // entering the wait loop.
      resolver_->Deliver();
    });
    while (!*outcome) {
      Guarded([&] {
        {
          // The inner block ends the release before Deliver is called. Deliver can run callbacks
          // of ResolveAsync, which build Python objects and call Python functions, and that needs
          // the interpreter lock.
          py::gil_scoped_release release;
          automation::EventPump::ThisThread().PumpOnce(kPumpWaitMs);
        }
        resolver_->Deliver();
      });
      // Signals are looked at only while there is no outcome, so an answer that came in the same
      // pass is returned rather than lost to a Ctrl-C. A handler that raises, as Ctrl-C's does by
      // default, ends the wait here.
      if (!*outcome && PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    if ((*outcome)->error) Raise(ExceptionObject((*outcome)->error, text, t, c));
    // The callback has done its work by now, so the answer can be moved out of the shared outcome.
    return AnswerObject(std::move((*outcome)->answer));
  }

  // For corvane.aio: `done(answer, exception)` is called inside deliver() (or here) once the
  // question has ended. Bad arguments raise at once.
  void ResolveAsync(const py::handle& name, const py::handle& type, const py::handle& klass,
                    py::function done) {
    // All arguments are checked before the question is handed over, so a bad one raises in the
    // caller and done is not called for it.
    const std::string text = NameArgument(name);
    const std::uint16_t t = TypeArgument(type), c = ClassArgument(klass);
    Guarded([&] {
      // The callback outlives this call, so it owns done and copies of the question; the copies
      // are needed again if an exception has to name what was asked.
      resolver_->ResolveAsync(text, t, c, [done = std::move(done), text, t, c](ResolveOutcome o) {
        if (o.error) {
          // done gets two arguments, with None in the place that doesn't apply: (None, exception)
          // for a failure and (answer, None) otherwise.
          done(py::none(), ExceptionObject(o.error, text, t, c));
        } else {
          done(AnswerObject(std::move(o.answer)), py::none());
        }
      });
    });
  }

  // Callbacks run inside this call, on the calling thread with the interpreter lock held, so they
  // may submit further questions or touch Python objects.
  void Deliver() {
    Guarded([&] { resolver_->Deliver(); });
  }
  std::size_t Pending() const { return resolver_->Pending(); }

  py::list Servers() const {
    py::list out;
    // Read from the resolver's settings rather than the constructor's argument, so this also works
    // for a resolver made with server None.
    for (const resolver::BulkServer& s : resolver_->Settings().servers) {
      out.append(py::make_tuple(s.address, s.port));
    }
    return out;
  }
  // The reference points into the resolver, so it is good only as long as this object; the
  // property getters below copy single values out of it.
  const ResolverSettings& Settings() const { return resolver_->Settings(); }

 private:
  std::shared_ptr<Resolver> resolver_;
};

}  // namespace

void DefineResolve(py::module_& m) {
  // Needs Error in the module's namespace already, as ResolveError's class statement looks it up
  // while this runs.
  py::exec(kPythonDefinitions, m.attr("__dict__"));
  // ServerFailure isn't listed because it is a second name for the NoNameservers class object,
  // which gets its module name here.
  for (const char* name : {"ResolveError", "NXDOMAIN", "NoAnswer", "NoNameservers", "Timeout"}) {
    m.attr(name).attr("__module__") = "corvane";
  }

  // No constructor is bound, so Python code gets Records only from an Answer. That keeps the rule
  // that the record pointer and the answer beside it belong together.
  py::class_<PyRecord>(m, "Record",
                       "One record of an answer, with the wire's true values: name (with dig's "
                       "escapes and its final dot), ttl, rdtype and rdclass as numbers, type and "
                       "cls as mnemonics, data (the record data's bytes), and the fields of its "
                       "type by name in lower case (preference, exchange, serial ...).",
                       py::is_final())
      .def_property_readonly("name", [](const PyRecord& r) { return TextToStr(r.r().name); })
      .def_property_readonly("ttl", [](const PyRecord& r) { return r.r().ttl; })
      .def_property_readonly("rdtype", [](const PyRecord& r) { return r.r().rdtype; })
      .def_property_readonly("rdclass", [](const PyRecord& r) { return r.r().rdclass; })
      .def_property_readonly("type", [](const PyRecord& r) { return r.r().TypeName(); })
      .def_property_readonly("cls", [](const PyRecord& r) { return r.r().ClassName(); })
      .def_property_readonly("data", [](const PyRecord& r) { return TextToBytes(r.r().data); })
      .def_property_readonly("malformed", [](const PyRecord& r) { return r.r().malformed; })
      .def_property_readonly(
          "fields",
          [](const PyRecord& r) {
            py::dict out;
            // A Python dict keeps the order of insertion, which is what keeps the fields in wire
            // order.
            for (const RecordField& f : r.r().fields) out[py::str(Lower(f.name))] = FieldValue(f);
            return out;
          },
          "The fields of the record's data by name, in wire order.")
      .def(
          "to_text", [](const PyRecord& r) { return TextToStr(r.r().ToText()); },
          "The record as the command prints it: owner, TTL, class, type and data in dig's "
          "columns.")
      .def(
          "data_text", [](const PyRecord& r) { return TextToStr(r.r().data_text); },
          "The record data as dig prints it.")
      .def("__getattr__",
           [](const PyRecord& r, const std::string& name) -> py::object {
             // Python calls __getattr__ only after the normal lookup has failed, so the properties
             // above win over a field of the same name; such a field is still reached through
             // fields.
             for (const RecordField& f : r.r().fields) {
               // Only the field's name is folded, not the one asked for: r.preference finds an MX
               // record's field, while r.Preference does not.
               if (Lower(f.name) == name) return FieldValue(f);
             }
             // It has to be AttributeError: hasattr, getattr with a default and the copy module's
             // probes all take that as "not there" and let any other exception through.
             throw py::attribute_error("corvane.Record of type " + r.r().TypeName() +
                                       " has no field '" + name + "'");
           })
      .def("__repr__", [](const PyRecord& r) { return "<corvane.Record " + r.r().ToText() + ">"; });

  // Length, iteration and indexing all go by the matching records, not by the whole answer
  // section. As there is no __bool__, Python judges truth by the length, so an Answer with no
  // matching record is false although it is a real answer; test for None instead.
  py::class_<PyAnswer>(m, "Answer",
                       "The answer to one question: status (the full RCODE's mnemonic), rcode, "
                       "truncated, server and port, the question (qname, rdtype, rdclass), every "
                       "record of the answer, authority and additional sections; iterating gives "
                       "the answer section's records of the type asked.",
                       py::is_final())
      .def_property_readonly("status", [](const PyAnswer& a) { return a.answer->status; })
      .def_property_readonly("rcode", [](const PyAnswer& a) { return a.answer->rcode; })
      .def_property_readonly("truncated", [](const PyAnswer& a) { return a.answer->truncated; })
      .def_property_readonly("server", [](const PyAnswer& a) { return a.answer->server; })
      .def_property_readonly("port", [](const PyAnswer& a) { return a.answer->port; })
      .def_property_readonly("qname", [](const PyAnswer& a) { return TextToStr(a.answer->qname); })
      .def_property_readonly("rdtype", [](const PyAnswer& a) { return a.answer->qtype; })
      .def_property_readonly("rdclass", [](const PyAnswer& a) { return a.answer->qclass; })
      .def_property_readonly("id", [](const PyAnswer& a) { return a.answer->facts.id; })
      .def_property_readonly(
          "flags",
          [](const PyAnswer& a) {
            const MessageFacts& f = a.answer->facts;
            py::list out;
            // Listed in the order in which dig prints them, and the result keeps it: with qr, rd
            // and ra set the list is ["qr", "rd", "ra"].
            const std::pair<const char*, bool> flags[] = {{"qr", f.qr}, {"aa", f.aa}, {"tc", f.tc},
                                                          {"rd", f.rd}, {"ra", f.ra}, {"ad", f.ad},
                                                          {"cd", f.cd}};
            for (const auto& [n, on] : flags) {
              if (on) out.append(n);
            }
            return out;
          },
          "The header's flags that are set, as dig names them.")
      .def_property_readonly("message",
                             [](const PyAnswer& a) { return TextToBytes(a.answer->message); })
      .def_property_readonly("answer",
                             [](const PyAnswer& a) { return a.Section(a.answer->answer); })
      .def_property_readonly("authority",
                             [](const PyAnswer& a) { return a.Section(a.answer->authority); })
      .def_property_readonly("additional",
                             [](const PyAnswer& a) { return a.Section(a.answer->additional); })
      .def("__iter__", [](const PyAnswer& a) { return py::iter(a.Matching()); })
      .def("__len__", [](const PyAnswer& a) { return a.answer->Matching().size(); })
      .def("__getitem__",
           [](const PyAnswer& a, py::ssize_t i) {
             const std::vector<const Record*> rs = a.answer->Matching();
             // Made signed so that it can be added to a negative index without the sum wrapping
             // round.
             const auto n = static_cast<py::ssize_t>(rs.size());
             // Counts from the end as Python lists do: with 3 records, -1 becomes 2, while -4
             // becomes -1 and is refused by the next check.
             if (i < 0) i += n;
             if (i < 0 || i >= n) throw py::index_error("corvane.Answer index out of range");
             return PyRecord{a.answer, rs[static_cast<std::size_t>(i)]};
           })
      .def(
          "to_text", [](const PyAnswer& a) { return TextToStr(a.answer->ToText()); },
          "Every record of the three sections, one line each as the command prints it (the OPT "
          "record left out).")
      .def("__repr__", [](const PyAnswer& a) {
        // The count is that of the matching records, the same as len(), so other records in the
        // answer section, such as a CNAME on the way, are not in it.
        return "<corvane.Answer " + a.answer->qname + " " + a.answer->status + ": " +
               std::to_string(a.answer->Matching().size()) + " records>";
      });

  // The names with a leading underscore serve corvane.aio, which gets outcomes through callbacks
  // instead of waiting in resolve. The methods take name, type and class as plain Python objects,
  // so that a wrong one is reported by the argument helpers in their own words rather than as a
  // failed pybind11 signature match.
  py::class_<PyResolver>(m, "Resolver",
                         "Resolves names with today's defaults: EDNS (1232 bytes), TCP when an "
                         "answer comes truncated, every record with the wire's true values, and "
                         "outcomes as exceptions. server: an address, or a list of addresses and "
                         "(address, port) pairs, asked in turn when one fails; None: every "
                         "nameserver of /etc/resolv.conf (or the file CORVANE_RESOLV_CONF "
                         "names). Usable from any thread.",
                         py::is_final())
      .def(py::init<const py::object&, const py::object&, double, const py::object&, bool,
                    const py::object&, bool, bool, bool>(),
           py::arg("server") = py::none(), py::kw_only(), py::arg("port") = 53,
           py::arg("timeout") = 2.0, py::arg("tries") = 3, py::arg("tcp") = false,
           py::arg("edns") = 1232, py::arg("dnssec") = false, py::arg("raise_on_no_answer") = true,
           py::arg("tcp_fallback") = true)
      .def("resolve", &PyResolver::Resolve, py::arg("name"), py::arg("type") = "A",
           py::arg("cls") = "IN",
           "Asks one question and waits for its Answer (other Python threads run meanwhile); "
           "raises NXDOMAIN, NoAnswer, NoNameservers or Timeout, ValueError for a name that is "
           "none and TypeError for an argument of the wrong type.")
      .def("_resolve_async", &PyResolver::ResolveAsync)
      .def("_deliver", &PyResolver::Deliver)
      .def("_pending", &PyResolver::Pending)
      .def_property_readonly("servers", &PyResolver::Servers,
                             "The servers asked, in turn, as (address, port) pairs.")
      .def_property_readonly("timeout",
                             [](const PyResolver& r) { return r.Settings().timeout_ms / 1000.0; })
      .def_property_readonly("tries", [](const PyResolver& r) { return r.Settings().tries; })
      .def_property_readonly("tcp", [](const PyResolver& r) { return r.Settings().tcp; })
      .def_property_readonly("edns", [](const PyResolver& r) { return r.Settings().edns_size; })
      .def_property_readonly("dnssec", [](const PyResolver& r) { return r.Settings().dnssec; })
      .def_property_readonly("raise_on_no_answer",
                             [](const PyResolver& r) { return r.Settings().raise_on_no_answer; });

  m.def(
      "read_message",
      [](const py::bytes& data) {
        // The parsed message is put on the heap before any Record is made, since Records point
        // into it. From there on it is handled like an answer from a server.
        return Guarded([&] { return AnswerObject(std::make_shared<Answer>(ReadAnswer(data))); });
      },
      py::arg("data"),
      "A whole DNS message (bytes) read as an Answer: every record of every section, of every "
      "type, with the wire's true values. Raises corvane.Error when the message cannot be "
      "stepped through.");
  // A wait of 0 returns at once, so an event loop can call this without being held up, and the
  // interpreter lock isn't released as it is in Resolve. Outcomes still reach their callbacks only
  // through a resolver's _deliver.
  m.def(
      "_pump_once", [] { automation::EventPump::ThisThread().PumpOnce(0); },
      "Lets this thread's events run once without waiting.");
  // The descriptor goes with the calling thread, so it must be fetched on the same thread that
  // will watch it and call _pump_once.
  m.def("_pump_descriptor", &Resolver::PumpDescriptor,
        "The descriptor that is readable while this thread's events wait to run.");
}

}  // namespace corvane::python
