"""The corvane package as Python users see it: documented classes made from the member tables,
keyword arguments, waits that say how they ended, bytes for binary members, AttributeError texts,
corvane.decode and the type stubs. Imported from its install location ($PYTHONPATH)."""

import os
import pydoc
import shutil
import socket
import subprocess
import sys
import traceback
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import servers  # noqa: E402

import corvane  # noqa: E402
from corvane import _corvane  # noqa: E402

PATIENCE = 60


def name(dotted):
    return b"".join(bytes([len(p)]) + p.encode() for p in dotted.split(".")) + b"\x00"


def record(owner, rtype, rdata, ttl=300):
    return owner + rtype.to_bytes(2, "big") + b"\x00\x01" + ttl.to_bytes(4, "big") + \
        len(rdata).to_bytes(2, "big") + rdata


def message(answer, authority=(), additional=(), flags=b"\x81\x80", ident=0x1234):
    """A response to "www.corvane.test" A IN: the question at 12, its name pointed to by c00c."""
    counts = [1, len(answer), len(authority), len(additional)]
    header = ident.to_bytes(2, "big") + flags + b"".join(c.to_bytes(2, "big") for c in counts)
    question = name("www.corvane.test") + b"\x00\x01\x00\x01"
    return header + question + b"".join(answer) + b"".join(authority) + b"".join(additional)


WWW = b"\xc0\x0c"        # www.corvane.test
ZONE = b"\xc0\x10"       # corvane.test, inside the question's name
ANSWER = [record(WWW, 1, bytes([192, 0, 2, 1])), record(WWW, 1, bytes([192, 0, 2, 2]))]
AUTHORITY = [record(ZONE, 2, name("ns1.corvane.test"), ttl=3600)]
ADDITIONAL = [record(name("ns1.corvane.test"), 28, bytes(16)),  # AAAA: no record class
              record(name("ns1.corvane.test"), 1, bytes([192, 0, 2, 53]))]
FULL = message(ANSWER, AUTHORITY, ADDITIONAL)


