// Uses every class and free function of the installed public headers, linked against the installed
// libcorvane.so alone: a declaration the library does not export fails this program's link. It
// sends nothing anywhere; the client objects are only made and set up.
#include <corvane/automation/collection.h>
#include <corvane/automation/error.h>
#include <corvane/automation/event_pump.h>
#include <corvane/automation/identifiers.h>
#include <corvane/automation/object.h>
#include <corvane/automation/value.h>
#include <corvane/codec/errors.h>
#include <corvane/codec/ns_message_header.h>
#include <corvane/codec/ns_question.h>
#include <corvane/codec/ns_rdata_a.h>
#include <corvane/codec/ns_rdata_hinfo.h>
#include <corvane/codec/ns_rdata_minfo.h>
#include <corvane/codec/ns_rdata_mx.h>
#include <corvane/codec/ns_rdata_soa.h>
#include <corvane/codec/ns_resource_record.h>
#include <corvane/codec/presentation_name.h>
#include <corvane/codec/record_data.h>
#include <corvane/codec/record_layout.h>
#include <corvane/codec/record_text.h>
#include <corvane/codec/record_types.h>
#include <corvane/codec/response_codes.h>
#include <corvane/codec/single_name_rdata.h>
#include <corvane/codec/table_rdata.h>
#include <corvane/codec/wire_name.h>
#include <corvane/library/entry_points.h>
#include <corvane/library/object_handle.h>
#include <corvane/library/registry.h>
#include <corvane/resolver/answer.h>
#include <corvane/resolver/bulk_resolver.h>
#include <corvane/resolver/errors.h>
#include <corvane/resolver/message_decoder.h>
#include <corvane/resolver/message_facts.h>
#include <corvane/resolver/ns_lookup.h>
#include <corvane/resolver/resolver.h>
#include <corvane/resolver/server_lookup.h>
#include <corvane/resolver/zone_transfer.h>
#include <corvane/telnet/errors.h>
#include <corvane/telnet/telnet.h>
#include <corvane/transport/errors.h>
#include <corvane/whois/whois.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Running total that Check raises and main reads once at the end to choose the exit status.
int failures = 0;

// Records a failed expectation and carries on, so one run reports every failed check it reaches.
// The label in what is the only clue printed, and one label may cover a long chain of conditions
// joined with &&, where the first false one hides the rest.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("failed: %s\n", what);
    ++failures;
  }
}

// Calls f and tells whether it threw a corvane::Error equal to entry. A different corvane::Error
// gives false, and so does a normal return. An exception of another type is not caught here or in
// main, so it ends the program instead of counting as a failure.
template <class F>
bool Raises(F&& f, const corvane::ErrorCode& entry) {
  try {
    f();
  } catch (const corvane::Error& e) {
    return e == entry;
  }
  // Reached only when f returned without throwing, which is a failed expectation for the callers.
  return false;
}

// A source with nothing to watch, as a program's own event source would be declared.
class IdleSource : public corvane::automation::EventSource {
 public:
  // Minus one is no descriptor and zero asks for no events, so there is nothing that could become
  // ready and OnReady can stay empty.
  int PollFd() const override { return -1; }
  short PollEvents() const override { return 0; }
  void OnReady(short) override {}
};

