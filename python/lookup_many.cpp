#include "lookup_many.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "corvane/automation/error.h"
#include "corvane/automation/object.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/response_codes.h"
#include "corvane/resolver/bulk_resolver.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/message_decoder.h"
#include "lookup_names.h"
#include "lookup_options.h"
#include "values.h"
#include "wrapper.h"

namespace corvane::python {

namespace {

namespace py = pybind11;
using resolver::BulkOptions;
using resolver::BulkQuestion;
using resolver::BulkResolver;
using resolver::BulkResult;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypePtr = 12;
// How long one pass of the pump may wait for an event, the interpreter lock let go. Short, so
// that a signal (Ctrl-C) is seen soon after it comes.
constexpr int kPumpWaitMs = 50;

// One name's place in the output, from when it is pulled until its result is handed out.
struct Slot {
  py::object name;  // as the caller gave it
  std::uint16_t type = kTypeA;
  bool simple = true;  // answers as texts, not records
  // Why the name could not be asked at all; its result is ready at once.
  std::optional<Error> refused;
};

class LookupMany {
 public:
  LookupMany(py::object names, BulkOptions options, std::optional<std::uint16_t> type)
      : source_(std::move(names)),
        options_(std::move(options)),
        type_(type),
        result_type_(Extension().attr("LookupResult")),
        error_type_(Extension().attr("Error")) {}
  LookupMany(const LookupMany&) = delete;
  LookupMany& operator=(const LookupMany&) = delete;

  // The resolver's sockets are on its thread's pump: gone elsewhere, that thread destroys it.
  ~LookupMany() {
    if (resolver_ && std::this_thread::get_id() != owner_) {
      Bury(*graveyard_, std::move(resolver_));
    }
  }