class HelpTest(unittest.TestCase):
    def test_help_shows_every_member_with_its_description(self):
        for table in _corvane._tables():
            cls = getattr(corvane, table["name"])
            text = pydoc.render_doc(cls, renderer=pydoc.plaintext)
            for row in table["members"]:
                with self.subTest(cls=table["name"], member=row["name"], kind=row["kind"]):
                    self.assertIn(row["name"], text)
                    if row["doc"]:
                        self.assertIn(row["doc"], text)

    def test_help_of_an_object_shows_signatures_types_and_extensions(self):
        text = pydoc.render_doc(corvane.NSLookup(), renderer=pydoc.plaintext)
        for shown in ("Query(self, criteria: 'str') -> 'bool'",
                      "bool: True (the default): Query asks",
                      "Result\n |      Any (read only): The answer of the last Query",
                      "ServerPort\n |      int (Corvane extension): The server's UDP port",
                      "AnswerDatagram\n |      bytes | None (read only, Corvane extension)"):
            self.assertIn(shown, text)
        text = pydoc.render_doc(corvane.Telnet, renderer=pydoc.plaintext)
        self.assertIn("WaitForText(self, search_criteria: 'str', giveup_seconds: 'int') -> 'bool'",
                      text)
        self.assertIn("Connect(self, hostname: 'str' = None, port: 'int' = None) -> 'bool'", text)
        # Nothing in the texts says where they were taken from.
        for table in _corvane._tables():
            for row in table["members"]:
                self.assertNotRegex(row["doc"], r"(?i)\bspec|\bpart \d|\bthe issue\b")

    def test_every_public_class_has_its_python_class(self):
        names = [t["name"] for t in _corvane._tables()]
        self.assertEqual(names, [
            "Collection", "NS_MessageHeader", "NS_Question", "NS_ResourceRecord", "NS_RDATA_A",
            "NS_RDATA_CNAME", "NS_RDATA_MB", "NS_RDATA_MD", "NS_RDATA_MF", "NS_RDATA_MG",
            "NS_RDATA_MR", "NS_RDATA_NS", "NS_RDATA_PTR", "NS_RDATA_MINFO", "NS_RDATA_MX",
            "NS_RDATA_SOA", "NS_RDATA_HINFO", "NSLookup", "WhoIs", "Telnet",
            # The record types beyond the first sixteen, each from its row of the type table.
            "NS_RDATA_GENERIC", "NS_RDATA_TXT", "NS_RDATA_WKS", "NS_RDATA_AAAA", "NS_RDATA_SRV",
            "NS_RDATA_NAPTR", "NS_RDATA_OPT", "NS_RDATA_DS", "NS_RDATA_SSHFP", "NS_RDATA_RRSIG",
            "NS_RDATA_NSEC", "NS_RDATA_DNSKEY", "NS_RDATA_NSEC3", "NS_RDATA_NSEC3PARAM",
            "NS_RDATA_TLSA", "NS_RDATA_CDS", "NS_RDATA_CDNSKEY", "NS_RDATA_SVCB", "NS_RDATA_HTTPS",
            "NS_RDATA_CAA",
            # Every other type dig knows, in type order, and the CHAOS A record.
            "NS_RDATA_RP", "NS_RDATA_AFSDB", "NS_RDATA_X25", "NS_RDATA_ISDN", "NS_RDATA_RT",
            "NS_RDATA_NSAP", "NS_RDATA_NSAP_PTR", "NS_RDATA_SIG", "NS_RDATA_KEY", "NS_RDATA_PX",
            "NS_RDATA_GPOS", "NS_RDATA_LOC", "NS_RDATA_NXT", "NS_RDATA_EID", "NS_RDATA_NIMLOC",
            "NS_RDATA_ATMA", "NS_RDATA_KX", "NS_RDATA_CERT", "NS_RDATA_A6", "NS_RDATA_DNAME",
            "NS_RDATA_SINK", "NS_RDATA_APL", "NS_RDATA_IPSECKEY", "NS_RDATA_DHCID",
            "NS_RDATA_SMIMEA", "NS_RDATA_HIP", "NS_RDATA_NINFO", "NS_RDATA_RKEY",
            "NS_RDATA_TALINK", "NS_RDATA_OPENPGPKEY", "NS_RDATA_CSYNC", "NS_RDATA_ZONEMD",
            "NS_RDATA_DSYNC", "NS_RDATA_HHIT", "NS_RDATA_BRID", "NS_RDATA_SPF", "NS_RDATA_UINFO",
            "NS_RDATA_UID", "NS_RDATA_GID", "NS_RDATA_UNSPEC", "NS_RDATA_NID", "NS_RDATA_L32",
            "NS_RDATA_L64", "NS_RDATA_LP", "NS_RDATA_EUI48", "NS_RDATA_EUI64", "NS_RDATA_URI",
            "NS_RDATA_AVC", "NS_RDATA_DOA", "NS_RDATA_AMTRELAY", "NS_RDATA_RESINFO",
            "NS_RDATA_WALLET", "NS_RDATA_TA", "NS_RDATA_DLV", "NS_RDATA_CH_A"])
        creatable = [t["name"] for t in _corvane._tables() if t["creatable"]]
        self.assertEqual(creatable, ["NS_RDATA_HINFO", "NSLookup", "WhoIs", "Telnet"])
        for n in names:
            with self.subTest(cls=n):
                cls = getattr(corvane, n)
                if n in creatable:
                    self.assertIs(type(cls()), cls)
                else:
                    with self.assertRaises(TypeError):
                        cls()

    def test_objects_are_instances_of_their_class(self):
        ns = corvane.NSLookup()
        self.assertIs(type(ns), corvane.NSLookup)
        self.assertIsInstance(ns, corvane.Object)
        self.assertIs(type(corvane.CreateObject("Corvane.Telnet")), corvane.Telnet)
        [question] = corvane.decode(FULL).questions
        self.assertIs(type(question), corvane.NS_Question)
        self.assertEqual(repr(question), "<corvane.NS_Question object>")