// Exercises values, collections, type information, the error helpers and the event pump. Each
// result goes to Check, so a wrong one does not stop the later steps.
void Automation() {
  using corvane::Value;
  auto items = std::make_shared<corvane::Collection>();
  items->Add(Value(7));
  // Item counts from 1, so the value just added is Item(1), not Item(0).
  Check(items->Count() == 1 && items->Item(1).ToInt32() == 7, "Collection");
  // The lookup takes both a name and a member kind; the lower-case spelling is expected to find
  // the property that C++ code calls as Count.
  Check(corvane::Collection::TypeInformation().Find("count", corvane::MemberKind::PropertyGet),
        "TypeInfo::Find");
  Check(Value("2.5").ToDouble() == 2.5 && Value(true).ToText() == "True" && Value(3) == Value(3) &&
            Value::Missing().IsMissing(),
        "Value");
  std::ostringstream shown;
  shown << Value("a");
  Check(!shown.str().empty(), "operator<< of Value");
  // The two rounding cases together pin rounding of halves to the even neighbour: 2.5 goes down to
  // 2 while 3.5 goes up to 4. Rounding halves up would give 3 for the first. The text " 1e3"
  // covers a leading space and an exponent.
  Check(corvane::automation::IsNumeric(" 1e3") && corvane::automation::RoundToInt16(2.5) == 2 &&
            corvane::automation::RoundToInt32(3.5) == 4 &&
            corvane::automation::DoubleToText(0.1) == "0.1",
        "numeric helpers");
  Check(corvane::NamesEqual("QDCOUNT", "qdcount") && corvane::FoldAscii('Q') == 'q', "names");
  // Pins the exact size of the table, so adding or removing an identifier means changing this
  // number too.
  Check(corvane::identifiers::kAll.size() == 95, "identifiers");

  Check(Raises([] { corvane::errors::Raise(corvane::errors::kTimeoutExpired); },
               corvane::errors::kTimeoutExpired),
        "errors::Raise");
  Check(Raises([] { corvane::errors::Raise(corvane::errors::kUnsupportedRRType, "17"); },
               corvane::errors::kUnsupportedRRType),
        "errors::Raise with a subject");
  // Functions without parameters are passed to Raises directly. RaiseCannotCreate needs an
  // argument, so it is wrapped in a lambda.
  Check(
      Raises(corvane::errors::RaiseInvalidArgument, corvane::errors::kInvalidArgument) &&
          Raises(corvane::errors::RaiseOverflow, corvane::errors::kOverflow) &&
          Raises(corvane::errors::RaiseSubscriptOutOfRange,
                 corvane::errors::kSubscriptOutOfRange) &&
          Raises(corvane::errors::RaiseTypeMismatch, corvane::errors::kTypeMismatch) &&
          Raises([] { corvane::errors::RaiseCannotCreate("X"); },
                 corvane::errors::kCannotCreateObject) &&
          Raises(corvane::errors::RaiseMemberNotSupported, corvane::errors::kMemberNotSupported) &&
          Raises(corvane::errors::RaiseArgumentNotOptional,
                 corvane::errors::kArgumentNotOptional) &&
          Raises(corvane::errors::RaiseWrongArgumentCount, corvane::errors::kWrongArgumentCount),
      "the standard errors");
  Check(corvane::Error(corvane::errors::socket::kHostNotFound).number() == 11001,
        "Error from an entry");

  IdleSource source;
  corvane::automation::EventPump& pump = corvane::automation::EventPump::ThisThread();
  // The pump is given the address of a local object, so Remove has to run before this function
  // returns and source is destroyed. Changed, PumpOnce and Closing are called in between, while
  // the source is still registered.
  pump.Add(&source);
  pump.Changed(&source);
  pump.PumpOnce(0);
  pump.Closing(&source);
  pump.Remove(&source);
  corvane::PumpEvents();
  Check(pump.Mailbox() != nullptr, "EventPump");
  auto question = corvane::MakeObject<corvane::NS_Question>();
  // A use count of 1 shows that the new object has a single owner, the local question, and that no
  // other shared reference was left behind by its creation.
  Check(question.use_count() == 1, "MakeObject and OwnerThreadDeleter");
}