  py::object Next() {
    if (!resolver_) {
      Start();
    } else if (std::this_thread::get_id() != owner_) {
      RaisePython(Error(errors::kWrongThread));
    } else {
      EmptyGraveyard(*graveyard_);  // what this thread's objects left elsewhere
    }
    // The names' own iterator may call back into this one.
    if (busy_) throw py::value_error("lookup_many's iterator is already running");
    busy_ = true;
    const struct Done {
      bool& busy;
      ~Done() { busy = false; }
    } done{busy_};
    for (;;) {
      Fill();
      if (!refused_.empty() && refused_.front().after <= taken_) return Refused(TakeRefused());
      if (Held() == 0) {
        if (source_.is_none()) throw py::stop_iteration();
      } else if (std::optional<BulkResult> result = Guarded([&] { return resolver_->Take(); })) {
        ++taken_;
        return Answered(SlotOf(result->index), std::move(*result));
      }
      Guarded([&] {
        py::gil_scoped_release release;
        resolver_->Pump(kPumpWaitMs);
      });
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
  }

 private:
  // On the first next(): the resolver is made on the thread that uses it.
  void Start() {
    owner_ = std::this_thread::get_id();
    graveyard_ = ThisThreadGraveyard();
    resolver_ = Guarded([&] { return std::make_shared<BulkResolver>(options_); });
  }

  // Pulls names while the window has room, so that an endless iterable streams. The resolver
  // keeps finished results beside its window (in input order, those behind a name waiting for
  // its retry), so as many are held here: fewer would stall every name behind a lost datagram.
  void Fill() {
    const std::size_t most_held = options_.window * (1 + options_.reorder_windows);
    while (!source_.is_none() && Held() < most_held && resolver_->HasRoom()) {
      PyObject* next = PyIter_Next(source_.ptr());
      if (next == nullptr) {
        if (PyErr_Occurred() != nullptr) throw py::error_already_set();
        source_ = py::none();
        break;
      }
      BulkQuestion question;
      Slot slot = SlotFor(py::reinterpret_steal<py::object>(next), question);
      if (!slot.refused) {
        const std::size_t pending = resolver_->Pending();
        try {
          resolver_->Submit(std::move(question));
        } catch (const Error& e) {
          // Taken in before it failed, it has a result to come, which keeps its place.
          if (resolver_->Pending() == pending) slot.refused = e;
        }
      }
      if (slot.refused) {
        // In input order it comes out once the names asked before it have.
        refused_.push_back({options_.ordered ? submitted_ : 0, std::move(slot)});
      } else {
        asked_.emplace(submitted_++, std::move(slot));
      }
    }
  }

  Slot SlotFor(py::object item, BulkQuestion& question) const {
    Slot slot;
    slot.simple = !type_;
    std::optional<std::uint16_t> type = type_;
    if (py::isinstance<py::tuple>(item)) {
      const auto pair = py::reinterpret_borrow<py::tuple>(item);
      if (pair.size() != 2) throw py::type_error("lookup_many takes (name, type) pairs");
      slot.simple = false;
      type = TypeOf(pair[1]);
      if (!type) {
        slot.type = 0;  // none was asked
        slot.refused = Error(errors::kUnsupportedQueryType);
      }
      item = pair[0];
    }
    if (!py::isinstance<py::str>(item) && !py::isinstance<py::bytes>(item)) {
      throw py::type_error(std::string("lookup_many takes names as str or bytes, or (name, type) "
                                       "pairs, not ") +
                           Py_TYPE(item.ptr())->tp_name);
    }
    slot.name = item;
    std::optional<std::string> text = NameText(item);
    if (!text) slot.refused = Error(errors::kInvalidArgument);
    if (slot.refused) return slot;
    if (slot.simple) {
      std::optional<std::string> reverse = ReverseNameOf(*text);
      slot.type = reverse ? kTypePtr : kTypeA;
      question.name = reverse ? std::move(*reverse) : std::move(*text);
    } else {
      slot.type = *type;
      question.name = std::move(*text);
    }
    question.type = slot.type;
    return slot;
  }

  std::size_t Held() const noexcept { return refused_.size() + asked_.size(); }

  // Slots come out of where they are held before anything that may fail is done with their
  // result, so that the other results keep their places.
  Slot TakeRefused() {
    Slot slot = std::move(refused_.front().slot);
    refused_.pop_front();
    return slot;
  }

  // The slot of the resolver's result `index`; the resolver keeps the order.
  Slot SlotOf(std::size_t index) {
    auto node = asked_.extract(index);
    if (node.empty()) throw std::logic_error("lookup_many got a result for no name it asked");
    return std::move(node.mapped());
  }

  py::object Result(Slot slot, const std::string& status, py::list answers, py::object error,
                    bool truncated) {
    return result_type_(std::move(slot.name), slot.type, status, std::move(answers),
                        std::move(error), truncated);
  }

  py::object ErrorObject(const Error& e) const {
    return error_type_(e.number(), e.source(), e.description());
  }

  py::object Refused(Slot slot) {
    py::object error = ErrorObject(*slot.refused);
    return Result(std::move(slot), "ERROR", py::list(), std::move(error), false);
  }

  py::object Answered(Slot slot, BulkResult result) {
    switch (result.outcome) {
      case BulkResult::Outcome::kNoReply:
        return Result(std::move(slot), "TIMEOUT", py::list(), py::none(), result.truncated);
      case BulkResult::Outcome::kError: {
        py::object error = ErrorObject(result.error.value_or(Error(errors::kUnknownDecodeFailure)));
        return Result(std::move(slot), "ERROR", py::list(), std::move(error), result.truncated);
      }
      case BulkResult::Outcome::kAnswer:
        break;
    }
    // The whole message is decoded either way, so that one that does not decode is an ERROR in
    // both modes; simple mode's answers are the library's own list of them.
    const TextRef message = std::make_shared<const std::string>(std::move(result.message));
    DecodedMessage decoded;
    std::vector<SimpleAnswer> simple;
    try {
      decoded = DecodeMessage(message, DecodeOptions{.all_types = true});
      if (slot.simple) simple = DecodeSimpleAnswers(message, DecodeOptions{.all_types = true});
    } catch (const Error& e) {
      return Result(std::move(slot), "ERROR", py::list(), ErrorObject(e), result.truncated);
    }
    py::list answers;
    if (slot.simple) {
      for (const SimpleAnswer& answer : simple) answers.append(TextToStr(answer.text));
    } else {
      for (const std::shared_ptr<NS_ResourceRecord>& record : decoded.answer) {
        answers.append(FromValue(Value(record)));
      }
    }
    return Result(std::move(slot), rdata::RcodeName(result.rcode), std::move(answers), py::none(),
                  result.truncated);
  }

  py::object source_;  // the names' iterator; None once it has run out
  BulkOptions options_;
  std::optional<std::uint16_t> type_;
  py::object result_type_;
  py::object error_type_;
  std::shared_ptr<BulkResolver> resolver_;
  std::thread::id owner_;
  std::shared_ptr<Graveyard> graveyard_;
  // The names pulled and not yet handed out: those asked by the resolver's index (it hands their
  // results out in its order), and those refused here, each due once `after` results have been
  // taken (at once when unordered).
  struct Refusal {
    std::size_t after;
    Slot slot;
  };
  std::unordered_map<std::size_t, Slot> asked_;
  std::deque<Refusal> refused_;
  std::size_t submitted_ = 0;  // the resolver's index of the next question it takes in
  std::size_t taken_ = 0;      // results taken from the resolver
  bool busy_ = false;
};

std::unique_ptr<LookupMany> LookupManyOf(const py::object& names, const py::object& server,
                                         const py::object& port, const py::object& type,
                                         const py::object& parallel, double timeout,
                                         const py::object& tries, bool ordered) {
  // One name given alone would be read as a list of one-letter names.
  if (py::isinstance<py::str>(names) || py::isinstance<py::bytes>(names)) {
    throw py::type_error("lookup_many takes an iterable of names, not one name: put it in a list");
  }
  BulkOptions options = LookupOptions(server, port, parallel, timeout, tries, ordered);
  std::optional<std::uint16_t> asked;
  if (!type.is_none()) {
    asked = TypeOf(type);
    if (!asked) RaisePython(Error(errors::kUnsupportedQueryType));
  }
  return std::make_unique<LookupMany>(py::iter(names), std::move(options), asked);
}

}  // namespace

void DefineLookupMany(py::module_& m) {
  py::class_<LookupMany>(m, "LookupIterator", "The results of corvane.lookup_many, one per name.",
                         py::is_final())
      .def("__iter__", [](const py::object& self) { return self; })
      .def("__next__", &LookupMany::Next);
  m.def("lookup_many", &LookupManyOf, py::arg("names"), py::kw_only(), py::arg("server"),
        py::arg("port") = 53, py::arg("type") = py::none(), py::arg("parallel") = 100,
        py::arg("timeout") = 1.0, py::arg("tries") = 3, py::arg("ordered") = true,
        R"(Resolves many names at once: an iterator of one corvane.LookupResult per name, in input
order (or as they finish, with ordered=False).

names: any iterable of names (str or bytes), each of which may also be a (name, type) pair;
    it is read only as the window has room, so a generator of any length streams.
server: a numeric IPv4 or IPv6 address, or a list of addresses and (address, port) pairs,
    asked in turn. There is no default server.
port: the port of the servers given by address alone (53).
type: without it, simple mode: A for names, PTR for textual IPv4 and IPv6 addresses, and the
    answers are texts (addresses and host names) as NSLookup's simple mode finds them. With a
    type (a number, or a mnemonic such as "AAAA"), and for every (name, type) pair, the name is
    asked as it is given, an address too, and the answers are the answer section's records
    (NS_ResourceRecord, every type decoded).
parallel: the most questions in flight at once (100).
timeout: seconds the first try waits (1.0); each further try waits twice as long as the one
    before.
tries: sends per name (3) before its status is "TIMEOUT".
ordered: True (the default) hands the results out in input order, so a name still waiting for
    its answer holds back those after it (at most parallel are held); False hands each out as
    soon as it is there.

Each result has name (as given), type (the type asked; 0 for a pair whose type is none),
status (the answer's full RCODE, the OPT record's extended bits too, as dig names it, "NOERROR",
"NXDOMAIN", "BADVERS" ...; "TIMEOUT" when no try was answered; "ERROR" when the name could not be asked or its answer not be used, with error
holding the corvane.Error), answers (a list) and truncated (a TC answer that no TCP answer
replaced). Answers over UDP advertise EDNS with a 1232-byte buffer, and a truncated one is asked
again over TCP.

The interpreter lock is let go while the iterator waits for answers. The iterator belongs to the
thread that first calls next() on it, which may be another than the one that made it; another
thread then gets corvane.Error. A bad server or option raises corvane.Error at the call.)");
}

}  // namespace corvane::python