class KeywordTest(unittest.TestCase):
    def test_methods_take_their_parameters_by_name(self):
        pair = servers.WhoisPair()
        try:
            whois = corvane.WhoIs()
            whois.Host, whois.Port, whois.Timeout = "127.0.0.3", pair.port, PATIENCE
            self.assertIs(whois.Query(criteria="example.test", host=pair.REGISTRY), True)
            self.assertEqual(whois.Result, pair.registry_reply("example.test"))
            self.assertEqual(whois.Host, "127.0.0.3")  # the call's host only
            self.assertTrue(whois.query("other.test", host=pair.REGISTRY))  # any letter case
            self.assertEqual(whois.Result, pair.registry_reply("other.test"))
        finally:
            pair.stop()
        collection = corvane.decode(FULL).answer  # a list; a Collection comes from Result
        self.assertEqual(collection[1].RDATA.ADDRESS, "192.0.2.2")

    def test_wrong_keywords_are_type_errors(self):
        t = corvane.Telnet()
        for call, text in [
            (lambda: t.WaitForText("x", criteria="y"), "unexpected keyword argument 'criteria'"),
            (lambda: t.WaitForText("x", search_criteria="y"), "multiple values for argument"),
            (lambda: t.WaitForText(giveup_seconds=1), "missing required argument "
                                                      "'search_criteria'"),
            (lambda: corvane.NSLookup().Query(name="x"), "unexpected keyword argument 'name'"),
        ]:
            with self.subTest(text=text):
                with self.assertRaisesRegex(TypeError, text):
                    call()
        # Positional calls keep the library's own checks.
        with self.assertRaises(corvane.Error) as caught:
            t.Wait(1, 2)
        self.assertEqual(caught.exception.number, 450)