// Builds one small response by hand and reads it back through the record, message and
// simple-result decoders, then covers the record data classes and some hand-written byte strings.
// The message string is reused through most of the function, so changing its layout affects many
// checks.
void Codec() {
  corvane::NS_MessageHeader header;
  header.ID(1);
  header.QR(1);
  header.QDCOUNT(1);
  header.ANCOUNT(1);
  corvane::NS_Question question;
  question.QNAME("a.test");
  question.QTYPE(corvane::codec::kTypeA);
  question.QCLASS(corvane::codec::kClassIN);
  std::string message = header.Raw();
  // AppendRaw adds to the 12 header bytes already in message. The question takes 8 bytes for the
  // name a.test and 4 for type and class, so the answer begins at offset 24.
  question.AppendRaw(message);
  // The answer: a pointer to the question's name, A, IN, a TTL of 60 and 192.0.2.1.
  message += std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04\xC0\x00\x02\x01", 16);
  // The message was already copied out of the header, so this new ID does not reach it.
  header.Put("ID", 2);
  Check(header.Get("ID").ToInt32() == 2, "dispatch by name");

  corvane::NS_ResourceRecord record;
  // The record's own 16 bytes hold only the pointer C0 0C, which means offset 12 of the whole
  // message. The name lies outside the slice given to Raw, so the record needs the full message as
  // its reference.
  record.Reference(message);
  record.Raw(message.substr(24));
  auto a = std::static_pointer_cast<corvane::NS_RDATA_A>(record.RDATA().ToObject());
  Check(a && a->ADDRESS() == "192.0.2.1" && record.TTL() == 60, "NS_ResourceRecord");

  corvane::NS_RDATA_A address;
  address.ADDRESS("192.0.2.7");
  corvane::NS_RDATA_HINFO hinfo;
  hinfo.CPU("cpu");
  hinfo.OS("os");
  corvane::NS_RDATA_MINFO minfo;
  minfo.RMAILBX("r.test");
  minfo.EMAILBX("e.test");
  corvane::NS_RDATA_MX mx;
  mx.PREFERENCE(10);
  mx.EXCHANGE("mail.test");
  corvane::NS_RDATA_SOA soa;
  soa.MNAME("ns.test");
  soa.RNAME("host.test");
  soa.SERIAL(1);
  soa.REFRESH(2);
  soa.RETRY(3);
  soa.EXPIRE(4);
  soa.MINIMUM(5);
  // The sizes follow from the wire form: an address is 4 bytes, and the HINFO strings take 1 + 3
  // and 1 + 2, which makes 7. The five SOA numbers alone fill 20 bytes, so its two names must push
  // the size above that.
  Check(address.Raw().size() == 4 && hinfo.Raw().size() == 7 && !minfo.Raw().empty() &&
            !mx.Raw().empty() && soa.Raw().size() > 20,
        "record data");

  corvane::NS_RDATA_CNAME cname;
  cname.CNAME("c.test");
  corvane::NS_RDATA_MB mb;
  mb.MADNAME("b.test");
  corvane::NS_RDATA_MD md;
  md.MADNAME("d.test");
  corvane::NS_RDATA_MF mf;
  mf.MADNAME("f.test");
  corvane::NS_RDATA_MG mg;
  mg.MADNAME("g.test");
  corvane::NS_RDATA_MR mr;
  mr.NEWNAME("r.test");
  corvane::NS_RDATA_NS ns;
  ns.NSDNAME("n.test");
  corvane::NS_RDATA_PTR ptr;
  ptr.PTRDNAME("p.test");
  // Each name is one letter plus test, which encodes as 1 + 1 + 1 + 4 + 1 = 8 bytes: two length
  // bytes, five letters and the closing zero.
  Check(cname.Raw().size() == 8 && mb.Raw().size() == 8 && md.Raw().size() == 8 &&
            mf.Raw().size() == 8 && mg.Raw().size() == 8 && mr.Raw().size() == 8 &&
            ns.Raw().size() == 8 && ptr.Raw().size() == 8,
        "single-name record data");

  // The wire form of the name x: length 1, the letter, and the zero that ends the name. The
  // explicit size of 3 keeps that zero in the string.
  auto text = std::make_shared<const std::string>(std::string("\x01x\x00", 3));
  corvane::rdata::SharedBytes bytes(text);
  corvane::NS_RDATA_CNAME decoded;
  Check(decoded.Decode(text, bytes).ok() && decoded.CNAME() == "x" &&
            bytes.ToValue().ToText().size() == 3,
        "RecordData::Decode and SharedBytes");
  corvane::rdata::NameField field;
  field.Store("n.test", corvane::errors::kNAMETooLong);
  Check(field.Text("") == "n.test", "NameField");
  // One failed outcome is put through all three routes: mapped to its error entry, raised
  // outright, and raised by the conditional helper.
  const corvane::rdata::Outcome refused{corvane::rdata::Fault::kPointerLoop, 0};
  Check(corvane::rdata::ErrorOf(refused) == corvane::errors::kPointerLoop &&
            Raises([&] { corvane::rdata::Raise(refused); }, corvane::errors::kPointerLoop) &&
            Raises([&] { corvane::rdata::RaiseIfFailed(refused); }, corvane::errors::kPointerLoop),
        "outcomes");

  const corvane::DecodedMessage whole = corvane::DecodeMessage(message);
  Check(whole.answer.size() == 1 && whole.questions.size() == 1, "DecodeMessage");
  // The shared-string overload is called separately, because each overload is a symbol of its own
  // to link.
  Check(corvane::DecodeMessage(std::make_shared<const std::string>(message)).header->ANCOUNT() == 1,
        "DecodeMessage of shared text");
  Check(
      corvane::DecodeSimpleResult(message) == "192.0.2.1" &&
          corvane::DecodeSimpleResult(std::make_shared<const std::string>(message)) == "192.0.2.1",
      "DecodeSimpleResult");
  const corvane::DecodedMessage every =
      corvane::DecodeMessage(message, corvane::DecodeOptions{.all_types = true});
  Check(every.answer.size() == 1 && corvane::RecordDataText(*every.answer[0]) == "192.0.2.1",
        "DecodeMessage of every type, RecordDataText");
  auto srv = std::make_shared<corvane::NS_RDATA_SRV>();
  srv->Reference(message);
  // Three 16-bit numbers, 1, 2 and 3, followed by the single zero byte of the root name. Fields
  // count from 0, so Number(2) is the port, 3, and the name is field 3 at offset 6, after three
  // numbers of two bytes.
  srv->Raw(std::string("\0\1\0\2\0\3\0", 7));
  Check(srv->Text() == "1 2 3 ." && srv->Field("PORT") == corvane::Value(3) &&
            srv->FieldText(3) == "." && srv->Raw().size() == 7 && srv->Bytes().size() == 7 &&
            srv->Number(2) == 3 && srv->FieldBytes(3).size() == 1 && srv->FieldOffset(3) == 6 &&
            &srv->Type() == &corvane::rdata::TypeInfoOf(corvane::NS_RDATA_SRV::Layout()),
        "table record data");
  std::string appended;
  // Both calls append to the same string for the root name, and the expected total is one dot, not
  // two.
  srv->AppendName(3, appended);
  srv->AppendFieldText(3, appended);
  Check(appended == ".", "table record data appended");
  Check(corvane::rdata::TypeMnemonic(28) == "AAAA" && corvane::rdata::LayoutOf(10) == nullptr &&
            corvane::rdata::GenericLayout().fields.size() == 1 &&
            corvane::rdata::AllLayouts().size() > 20,
        "record layouts");
  // The header promises one answer but nothing follows its 12 bytes, so decoding has to raise
  // instead of returning an empty answer list.
  corvane::NS_MessageHeader promise;
  promise.ANCOUNT(1);
  Check(Raises([&] { corvane::DecodeMessage(promise.Raw()); }, corvane::errors::kMessageTooShort),
        "a message shorter than its counts");
  corvane::NS_MessageHeader empty;
  Check(corvane::DecodeSimpleAnswers(std::make_shared<const std::string>(empty.Raw())).empty(),
        "DecodeSimpleAnswers");
  // A header with RCODE 0 and an OPT record whose extended bits are 1: BADVERS.
  const std::string badvers("\0\1\x80\0\0\0\0\0\0\0\0\1\0\0\x29\4\xd0\1\0\0\0\0\0", 23);
  // The full response code joins the OPT record's extended bits above the header's four: 1 * 16 +
  // 0 = 16. ReadHeaderFacts looks at the header alone and so gives 0 for the same bytes. The OPT
  // class field, 04 D0, carries the UDP size 1232.
  const corvane::MessageFacts facts = corvane::ReadMessageFacts(badvers);
  Check(facts.rcode == 16 && facts.edns && facts.edns->udp_size == 1232 &&
            corvane::ReadHeaderFacts(badvers).rcode == 0 && !corvane::RefusesEdns(facts) &&
            corvane::rdata::RcodeName(facts.rcode) == "BADVERS" &&
            corvane::rdata::RcodeMnemonic(12) == "RESERVED12",
        "message facts");
  // The name a fills offsets 0 to 2, and offset 3 holds a two-byte pointer back to offset 0. The
  // end of a name that is a pointer is just past those two bytes, at 5, not where the pointer
  // leads.
  const std::string name("\1a\0\xc0\0", 5);
  Check(corvane::WireNameEnd(name, 3) == std::size_t{5} &&
            corvane::WireNameLabels(name, 0, name) == std::vector<std::string>{"a"},
        "wire names");
}

