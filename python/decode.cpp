/*
 * Binds two functions into the Python module: one takes a whole DNS message apart, the other gives
 * one record's data as text. Input is checked and converted to library types first, the library
 * does the decoding, and its results are wrapped as Python objects. A corvane::Error from the
 * decoding calls goes through RaisePython, while an argument of the wrong type raises a TypeError
 * here.
 */
#include "decode.h"

#include <memory>
#include <string>
#include <vector>

#include "corvane/automation/error.h"
#include "corvane/codec/record_text.h"
#include "corvane/codec/response_codes.h"
#include "corvane/resolver/message_decoder.h"
#include "corvane/resolver/message_facts.h"
#include "values.h"
#include "wrapper.h"

namespace corvane::python {

namespace {

namespace py = pybind11;

// The message's bytes; text is taken one byte per character, as everywhere in the module.
TextRef MessageBytes(const py::handle& data) {
  if (!py::isinstance<py::bytes>(data) && !py::isinstance<py::bytearray>(data) &&
      !py::isinstance<py::str>(data)) {
    throw py::type_error(std::string("corvane.decode takes bytes, not ") +
                         Py_TYPE(data.ptr())->tp_name);
  }
  return ToValue(data).ToTextRef();
}

// Builds Python objects, so the caller must hold the GIL; list order follows the vector, and an
// empty section gives an empty list.
template <class T>
py::list Objects(const std::vector<std::shared_ptr<T>>& objects) {
  py::list list;
  for (const auto& o : objects) list.append(FromValue(Value(o)));
  return list;
}

py::object Decode(const py::handle& data, bool simple) {
  const TextRef message = MessageBytes(data);
  if (simple) {
    std::string text;
    try {
      // Other Python threads may run while this decodes. The guard ends with the try block, so the
      // GIL is held again before the handler raises a Python exception.
      py::gil_scoped_release release;
      text = DecodeSimpleResult(message);
    } catch (const Error& e) {
      RaisePython(e);
    }
    return TextToStr(text);
  }
  DecodedMessage decoded;
  try {
    py::gil_scoped_release release;
    decoded = DecodeMessage(message);
  } catch (const Error& e) {
    RaisePython(e);
  }
  const MessageFacts facts = ReadMessageFacts(*message);
  return Extension().attr("Message")(FromValue(Value(decoded.header)), Objects(decoded.questions),
                                     Objects(decoded.answer), Objects(decoded.authority),
                                     Objects(decoded.additional), facts.rcode,
                                     rdata::RcodeName(facts.rcode));
}

std::string RecordText(const py::handle& record) {
  // The cast gives null for an object of another class as well as for none, so both end in the
  // TypeError below.
  const auto* r =
      dynamic_cast<const NS_ResourceRecord*>(Constructed<Wrapper>(record).object().get());
  if (r == nullptr) {
    throw py::type_error("corvane.record_text takes an NS_ResourceRecord, not a " +
                         Constructed<Wrapper>(record).ClassName());
  }
  try {
    return RecordDataText(*r);
  } catch (const Error& e) {
    RaisePython(e);
  }
}

}  // namespace

void DefineDecode(py::module_& m) {
  m.def(
      "record_text", [](const py::handle& record) { return TextToStr(RecordText(record)); },
      py::arg("record"),
      "A resource record's data as dig prints it (\"10 mail.corvane.test.\" for an MX), for any "
      "type.");
  // simple must be passed by keyword: decode(data, True) is a TypeError.
  m.def("decode", &Decode, py::arg("data"), py::kw_only(), py::arg("simple") = false,
        "Takes a whole DNS message apart, by the rules NSLookup applies to an answer: a Message "
        "(header, questions, answer, authority, additional), or with simple=True the text "
        "NSLookup's Result holds in simple mode for it. A message that does not decode raises "
        "corvane.Error.");
}

}  // namespace corvane::python