class WaitOutcomeTest(unittest.TestCase):
    def test_waits_say_whether_they_got_what_they_waited_for(self):
        host = servers.TelnetHost()
        try:
            t = corvane.Telnet()
            t.TruncateOnRead = False
            self.assertIs(t.Connect(hostname="127.0.0.1", port=host.port), True)
            self.assertIs(t.WaitForText("login: ", giveup_seconds=PATIENCE), True)
            self.assertIs(t.WaitForText("no such prompt", 1), False)
            self.assertIs(t.WaitForText("Corvane", 0), True)  # already there
            t.Send("guest\n")
            t.Send(b"exit\n")
            t.Wait(seconds=PATIENCE)
            self.assertFalse(t.ConnectionOpen)
            self.assertIs(t.WaitForText("Bye.", PATIENCE), True)  # came before the close
            self.assertIs(t.WaitForText("more", PATIENCE), False)  # closed: at once
        finally:
            host.stop()

    def test_connect_is_false_when_nothing_answers_in_time(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as closed:
            closed.bind(("127.0.0.1", servers.free_port()))  # bound, never listening
            t = corvane.Telnet()
            t.Timeout = 1
            self.assertIs(t.Connect("127.0.0.1", closed.getsockname()[1]), False)
            self.assertFalse(t.ConnectionOpen)
        with self.assertRaises(corvane.Error) as caught:
            t.Connect("127.0.0.1", 70000)  # a bad argument is still an error
        self.assertEqual(caught.exception.number, 6)


class BytesTest(unittest.TestCase):
    def test_binary_members_are_bytes_and_text_stays_str(self):
        decoded = corvane.decode(FULL)
        header, [question] = decoded.header, decoded.questions
        self.assertEqual(header.Raw, FULL[:12])
        self.assertEqual(question.Raw, FULL[12:34])
        first = decoded.answer[0]
        self.assertIsInstance(first.Raw, bytes)
        self.assertEqual(first.RDATA.Raw, bytes([192, 0, 2, 1]))
        self.assertIsInstance(question.QNAME, str)
        hinfo = corvane.NS_RDATA_HINFO()
        hinfo.CPU = "\xff\x00"
        self.assertEqual((hinfo.CPU, hinfo.Raw), ("\xff\x00", b"\x02\xff\x00\x00"))

    def test_raw_round_trips_through_bytes(self):
        header = corvane.decode(FULL).header
        header.Raw = b"\xff\xff\x01\x00" + bytes(8)
        self.assertEqual((header.ID, header.RD, header.Raw), (-1, 1, b"\xff\xff\x01\x00" +
                                                              bytes(8)))
        rr = corvane.decode(FULL).answer[1]
        rr.Reference = FULL
        rr.Raw = ANSWER[0]
        self.assertEqual((rr.Raw, rr.RDATA.ADDRESS), (ANSWER[0], "192.0.2.1"))
        with self.assertRaises(ValueError):
            rr.Raw = "\u0100"  # str carries bytes, one per character


class AttributeErrorTest(unittest.TestCase):
    def test_the_text_names_the_member_and_the_class(self):
        ns = corvane.NSLookup()
        with self.assertRaises(AttributeError) as caught:
            ns.Qurey("www.corvane.test")
        e = caught.exception
        self.assertEqual(str(e), "'NSLookup' object has no attribute 'Qurey'")
        self.assertEqual((e.number, e.member, e.class_name, e.name), (438, "Qurey", "NSLookup",
                                                                       "Qurey"))
        if sys.version_info >= (3, 12):  # earlier, only AttributeError itself gets suggestions
            self.assertIn("Did you mean: 'Query'?", "".join(traceback.format_exception(e)))
        [question] = corvane.decode(FULL).questions
        for action, text in [
            (lambda: setattr(ns, "Result", "x"),
             "property 'Result' of 'NSLookup' object has no setter"),
            (lambda: question.Reference, "property 'Reference' of 'NS_Question' object has no "
                                         "getter"),
            (lambda: setattr(ns, "Nonsense", 1), "'NSLookup' object has no attribute 'Nonsense'"),
        ]:
            with self.subTest(text=text):
                with self.assertRaises(corvane.MemberError) as caught:
                    action()
                self.assertEqual((str(caught.exception), caught.exception.number), (text, 438))


class DecodeTest(unittest.TestCase):
    def test_a_whole_message(self):
        m = corvane.decode(FULL)
        self.assertIsInstance(m, corvane.Message)
        self.assertEqual((m.header.ID, m.header.QR, m.header.ANCOUNT, m.header.ARCOUNT),
                         (0x1234, 1, 2, 2))
        self.assertEqual([(q.QNAME, q.QTYPE, q.QCLASS) for q in m.questions],
                         [("www.corvane.test", 1, 1)])
        self.assertEqual([(r.NAME, r.TTL, r.RDATA.ADDRESS) for r in m.answer],
                         [("www.corvane.test", 300, "192.0.2.1"),
                          ("www.corvane.test", 300, "192.0.2.2")])
        self.assertEqual([(r.NAME, r.R_TYPE, r.RDATA.NSDNAME) for r in m.authority],
                         [("corvane.test", 2, "ns1.corvane.test")])
        # The AAAA record has no record class and is left out, as NSLookup leaves it out.
        self.assertEqual([r.RDATA.ADDRESS for r in m.additional], ["192.0.2.53"])
        self.assertEqual(repr(m), "<corvane.Message: 1 questions, 2 answer, 1 authority, "
                                  "1 additional>")

    def test_the_simple_form(self):
        for data, text in [(FULL, "192.0.2.1,192.0.2.2"),
                           (bytearray(FULL), "192.0.2.1,192.0.2.2"),
                           (FULL.decode("latin-1"), "192.0.2.1,192.0.2.2"),
                           (message([]), "Non-existent domain")]:
            with self.subTest(data=data):
                self.assertEqual(corvane.decode(data, simple=True), text)

    def test_errors(self):
        short = (1, "DNS message is shorter than its header and section counts.")
        two = message(ANSWER)
        more_promised = two[:6] + b"\x00\x03" + two[8:]  # three answers, two there
        for data, error in [(FULL[:11], short),
                            (more_promised, short),
                            (FULL[:12] + b"\x03www", (5, "Invalid procedure call or argument")),
                            (message([WWW + b"\x00\x01\x00\x09" + bytes(6)]),
                             (1, "9 is an unsupported RR class."))]:
            for simple in (False, True):
                with self.subTest(data=data, simple=simple):
                    with self.assertRaises(corvane.Error) as caught:
                        corvane.decode(data, simple=simple)
                    self.assertEqual((caught.exception.number, caught.exception.description),
                                     error)
        with self.assertRaises(TypeError):
            corvane.decode(5)
        with self.assertRaises(TypeError):
            corvane.decode(FULL, True)  # simple is keyword-only


class StubsTest(unittest.TestCase):
    PACKAGE = os.path.dirname(corvane.__file__)

    def test_stubs_are_installed_with_the_package(self):
        self.assertTrue(os.path.isfile(os.path.join(self.PACKAGE, "py.typed")))
        with open(os.path.join(self.PACKAGE, "__init__.pyi")) as f:
            stubs = f.read()
        for line in ("class NSLookup(Object):",
                     "    def Query(self, criteria: str) -> bool:",
                     "    def ServerPort(self) -> int:",
                     "    def AnswerDatagram(self) -> bytes | None:",
                     "    def Raw(self) -> bytes:",
                     "    def Connect(self, hostname: str | None = ..., port: int | None = ...) "
                     "-> bool:",
                     'def CreateObject(name: Literal["Corvane.NSLookup"]) -> NSLookup: ...'):
            self.assertIn(line, stubs)
        # The tables say which members are extensions; the stubs show them all.
        [ns] = [t for t in _corvane._tables() if t["name"] == "NSLookup"]
        self.assertEqual([r["name"] for r in ns["members"] if r["extension"]],
                         ["ServerPort", "ServerPort", "LocalPort", "AnswerHeader",
                          "AnswerDatagram", "AllTypes", "AllTypes", "TcpFallback", "TcpFallback",
                          "UseTcp", "UseTcp", "EdnsBufferSize", "EdnsBufferSize", "DnssecOk",
                          "DnssecOk", "AnswerTruncated", "NameEscapes", "NameEscapes",
                          "Recursion", "Recursion"])

    def mypy(self, path):
        mypy = shutil.which("mypy")
        if mypy is None:
            if "CI" in os.environ:
                raise AssertionError("mypy is not installed; scripts/setup should have")
            self.skipTest("mypy is not installed")
        env = dict(os.environ, MYPYPATH=os.path.dirname(self.PACKAGE))
        return subprocess.run([mypy, "--strict", "--no-incremental", path], capture_output=True,
                              text=True, env=env, timeout=600)

    def test_the_tour_passes_a_strict_type_check(self):
        p = self.mypy(os.path.join(ROOT, "python", "examples", "tour.py"))
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)

    def test_the_stubs_catch_what_the_tables_do_not_allow(self):
        bad = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"corvane_bad_{os.getpid()}.py")
        with open(bad, "w") as f:
            f.write("import corvane\n"
                    "ns = corvane.NSLookup()\n"
                    "ns.Qurey('x')\n"
                    "n: int = ns.Server\n"
                    "corvane.Telnet().WaitForText('x', timeout=1)\n")
        try:
            p = self.mypy(bad)
        finally:
            os.remove(bad)
        self.assertEqual(p.returncode, 1)
        for error in ('"NSLookup" has no attribute "Qurey"', 'expression has type "str"',
                      'Unexpected keyword argument "timeout"'):
            self.assertIn(error, p.stdout)


if __name__ == "__main__":
    unittest.main()