// Makes the client objects and checks their state before any query or connection, along with input
// they must refuse. The library entry points come last, as they change registration state.
void Clients() {
  corvane::NSLookup lookup;
  lookup.Server("127.0.0.1");
  lookup.ServerPort(5353);
  lookup.QueryType(corvane::codec::kTypePTR);
  Check(lookup.ServerPort() == 5353 && lookup.QueryIdentifier() == -1 &&
            lookup.AnswerDatagram() == nullptr && !lookup.LastDecodeError(),
        "NSLookup");
  // The escaped dot belongs to the label, so a\.b is one label of three bytes, and the unescaped
  // final dot ends the name.
  Check(corvane::WireNameFromPresentation("a\\.b.") == std::string("\3a.b\0", 5),
        "WireNameFromPresentation");
  Check(corvane::resolver::ServerAddressOf("127.0.0.1", 1) == "127.0.0.1" &&
            corvane::resolver::ServerAddressOf("localhost", 5) == "127.0.0.1",
        "ServerAddressOf");
  Check(Raises([] { corvane::resolver::TransferZone({.server = "no address", .zone = "a"}); },
               corvane::errors::kInvalidArgument),
        "TransferZone");
  // Empty settings hold no server, and the constructor itself must raise, so the object is built
  // inside the lambda.
  Check(Raises([] { corvane::resolver::BulkResolver none({}); }, corvane::errors::kInvalidArgument),
        "BulkResolver without a server");
  corvane::resolver::BulkResolver bulk({.servers = {{"127.0.0.1", 5353}}});
  Check(bulk.Idle() && bulk.HasRoom() && bulk.Pending() == 0 && !bulk.Take(), "BulkResolver");
  corvane::Resolver resolver({.servers = {{"127.0.0.1", 5353}}});
  // Polling and delivering with nothing submitted must be harmless and leave Pending at 0.
  resolver.Poll();
  resolver.Deliver();
  Check(resolver.Pending() == 0 && resolver.Settings().servers.size() == 1 &&
            corvane::Resolver::PumpDescriptor() >= 0 && !corvane::NameProblem("a.b") &&
            corvane::ResolvConfNameservers("/nonexistent").empty() &&
            !corvane::ResolvConfPath().empty(),
        "Resolver");
  // The two dots in a row leave an empty label, which is not allowed inside a name.
  Check(Raises([&] { resolver.Resolve("a..b"); }, corvane::errors::kInvalidName),
        "Resolve a bad name");
  // A message with one MX record of preference 40000, read with its true values.
  const std::string mx("\0\1\x84\0\0\0\0\1\0\0\0\0\1a\0\0\x0f\0\1\xff\xff\xff\xff\0\3\x9c\x40\0",
                       28);
  // The values are chosen above the signed ranges: 9C 40 is 40000, which would be -25536 as a
  // signed 16-bit number, and a TTL of FF FF FF FF would be -1. The message has no question, and
  // Matching is expected to be empty.
  const corvane::Answer answer = corvane::ReadAnswer(mx);
  // This refers into answer, which therefore has to outlive it; at(0) throws if no record was
  // decoded.
  const corvane::Record& record = answer.answer.at(0);
  Check(record.ttl == 4294967295U && record.Field("PREFERENCE")->number == 40000 &&
            record.Field("EXCHANGE")->IsNumber() == false && record.TypeName() == "MX" &&
            record.ClassName() == "IN" && !record.ToText().empty() && answer.Matching().empty() &&
            answer.ToText() == record.ToText() + "\n" &&
            corvane::TypeMnemonicOrNumber(65280) == "TYPE65280" &&
            corvane::ClassMnemonicOrNumber(3) == "CH" && corvane::TypeFromText("mx") == 15 &&
            corvane::ClassFromText("CLASS9") == 9,
        "ReadAnswer");
  const corvane::Error none(corvane::errors::kNoSuchDomain);
  const auto shared = std::make_shared<const corvane::Answer>(answer);
  // With an answer attached, rcode comes from its header, here 0, whatever the error entry says.
  // Without one it is -1, which sets a missing answer apart from a response code of 0.
  Check(corvane::NxDomain(none, shared).rcode() == 0 &&
            corvane::NoAnswer(none, nullptr).rcode() == -1 &&
            corvane::NoNameservers(none, nullptr).answer() == nullptr &&
            corvane::ResolveTimeout(none, nullptr) == corvane::errors::kNoSuchDomain &&
            corvane::ResolveOutcome{}.answer == nullptr,
        "ResolveError");
  corvane::Telnet telnet;
  telnet.Host("127.0.0.1");
  // No connection was opened, so Send raises, whereas the Try form reports the same situation by
  // returning false.
  Check(!telnet.ConnectionOpen() && telnet.ReceivedSize() == 0 &&
            Raises([&] { telnet.Send("x"); }, corvane::errors::kConnectionClosed) &&
            !telnet.TryWaitForText("x", 0),
        "Telnet");
  // The pointer type picks the overload with two Value arguments. Taking the address refers to the
  // function without calling it, so no connection is attempted.
  bool (corvane::Telnet::*try_connect)(const corvane::Value&, const corvane::Value&) =
      &corvane::Telnet::TryConnect;
  Check(try_connect != nullptr, "Telnet::TryConnect");
  corvane::WhoIs whois("127.0.0.1");
  Check(whois.Host() == "127.0.0.1", "WhoIs");

  corvane::ObjectRef hinfo = corvane::CreateObject("Corvane.NS_RDATA_HINFO");
  Check(hinfo && hinfo->Type().class_name == "NS_RDATA_HINFO", "CreateObject");
  Check(corvane::library::ObjectOfHandle(nullptr) == nullptr, "ObjectOfHandle");
  void* factory = nullptr;
  // If registration fails, && skips DllGetClassObject and factory stays null, which is why the
  // release below tests it first.
  Check(DllRegisterServer() == CORVANE_S_OK &&
            DllGetClassObject(CORVANE_CLSID_NS_RDATA_HINFO, nullptr, &factory) == CORVANE_S_OK,
        "entry points");
  auto* f = static_cast<corvane_class_factory*>(factory);
  // The reference handed out by DllGetClassObject belongs to this function and is given back
  // before DllCanUnloadNow is asked. The object in hinfo is still alive at that point, and S_OK is
  // expected all the same.
  if (f != nullptr) f->vtbl->Release(f);
  Check(DllCanUnloadNow() == CORVANE_S_OK && DllUnregisterServer() == CORVANE_S_OK,
        "DllCanUnloadNow, DllUnregisterServer");
  // Registers again after the unregistration just checked, so the function does not end with the
  // classes unregistered. The result is ignored.
  DllRegisterServer();
}

}  // namespace

// Returns 0 only when no check failed, so a calling script can rely on the exit status alone.
int main() {
  Automation();
  Codec();
  Clients();
  if (failures != 0) {
    std::printf("%d failures\n", failures);
    return 1;
  }
  std::printf("every public header linked and ran\n");
  return 0;
}
