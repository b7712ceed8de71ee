"""The installed `corvane` command, run as a user runs it, against the loopback servers of
tests/fixtures (Knot DNS with the test zones, a WHOIS pair with a referral, a Telnet-style
host). The program is $CORVANE_CLI; dig (bind9-dnsutils) is the peer for the record lines."""

import ipaddress
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures")
sys.path.insert(0, FIXTURES)
import servers  # noqa: E402

CLI = os.environ.get("CORVANE_CLI", "corvane")
DIG = shutil.which("dig")
IN_CI = "CI" in os.environ
# The time limit, in seconds, of a wait that should end on an event at once; only a hang or a
# fault makes a test wait this long.
PATIENCE = "60"


def run(*args, stdin=None, env=None):
    """Runs the command; returns (status, stdout, stderr), the outputs as text."""
    full_env = dict(os.environ)
    # No test may fall back to this machine's resolver configuration.
    full_env["CORVANE_RESOLV_CONF"] = os.path.join(FIXTURES, "does-not-exist.conf")
    # Nor may whois start at IANA's server: a loopback port nothing listens on stands for it.
    full_env["CORVANE_WHOIS_HOST"] = "127.0.0.1:1"
    full_env.update(env or {})
    # A command that reads standard input (telnet without steps) reads nothing unless given it.
    given = {"input": stdin} if stdin is not None else {"stdin": subprocess.DEVNULL}
    p = subprocess.run([CLI, *args], **given, capture_output=True, env=full_env, timeout=120)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def answer_lines(output):
    """The record lines of the answer section of object-mode output."""
    lines, inside = [], False
    for line in output.splitlines():
        if line.startswith(";; ") and line.endswith(" SECTION:"):
            inside = line == ";; ANSWER SECTION:"
        elif inside and line and not line.startswith(";"):
            lines.append(line)
    return lines


def refusing_tcp_port():
    """A TCP port below 32768 (the clients' ports are signed 16-bit) that refuses connections:
    bound but never listening, so no other process can take it while the test runs."""
    while True:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind(("127.0.0.1", servers.free_port()))
            return s, s.getsockname()[1]
        except OSError:  # taken since it was drawn
            s.close()


def silent_udp_port():
    """A bound UDP socket that never answers, and its port."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    return s, s.getsockname()[1]


def drain(s):
    """How many datagrams wait at the socket `s`, read away."""
    s.setblocking(False)
    count = 0
    while True:
        try:
            s.recv(512)
            count += 1
        except BlockingIOError:
            return count


class WithKnot(servers.KnotTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = ["--server", "127.0.0.1", "--port", str(cls.knot.port)]

    def lookup(self, *args, **kwargs):
        patience = [] if "--timeout" in args else ["--timeout", PATIENCE]
        # The server first, so that args may end with "--" and a name.
        return run("lookup", *self.server, *patience, *args, **kwargs)


def parse_question(query):
    """The first question of a DNS message: (name in lower case, type, class, end offset)."""
    labels, at = [], 12
    while query[at] != 0:
        labels.append(query[at + 1:at + 1 + query[at]].decode("latin-1").lower())
        at += 1 + query[at]
    qtype, qclass = struct.unpack(">HH", query[at + 1:at + 5])
    return ".".join(labels), qtype, qclass, at + 5


class RawResponder:
    """A loopback DNS server whose `reply(query)` gives the bytes of its answer (None: no
    answer), keeping every query it receives in `queries`."""

    def __init__(self, reply, address="127.0.0.1", port=0):
        self.reply = reply
        self.queries = []
        self.address = address
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        self.sock = socket.socket(family, socket.SOCK_DGRAM)
        self.sock.bind((address, port))
        self.sock.settimeout(float(PATIENCE))  # a query that never comes ends the thread
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                query, peer = self.sock.recvfrom(65535)
            except OSError:
                return
            if not query:
                return
            self.queries.append(query)
            answer = self.reply(query)
            if answer is not None:
                self.sock.sendto(answer, peer)

    def stop(self):
        with socket.socket(self.sock.family, socket.SOCK_DGRAM) as s:
            s.sendto(b"", (self.address, self.port))
        self.thread.join()
        self.sock.close()


class ScriptedResponder(RawResponder):
    """A loopback DNS server whose `answer(name, type, class)` gives (RCODE, [(TYPE, RDATA)]):
    it answers with the question and those records, owned by the question's name, and keeps
    every question it was asked (name, type, class) in `questions`."""

    def __init__(self, answer, address="127.0.0.1", port=0):
        self.answer = answer
        self.questions = []
        super().__init__(self._scripted_reply, address, port)

    def _scripted_reply(self, query):
        name, qtype, qclass, end = parse_question(query)
        self.questions.append((name, qtype, qclass))
        rcode, records = self.answer(name, qtype, qclass)
        body = b"".join(b"\xc0\x0c" + struct.pack(">HHIH", rtype, 1, 60, len(data)) + data
                        for rtype, data in records)
        flags = bytes([0x84 | (query[2] & 0x01), rcode])  # QR, AA and the query's RD
        return (query[:2] + flags + struct.pack(">HHHH", 1, len(records), 0, 0) + query[12:end]
                + body)


def rcode_only(rcode):
    return lambda name, qtype, qclass: (rcode, [])


def is_ascii(text):
    return all(ord(c) < 0x80 for c in text)


class SimpleLookupTest(WithKnot):
    def test_prints_one_answer_a_line_without_final_dots(self):
        cases = [
            ("www.corvane.test", ["192.0.2.1"]),
            ("www.corvane.test.", ["192.0.2.1"]),  # a trailing dot is accepted
            ("multi.corvane.test", ["192.0.2.10", "192.0.2.11", "192.0.2.12"]),
            ("alias.corvane.test", ["192.0.2.1"]),  # through a CNAME chain
            ("192.0.2.1", ["www.corvane.test"]),  # reverse
            ("192.0.2.10", ["multi.corvane.test", "multi-alt.corvane.test"]),
        ]
        for name, lines in cases:
            with self.subTest(name=name):
                self.assertEqual(self.lookup(name), (0, "".join(l + "\n" for l in lines), ""))

    def test_json_carries_the_status_the_answers_and_the_header(self):
        status, out, _ = self.lookup("multi.corvane.test", "--json")
        self.assertEqual(status, 0)
        doc = json.loads(out)
        self.assertEqual(doc["status"], "NOERROR")
        self.assertEqual(doc["answers"], ["192.0.2.10", "192.0.2.11", "192.0.2.12"])
        self.assertEqual(doc["result"], "192.0.2.10,192.0.2.11,192.0.2.12")
        self.assertEqual(doc["header"]["RCODE"], 0)
        self.assertEqual(doc["header"]["status"], "NOERROR")
        self.assertEqual(doc["header"]["QR"], 1)
        self.assertEqual(doc["server"], f"127.0.0.1#{self.knot.port}")

    def test_default_server_is_the_first_nameserver_line_that_answers(self):
        with tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
            conf.write("# a comment\nsearch corvane.test\nnameserver 127.0.0.1\n"
                       "nameserver 127.0.0.9\n")
            conf.flush()
            p = subprocess.run([CLI, "lookup", "www.corvane.test", "--port", str(self.knot.port),
                                "--timeout", PATIENCE],
                               capture_output=True, text=True, timeout=120,
                               env={**os.environ, "CORVANE_RESOLV_CONF": conf.name})
            self.assertEqual((p.returncode, p.stdout), (0, "192.0.2.1\n"), p.stderr)
        status, out, err = run("lookup", "www.corvane.test")  # a file that is not there
        self.assertEqual((status, out), (2, ""))
        self.assertIn("no nameserver line", err)


class ExitStatusTest(WithKnot):
    """Each outcome has its own status, the same in simple, object and JSON output; simple mode
    prints answers only and says on standard error why there are none."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.scripted = {rcode: ScriptedResponder(rcode_only(rcode))
                        for rcode in (1, 2, 4, 5, 9, 12)}
        cls.silent, cls.silent_port = silent_udp_port()

    @classmethod
    def tearDownClass(cls):
        for responder in cls.scripted.values():
            responder.stop()
        cls.silent.close()
        super().tearDownClass()

    def cases(self):
        knot = ["--server", "127.0.0.1", "--port", str(self.knot.port), "--timeout", PATIENCE]

        def scripted(rcode):
            return ["@127.0.0.1#%d" % self.scripted[rcode].port, "--timeout", PATIENCE]

        silent = ["@127.0.0.1", "-p", str(self.silent_port), "-w", "1"]
        # As dig +noedns +ignore asks: one datagram of 512 bytes at most, and no TCP after it.
        knot_plain_udp = knot + ["--no-edns", "--no-tcp-fallback"]
        # (what, name, server arguments, status, JSON status, the note of simple mode)
        return [
            ("records", "www.corvane.test", knot, 0, "NOERROR", ""),
            ("no such name", "nowhere.corvane.test", knot, 3, "NXDOMAIN",
             "Non-existent domain (NXDOMAIN)"),
            ("no address", "txt.corvane.test", knot, 4, "NOERROR", "no A records (NOERROR)"),
            ("refused", "example.org", knot, 5, "REFUSED", "server answered REFUSED"),
            ("format error", "x.test", scripted(1), 5, "FORMERR", "server answered FORMERR"),
            ("server failure", "x.test", scripted(2), 5, "SERVFAIL", "server answered SERVFAIL"),
            ("not implemented", "x.test", scripted(4), 5, "NOTIMP", "server answered NOTIMP"),
            ("scripted refusal", "x.test", scripted(5), 5, "REFUSED", "server answered REFUSED"),
            ("update code", "x.test", scripted(9), 5, "NOTAUTH", "server answered NOTAUTH"),
            ("unassigned code", "x.test", scripted(12), 5, "RESERVED12", "server answered RESERVED12"),
            ("no reply", "www.corvane.test", silent, 9, "TIMEOUT", "Timeout expired. (error 1)"),
            # 60 addresses do not fit 512 bytes: Knot sends a truncated answer without records,
            # which is no answer to the question.
            ("truncated", "big.corvane.test", knot_plain_udp, 1, "NOERROR",
             "answer truncated (TC set); no retry over TCP"),
        ]

    def test_simple_mode(self):
        for what, name, server, status, _, note in self.cases():
            with self.subTest(what):
                expected_out = "192.0.2.1\n" if status == 0 else ""
                expected_err = f"corvane: 127.0.0.1: {note}\n" if note else ""
                self.assertEqual(run("lookup", name, *server), (status, expected_out, expected_err))

    def test_object_mode(self):
        for what, name, server, status, json_status, _ in self.cases():
            with self.subTest(what):
                got, out, err = run("lookup", name, "-t", "A", *server)
                self.assertEqual(got, status, err)
                if status == 9:
                    self.assertEqual(out, "")
                else:
                    self.assertIn(f"status: {json_status},", out.splitlines()[0])
                    self.assertEqual(len(answer_lines(out)), 1 if status == 0 else 0)

    def test_json_in_both_modes(self):
        for what, name, server, status, json_status, _ in self.cases():
            for mode in ([], ["--records"]):
                with self.subTest(what, mode=mode):
                    got, out, err = run("lookup", name, "--json", *mode, *server)
                    self.assertEqual(got, status, err)
                    self.assertTrue(is_ascii(out), out)
                    doc = json.loads(out)
                    self.assertEqual(doc["status"], json_status)
                    if status == 9:
                        self.assertEqual(doc, {"server": f"127.0.0.1#{self.silent_port}",
                                               "status": "TIMEOUT"})
                    elif mode:
                        self.assertEqual(len(doc["answer"]), 1 if status == 0 else 0)
                    else:
                        self.assertEqual(doc["answers"], ["192.0.2.1"] if status == 0 else [])

    def test_errors_and_bad_arguments(self):
        # The resolver refuses a dotted address of three parts: an error, not an outcome.
        for mode in ([], ["--json"]):
            with self.subTest(mode=mode):
                self.assertEqual(
                    run("lookup", "1.2.3", *mode, "@127.0.0.1", "-p", str(self.silent_port)),
                    (1, "", "corvane: 127.0.0.1: Subscript out of range (error 9)\n"))
        for mode in ([], ["--records"], ["--json"], ["--records", "--json"]):
            with self.subTest(mode=mode):
                status, out, err = run("lookup", "www.corvane.test", "--class", "0", *mode,
                                       "@127.0.0.1")
                self.assertEqual((status, out), (2, ""))
                self.assertIn("Run 'corvane lookup --help' for usage.", err)


class DigHabitsTest(unittest.TestCase):
    """The server, port, type, class and reverse address as dig users give them, against
    responders that check the question they get."""

    V4_NAME = "7.2.0.192.in-addr.arpa"
    V6_ADDRESS = "2001:db8::25"
    V6_NAME = ipaddress.ip_address(V6_ADDRESS).reverse_pointer

    @classmethod
    def answer(cls, name, qtype, qclass):
        hosts = {cls.V4_NAME: "v4.corvane.test", cls.V6_NAME: "v6.corvane.test"}
        if qtype == 12 and qclass == 1 and name in hosts:
            return 0, [(12, wire_name([p.encode() for p in hosts[name].split(".")]))]
        if qtype == 1 and name == "www.corvane.test":
            return 0, [(1, bytes([192, 0, 2, 1 if qclass == 1 else 3]))]
        return 3, []

    @classmethod
    def setUpClass(cls):
        cls.v4 = ScriptedResponder(cls.answer)
        cls.v6 = ScriptedResponder(cls.answer, address="::1")

    @classmethod
    def tearDownClass(cls):
        cls.v4.stop()
        cls.v6.stop()

    def lookup(self, *args):
        self.v4.questions.clear()
        self.v6.questions.clear()
        return run("lookup", *args, "--timeout", PATIENCE)

    def test_the_server_in_each_form(self):
        v4, v6 = str(self.v4.port), str(self.v6.port)
        cases = [
            ["www.corvane.test", "@127.0.0.1", "-p", v4],
            ["@127.0.0.1", "--port", v4, "www.corvane.test"],  # @ anywhere among the words
            ["www.corvane.test", f"@127.0.0.1#{v4}"],
            ["www.corvane.test", "--server", f"127.0.0.1#{v4}"],
            ["www.corvane.test", "@::1", "-p", v6],
            ["www.corvane.test", f"@[::1]:{v6}"],
            ["www.corvane.test", "-s", f"[::1]#{v6}"],
            ["www.corvane.test", f"@::1#{v6}"],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assertEqual(self.lookup(*args), (0, "192.0.2.1\n", ""))
                asked = self.v6.questions if "::1" in " ".join(args) else self.v4.questions
                self.assertEqual(asked, [("www.corvane.test", 1, 1)])

    def test_reverse_lookups_of_both_families(self):
        for server in (f"@127.0.0.1#{self.v4.port}", f"@[::1]:{self.v6.port}"):
            # dig's columns: a field that runs past its column is followed by one blank.
            cases = [("192.0.2.7", self.V4_NAME, "v4.corvane.test", "\t60\tIN\tPTR\t"),
                     (self.V6_ADDRESS, self.V6_NAME, "v6.corvane.test", " 60 IN\tPTR ")]
            for address, name, host, gaps in cases:
                with self.subTest(server=server, address=address):
                    self.assertEqual(self.lookup("-x", address, server), (0, host + "\n", ""))
                    asked = self.v6.questions if "::1" in server else self.v4.questions
                    self.assertEqual(asked, [(name, 12, 1)])
                    status, out, _ = self.lookup(server, "-x", address, "--records")
                    self.assertEqual((status, answer_lines(out)),
                                     (0, [f"{name}.{gaps}{host}."]))

    def test_type_and_class_short_forms(self):
        # RFC 1035's CS is still read; class 2 is written CLASS2, as dig writes it.
        status, out, err = self.lookup("www.corvane.test", "-t", "a", "-c", "CS",
                                       f"@127.0.0.1#{self.v4.port}")
        self.assertEqual(status, 0, err)
        self.assertEqual(self.v4.questions, [("www.corvane.test", 1, 2)])
        self.assertIn(";www.corvane.test.\t\tCLASS2\tA\n", out)

    def test_type_and_class_words_as_dig_takes_them(self):
        # (type word, class word) -> (type, class) asked.
        cases = [("loc", "chaos", 29, 3), ("Nsap-Ptr", "hesiod", 23, 4), ("TYPE0029", "CLASS002", 29, 2),
                 ("maila", "none", 254, 254), ("TSIG", "any", 250, 255), ("ANY", "in", 255, 1),
                 ("wallet", "CH", 262, 3), ("DLV", "IN", 32769, 1), ("65280", "65280", 65280, 65280)]
        for word, klass, rtype, rclass in cases:
            with self.subTest(word=word, klass=klass):
                self.v4.questions.clear()
                status, out, err = self.lookup("www.corvane.test", "-t", word, "-c", klass,
                                               f"@127.0.0.1#{self.v4.port}")
                self.assertEqual(self.v4.questions, [("www.corvane.test", rtype, rclass)], err)
        for word in ("IXFR", "ixfr"):
            with self.subTest(word=word):
                status, out, err = self.lookup("www.corvane.test", "-t", word,
                                               f"@127.0.0.1#{self.v4.port}")
                self.assertEqual((status, out), (2, ""))
                self.assertIn("IXFR takes the serial it starts from", err)

    def test_names_types_and_classes_in_any_order(self):
        # dig's rule: a word that is a type or class mnemonic is one (a bare number is a name),
        # unless -t or -c has said what is asked; -q names a name whatever it reads as.
        cases = [
            (["www.corvane.test", "MX"], [("www.corvane.test", 15, 1)]),
            (["MX", "www.corvane.test"], [("www.corvane.test", 15, 1)]),
            (["www.corvane.test", "CH", "TXT"], [("www.corvane.test", 16, 3)]),
            (["txt", "ch", "www.corvane.test"], [("www.corvane.test", 16, 3)]),
            (["TYPE65280", "CLASS4", "x.test"], [("x.test", 65280, 4)]),
            (["15", "+short"], [("15", 1, 1)]),
            (["-q", "MX"], [("mx", 1, 1)]),
            (["-q", "a.test", "MX"], [("a.test", 15, 1)]),
            (["-t", "MX", "A"], [("a", 15, 1)]),
            (["-c", "CH", "TXT"], [("txt", 1, 3)]),
            (["--", "MX"], [("mx", 1, 1)]),
            # Before the first name a type is every name's; after one, that name's.
            (["a.test", "MX", "b.test"], [("a.test", 15, 1), ("b.test", 1, 1)]),
            (["NS", "a.test", "b.test", "TXT", "c.test"],
             [("a.test", 2, 1), ("b.test", 16, 1), ("c.test", 2, 1)]),
            (["-x", "192.0.2.7", "TXT"], [(self.V4_NAME, 16, 1)]),
        ]
        for args, questions in cases:
            with self.subTest(args=args):
                self.v4.questions.clear()
                # The server first: after "--" every word is a name.
                run("lookup", f"@127.0.0.1#{self.v4.port}", "-w", PATIENCE, *args)
                self.assertEqual(self.v4.questions, questions)

    def test_ipv4_or_ipv6_servers_only(self):
        with tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
            conf.write("nameserver ::1\nnameserver 127.0.0.1\n")
            conf.flush()
            for flag, responder in (("-4", self.v4), ("-6", self.v6)):
                with self.subTest(flag=flag):
                    self.v4.questions.clear()
                    self.v6.questions.clear()
                    status, out, err = run("lookup", "www.corvane.test", flag, "-p",
                                           str(responder.port), "-w", PATIENCE,
                                           env={"CORVANE_RESOLV_CONF": conf.name})
                    self.assertEqual((status, out, err), (0, "192.0.2.1\n", ""))
                    self.assertEqual(responder.questions, [("www.corvane.test", 1, 1)])
        cases = [(["-4", "@::1"], "-4: ::1 is no IPv4 address"),
                 (["-6", "--server", "127.0.0.1"], "-6: 127.0.0.1 is no IPv6 address"),
                 (["-4", "@localhost"], "-4 and -6 take a server given by address"),
                 (["-4", "-6", "@127.0.0.1"], "excludes")]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(self.lookup("www.corvane.test", *args)[:2], (2, ""))
                self.assertIn(message, self.lookup("www.corvane.test", *args)[2])

    def test_bad_forms_are_bad_arguments(self):
        v4 = str(self.v4.port)
        cases = [
            (["www.corvane.test", "@127.0.0.1", "--server", "127.0.0.1"], "one server only"),
            (["www.corvane.test", "@127.0.0.1", "@127.0.0.2"], "one server only"),
            (["www.corvane.test", f"@127.0.0.1#{v4}", "-p", v4], "the port is given twice"),
            (["www.corvane.test", "@127.0.0.1#0"], "@SERVER: the port after the server"),
            (["www.corvane.test", "@127.0.0.1#65536"], "@SERVER: the port after the server"),
            (["www.corvane.test", "@[127.0.0.1]:53"], "@SERVER: only an IPv6 address"),
            (["www.corvane.test", "@[::1"], "@SERVER: a '[' without its ']'"),
            (["www.corvane.test", "@[::1]53"], "@SERVER: after ']'"),
            (["www.corvane.test", "@"], "@SERVER: an empty text names no server"),
            (["www.corvane.test", "--server", "[::1]:x"], "--server: the port after"),
            (["-x", "192.0.2", "@127.0.0.1"], "-x: \"192.0.2\" is neither"),
            (["-x", "\x1b[31m", "@127.0.0.1"], "-x: the address holds a control byte"),
            (["-x", "192.0.2.7", "www.corvane.test", "@127.0.0.1"], "-x takes the place of NAME"),
            (["@127.0.0.1"], "no NAME to look up"),
            (["www.corvane.test", "+frob"], "+frob: unknown option"),
            (["www.corvane.test", "+\x1b[2J"], "+option: unknown option"),
            (["www.corvane.test", "+norec=1"], "+norec=1: takes no value"),
            (["www.corvane.test", "+cookie"], "+cookie: not supported: no query carries"),
            (["www.corvane.test", "+edns=1"], "+edns=1: Corvane sends EDNS version 0 only"),
            (["www.corvane.test", "+time"], "+time: takes a value: +time=N"),
            (["www.corvane.test", "+notime=3"], "+notime=3: takes a value"),
            (["www.corvane.test", "+short=1"], "+short=1: takes no value"),
            (["www.corvane.test", "+tries=x"], "+tries=x: takes a number up to 20"),
            (["www.corvane.test", "+time=65536"], "+time=65536: takes a number up to 65535"),
            (["www.corvane.test", "+bufsize=511"], "+bufsize=511: takes a number from 512"),
            (["www.corvane.test", "+ndots=16"], "+ndots=16: takes a number up to 15"),
            (["www.corvane.test", "+domain=a..b"], "+domain=a..b: takes a domain name"),
            (["www.corvane.test", "+domain"], "+domain: takes a value: +domain=NAME"),
            (["www.corvane.test", "+short", "--json"], "--json prints the whole message"),
            (["www.corvane.test", "-w", "0"], "--timeout: Value 0 not in range 1 to 65535"),
            (["www.corvane.test", "-w", "65536"], "--timeout: Value 65536 not in range"),
            (["MX", "CH", "@127.0.0.1"], "no NAME to look up"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = self.lookup(*args)
                self.assertEqual((status, out), (2, ""), err)
                self.assertTrue(err.startswith("corvane: " + message), err)
                self.assertTrue(err.endswith("Run 'corvane lookup --help' for usage.\n"), err)
                self.assertEqual(self.v4.questions, [])


class WaitsAndTriesTest(unittest.TestCase):
    """-w and +time set each try's wait, --tries, +tries and +retry the tries, as dig has them:
    each try sends the question once more to each server in turn."""

    def setUp(self):
        self.silent, self.port = silent_udp_port()
        self.addCleanup(self.silent.close)

    def sent(self):
        return drain(self.silent)

    def test_each_try_sends_once_more(self):
        note = "corvane: 127.0.0.1: Timeout expired. (error 1)\n"
        for words, tries in ((["-w", "1"], 1), (["-w", "1", "--tries", "2"], 2),
                             (["+time=1", "+tries=3"], 3), (["+time=0", "+retry=1"], 2),
                             (["+tries=0", "+time=1"], 1)):  # dig counts 0 as 1
            with self.subTest(words=words):
                self.assertEqual(run("lookup", "www.corvane.test", f"@127.0.0.1#{self.port}",
                                     *words), (9, "", note * tries))
                self.assertEqual(self.sent(), tries)

    def test_the_longest_wait_is_taken(self):
        # More than the resolver's own 16-bit Timeout holds; an answer ends it at once.
        responder = RawResponder(lambda q: answer_to(q, 0, a_record([192, 0, 2, 1]), 1))
        try:
            for words in (["-w", "65535"], ["+time=65535"]):
                with self.subTest(words=words):
                    self.assertEqual(run("lookup", "www.corvane.test", *words,
                                         f"@127.0.0.1#{responder.port}"), (0, "192.0.2.1\n", ""))
        finally:
            responder.stop()


class NameserversInTurnTest(unittest.TestCase):
    """Every nameserver line is asked in turn while they do not answer; any answer ends it."""

    def conf(self, *addresses):
        f = tempfile.NamedTemporaryFile("w", suffix=".conf")
        f.write("".join(f"nameserver {a}\n" for a in addresses))
        f.flush()
        return f

    def lookup_with(self, conf, port, *args):
        return run("lookup", "www.corvane.test", "-p", str(port), "-w", "1", *args,
                   env={"CORVANE_RESOLV_CONF": conf.name})

    def responder_beside_a_silent_port(self, answer):
        """A responder on 127.0.0.2 and a silent socket on 127.0.0.1, on one port."""
        while True:
            responder = ScriptedResponder(answer, address="127.0.0.2")
            silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                silent.bind(("127.0.0.1", responder.port))
                return responder, silent
            except OSError:  # taken on 127.0.0.1: draw again
                silent.close()
                responder.stop()

    def test_a_silent_nameserver_passes_the_question_on(self):
        responder, silent = self.responder_beside_a_silent_port(
            lambda name, qtype, qclass: (0, [(1, bytes([192, 0, 2, 1]))]))
        with silent:
            try:
                with self.conf("127.0.0.1", "127.0.0.2") as conf:
                    self.assertEqual(self.lookup_with(conf, responder.port), (
                        0, "192.0.2.1\n", "corvane: 127.0.0.1: Timeout expired. (error 1)\n"))
                self.assertEqual(responder.questions, [("www.corvane.test", 1, 1)])
            finally:
                responder.stop()
            # None answers: each says so, and the status is that of no reply.
            with self.conf("127.0.0.1", "127.0.0.1") as conf:
                status, out, err = self.lookup_with(conf, responder.port, "--json")
            self.assertEqual(status, 9)
            self.assertEqual(json.loads(out)["status"], "TIMEOUT")
            self.assertEqual(err, "corvane: 127.0.0.1: Timeout expired. (error 1)\n" * 2)

    def test_a_refused_nameserver_passes_the_question_on_at_once(self):
        responder, silent = self.responder_beside_a_silent_port(
            lambda name, qtype, qclass: (0, [(1, bytes([192, 0, 2, 1]))]))
        silent.close()  # nobody holds the port on 127.0.0.1 now: a query there is refused
        try:
            with self.conf("127.0.0.1", "127.0.0.2") as conf:
                status, out, err = run("lookup", "www.corvane.test", "-p", str(responder.port),
                                       "-w", PATIENCE, env={"CORVANE_RESOLV_CONF": conf.name})
            self.assertEqual((status, out, err), (
                0, "192.0.2.1\n",
                "corvane: 127.0.0.1: Server port refused the query. (error 1)\n"))
        finally:
            responder.stop()

    def test_an_answer_ends_it_even_one_that_the_name_does_not_exist(self):
        first = ScriptedResponder(rcode_only(3), address="127.0.0.2")
        try:
            with self.conf("127.0.0.2", "127.0.0.1") as conf:
                self.assertEqual(self.lookup_with(conf, first.port), (
                    3, "", "corvane: 127.0.0.2: Non-existent domain (NXDOMAIN)\n"))
        finally:
            first.stop()
        self.assertEqual(len(first.questions), 1)


def answer_to(query, rcode=0, records=b"", count=0, with_question=True):
    """An answer with the query's identifier and question (its OPT record left out)."""
    end = parse_question(query)[3]
    flags = bytes([0x84 | (query[2] & 0x01), rcode])
    question = query[12:end] if with_question else b""
    return (query[:2] + flags + struct.pack(">HHHH", int(with_question), count, 0, 0) + question
            + records)


def a_record(address, klass=1):
    return b"\xc0\x0c" + struct.pack(">HHIH", 1, klass, 60, 4) + bytes(address)


def opt_of(query):
    """(payload size, DO bit) of the query's OPT record, or None without one."""
    end = parse_question(query)[3]
    if struct.unpack(">H", query[10:12])[0] == 0:
        return None
    assert query[end:end + 3] == b"\0\0\x29", query[end:]
    size, _, _, flags = struct.unpack(">HBBH", query[end + 3:end + 9])
    return size, bool(flags & 0x8000)


class MalformedDataTest(unittest.TestCase):
    """Record data that breaks its type's rules is never shown as values: the command prints it in
    the generic form of RFC 3597 with a line that says which rule it breaks (dig refuses such a
    message whole). A type read outside the class its layout belongs to is generic data too, but
    for CHAOS A, which dig reads as a domain and an octal address."""

    OPT = b"\0\0\x29\x04\xd0\0\0\0\0"

    def lookup_answered_with(self, answer, additional=b"", arcount=0, rtype="A", klass="IN"):
        def reply(query):
            end = parse_question(query)[3]
            rtype_, rclass, data = answer
            record = b"\xc0\x0c" + struct.pack(">HHIH", rtype_, rclass, 60, len(data)) + data
            return (query[:2] + bytes([0x84 | (query[2] & 0x01), 0]) +
                    struct.pack(">HHHH", 1, 1, 0, arcount) + query[12:end] + record + additional)
        responder = RawResponder(reply)
        try:
            return run("lookup", "x.test", f"@127.0.0.1#{responder.port}", "-t", rtype, "-c",
                       klass, "-w", PATIENCE)
        finally:
            responder.stop()

    def test_data_that_breaks_its_rules_is_shown_generically_with_the_reason(self):
        svcb = lambda params: b"\0\1\0" + params  # noqa: E731 (priority 1, target the root)
        cases = [  # (TYPE, RDATA, the generic text, the reason)
            (65, svcb(b"\0\3\0\1\1"), "\\# 8 0001000003000101", "a port whose length is not 2"),
            (65, svcb(b"\0\3\0\3\1\2\3"), "\\# 10 00010000030003010203",
             "a port whose length is not 2"),
            (64, svcb(b"\0\4\0\3\xc0\0\2"), "\\# 10 00010000040003C00002",
             "an ipv4hint whose length is not a multiple of 4"),
            (64, svcb(b"\0\1\0\3\5h2"), "\\# 10 00010000010003056832",
             "an alpn identifier past the end of its value"),
            (65, svcb(b"\0\3\0\2\1\xbb\0\1\0\3\2h2"), "\\# 16 0001000003000201BB00010003026832",
             "SvcParamKeys out of order or repeated"),
            (65, svcb(b"\0\0\0\2\0\3"), "\\# 9 000100000000020003",
             "a mandatory key that is not present"),
            (47, b"\0\1\1\x40\0\1\x40", "\\# 7 00010140000140",
             "type bitmap windows out of order or repeated"),
            (50, b"\1\0\0\0\0\0\0\1\x40", "\\# 9 010000000000000140",
             "a next hashed owner name of length 0"),
        ]
        for rtype, data, text, why in cases:
            with self.subTest(rtype=rtype, data=data):
                status, out, err = self.lookup_answered_with((rtype, 1, data), rtype=str(rtype))
                self.assertEqual((status, err), (0, ""))
                [line] = answer_lines(out)
                self.assertEqual(line.split(None, 4)[4], text)
                self.assertIn(f"{line}\n;; malformed {line.split()[3]} record: {why}\n", out)

    def test_opt_records_that_break_the_rules_are_told(self):
        bad_option = self.OPT + b"\0\6\0\x0a\0\x08\xab\xcd"  # a cookie of 8 bytes, 2 there
        status, out, _ = self.lookup_answered_with((1, 1, bytes([192, 0, 2, 7])), bad_option, 1)
        self.assertIn("; EDNS: version: 0, flags:; udp: 1232\n"
                      ";; malformed OPT record: an option running past the end\n", out)
        two = self.OPT + b"\0\0" + self.OPT + b"\0\0"
        status, out, _ = self.lookup_answered_with((1, 1, bytes([192, 0, 2, 7])), two, 2)
        self.assertTrue(out.startswith(";; malformed message: more than one OPT record\n"), out)
        self.assertIn(";; malformed OPT record: a second OPT record in the message\n", out)

    def test_a_type_outside_the_class_of_its_layout_is_generic(self):
        cases = [  # (TYPE, CLASS, RDATA, dig's text)
            (1, 3, b"\3rr4\2ch\0\xff\xff", "rr4.ch. 177777"),
            (1, 4, bytes([192, 0, 2, 1]), "\\# 4 C0000201"),
            (28, 3, bytes(16), "\\# 16 00000000000000000000000000000000"),
            (33, 4, b"\0\1\0\2\0\3\0", "\\# 7 00010002000300"),
        ]
        for rtype, klass, data, text in cases:
            with self.subTest(rtype=rtype, klass=klass):
                status, out, _ = self.lookup_answered_with((rtype, klass, data), rtype=str(rtype),
                                                           klass=str(klass))
                [line] = answer_lines(out)
                self.assertEqual(line.split(None, 4)[4], text)
                self.assertNotIn("malformed", out)


class TodaysDnsTest(WithKnot):
    """The command speaks today's DNS unless told otherwise: extended mode, EDNS advertising
    1232 bytes and a truncated answer asked again over TCP."""

    SIXTY = "".join(f"198.51.100.{i}\n" for i in range(1, 61))

    def test_sixty_addresses_whatever_the_transport(self):
        # 60 addresses fit 1232 bytes; without EDNS they come over TCP after a truncated answer.
        for options in ([], ["--no-edns"], ["--tcp"], ["--no-tcp-fallback"],
                        ["--edns", "512"], ["--tcp", "--no-edns"]):
            with self.subTest(options=options):
                self.assertEqual(self.lookup("big.corvane.test", *options), (0, self.SIXTY, ""))
        status, out, _ = self.lookup("big.corvane.test", "--records", "--no-edns")
        self.assertEqual((status, len(answer_lines(out))), (0, 60))

    def test_without_the_fallback_a_truncated_answer_is_the_outcome(self):
        for options in (["--no-edns"], ["--edns", "512"]):
            with self.subTest(options=options):
                self.assertEqual(
                    self.lookup("big.corvane.test", "--no-tcp-fallback", *options),
                    (1, "", "corvane: 127.0.0.1: answer truncated (TC set); no retry over TCP\n"))

    def test_the_query_carries_what_the_options_ask_for(self):
        responder = RawResponder(lambda q: answer_to(q, 0, a_record([192, 0, 2, 1]), 1))
        try:
            for options, opt in (([], (1232, False)), (["--dnssec"], (1232, True)),
                                 (["--edns", "4096"], (4096, False)), (["--no-edns"], None),
                                 # dig's words, each over what the words before it said
                                 (["+dnssec"], (1232, True)), (["+bufsize=4096"], (4096, False)),
                                 (["+noedns"], None), (["+edns=0"], (1232, False)),
                                 (["+noedns", "+dnssec"], (1232, True)),
                                 (["--dnssec", "+nodnssec"], (1232, False)),
                                 (["--dnssec", "+noedns"], None),
                                 (["--no-edns", "+bufsize=2048"], (2048, False)),
                                 (["+notcp", "+nocookie", "+recurse", "+nocmd"], (1232, False))):
                with self.subTest(options=options):
                    self.assertEqual(run("lookup", "www.corvane.test", *options,
                                         f"@127.0.0.1#{responder.port}", "-w", PATIENCE),
                                     (0, "192.0.2.1\n", ""))
                    self.assertEqual(opt_of(responder.queries[-1]), opt)
        finally:
            responder.stop()

    def test_tcp_from_the_start_with_dig_words(self):
        # Nothing listens on the responder's TCP port: +tcp (and +vc) go there and are refused,
        # and the datagram socket gets nothing; +notcp after it undoes it.
        responder = RawResponder(lambda q: answer_to(q, 0, a_record([192, 0, 2, 1]), 1))
        refused = "corvane: 127.0.0.1: Server port refused the query. (error 1)\n"
        try:
            for words, expected in ((["+tcp"], (9, "", refused)), (["+vc"], (9, "", refused)),
                                    (["+tcp", "+notcp"], (0, "192.0.2.1\n", ""))):
                with self.subTest(words=words):
                    responder.queries.clear()
                    self.assertEqual(run("lookup", "www.corvane.test", *words,
                                         f"@127.0.0.1#{responder.port}", "-w", PATIENCE),
                                     expected)
                    self.assertEqual(len(responder.queries), 1 if expected[0] == 0 else 0)
        finally:
            responder.stop()

    def test_a_server_without_edns_is_asked_again_without_it(self):
        def reply(query):
            if opt_of(query) is not None:
                return answer_to(query, 1, with_question=False)  # FORMERR
            return answer_to(query, 0, a_record([192, 0, 2, 9]), 1)
        responder = RawResponder(reply)
        try:
            # Unlike dig, which shows the FORMERR and suggests +noedns, the command asks again
            # and says so.
            note = "corvane: 127.0.0.1: EDNS refused (FORMERR): asked again without OPT\n"
            self.assertEqual(run("lookup", "www.corvane.test", f"@127.0.0.1#{responder.port}",
                                 "-w", PATIENCE), (0, "192.0.2.9\n", note))
            self.assertEqual([opt_of(q) for q in responder.queries], [(1232, False), None])
            status, out, _ = run("lookup", "www.corvane.test", f"@127.0.0.1#{responder.port}",
                                 "--records", "-w", PATIENCE)
            self.assertEqual(status, 0)
            self.assertTrue(out.startswith(";; EDNS refused (FORMERR): asked again without OPT\n"
                                           ";; ->>HEADER<<- opcode: QUERY, status: NOERROR"), out)
        finally:
            responder.stop()

    def test_norecurse_clears_rd_on_the_wire_as_dig_does(self):
        responder = RawResponder(lambda q: answer_to(q, 0, a_record([192, 0, 2, 1]), 1))
        server = f"@127.0.0.1#{responder.port}"
        try:
            for words, rd in (([], 1), (["+norec"], 0), (["+norecurse"], 0),
                              (["+norec", "-t", "MX"], 0), (["+norec", "+rec"], 1)):
                with self.subTest(words=words):
                    status, _, err = run("lookup", "www.corvane.test", *words, server,
                                         "-w", PATIENCE)
                    self.assertEqual((status, responder.queries[-1][2] & 0x01), (0, rd), err)
            for words, rd in (([], 1), (["+norec"], 0)):
                with self.subTest(batch=words):
                    status, out, err = run("lookup", "-f", "-", *words, server, "-w", PATIENCE,
                                           stdin=b"www.corvane.test\n")
                    self.assertEqual((status, out), (0, "www.corvane.test\tNOERROR\t192.0.2.1\n"),
                                     err)
                    self.assertEqual(responder.queries[-1][2] & 0x01, rd)
            if DIG is not None:
                subprocess.run([DIG, "+norec", "+tries=1", "+time=5", "-p", str(responder.port),
                                "@127.0.0.1", "www.corvane.test"], capture_output=True,
                               timeout=30)
                self.assertEqual(responder.queries[-1][2] & 0x01, 0)
        finally:
            responder.stop()

    def test_an_answer_that_cannot_be_decoded_is_told_as_such(self):
        # A record data length past the signed 16-bit field that measures it, which no mode
        # decodes (the bytes are all there: 32 KiB fit a datagram on loopback).
        long_record = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 0x8000) + bytes(0x8000)
        responder = RawResponder(lambda q: answer_to(q, 0, long_record, 1))
        try:
            for mode in ([], ["--records"], ["--json"]):
                with self.subTest(mode=mode):
                    self.assertEqual(
                        run("lookup", "www.corvane.test", *mode, f"@127.0.0.1#{responder.port}",
                            "-w", PATIENCE),
                        (1, "", f"corvane: 127.0.0.1: answer from 127.0.0.1#{responder.port} "
                                "could not be decoded: Overflow (error 6)\n"))
        finally:
            responder.stop()

    def test_a_malformed_answer_is_told_at_once_with_its_reason(self):
        # Records that run past the datagram: dig says "malformed message" at once, and so does
        # the command, in every mode, long before -w.
        def past_the_end(q):
            answer = answer_to(q, 0, a_record([192, 0, 2, 1]), 1)
            return answer[:-6] + struct.pack(">H", 40) + answer[-4:]
        cases = [
            (past_the_end, "a record's RDLENGTH runs past the end of the message"),
            (lambda q: answer_to(q, 0, a_record([192, 0, 2, 1])[:8], 1),
             "a record is cut short before its RDLENGTH"),
        ]
        for reply, reason in cases:
            responder = RawResponder(reply)
            try:
                for mode in ([], ["--records"], ["--json"], ["+short", "A"]):
                    with self.subTest(reason=reason, mode=mode):
                        self.assertEqual(
                            run("lookup", "www.corvane.test", *mode,
                                f"@127.0.0.1#{responder.port}", "-w", PATIENCE),
                            (1, "", f"corvane: 127.0.0.1: answer from 127.0.0.1#{responder.port} "
                                    f"could not be decoded: Malformed DNS message: {reason}. "
                                    "(error 1)\n"))
                if DIG is not None:
                    dig = subprocess.run([DIG, "+tries=1", "+time=30", "-p", str(responder.port),
                                          "@127.0.0.1", "www.corvane.test"],
                                         capture_output=True, text=True, timeout=60)
                    self.assertIn("malformed message", dig.stdout + dig.stderr)
            finally:
                responder.stop()

    def test_a_malformed_answer_over_tcp_is_told_at_once(self):
        # The same over TCP: the server holds the connection open after its answer, so only
        # the answer itself can end the query before -w.
        def past_the_end(q):
            answer = answer_to(q, 0, a_record([192, 0, 2, 1]), 1)
            answer = answer[:-6] + struct.pack(">H", 40) + answer[-4:]
            return struct.pack(">H", len(answer)) + answer
        server = ScriptedTransferServer(past_the_end, hold=True)
        try:
            self.assertEqual(
                run("lookup", "--tcp", "www.corvane.test", f"@127.0.0.1#{server.port}",
                    "-w", "20"),
                (1, "", f"corvane: 127.0.0.1: answer from 127.0.0.1#{server.port} could not be "
                        "decoded: Malformed DNS message: a record's RDLENGTH runs past the end "
                        "of the message. (error 1)\n"))
        finally:
            server.stop()

    def test_a_malformed_datagram_without_the_question_is_no_answer(self):
        # What a blind forger can send (the identifier, another question) ends nothing: the
        # query waits its -w out, as for no answer at all.
        def forged(q):
            answer = answer_to(q, 0, a_record([192, 0, 2, 1]), 1)
            answer = answer[:-6] + struct.pack(">H", 40) + answer[-4:]
            return answer[:13] + bytes([answer[13] ^ 0x01]) + answer[14:]
        responder = RawResponder(forged)
        try:
            self.assertEqual(run("lookup", "www.corvane.test", f"@127.0.0.1#{responder.port}",
                                 "-w", "1"),
                             (9, "", "corvane: 127.0.0.1: Timeout expired. (error 1)\n"))
        finally:
            responder.stop()

    def test_a_refused_port_ends_at_once(self):
        # Nobody holds the port: the ICMP port unreachable ends the wait, long before -w.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        note = "corvane: 127.0.0.1: Server port refused the query. (error 1)\n"
        self.assertEqual(run("lookup", "www.corvane.test", f"@127.0.0.1#{port}", "-w", PATIENCE),
                         (9, "", note))
        status, out, err = run("lookup", "www.corvane.test", "--json", f"@127.0.0.1#{port}",
                               "-w", PATIENCE)
        self.assertEqual((status, json.loads(out), err),
                         (9, {"server": f"127.0.0.1#{port}", "status": "UNREACHABLE"}, note))

    def test_any_type_and_class_can_be_asked(self):
        responder = RawResponder(lambda q: answer_to(q))
        try:
            for options, question in ((["-t", "255"], (255, 1)), (["-t", "TYPE65280"], (65280, 1)),
                                      (["-t", "A", "-c", "255"], (1, 255))):
                with self.subTest(options=options):
                    status, _, _ = run("lookup", "x.corvane.test", *options,
                                       f"@127.0.0.1#{responder.port}", "-w", PATIENCE)
                    self.assertEqual(parse_question(responder.queries[-1])[1:3], question)
        finally:
            responder.stop()

    def test_ttls_and_preferences_as_the_wire_carries_them(self):
        # A TTL with its top bit set beside an ordinary one, and an MX preference past the
        # signed 16-bit field: printed as the unsigned values on the wire, as dig prints them.
        def mx(ttl, preference):
            data = struct.pack(">H", preference) + b"\x04mail\xc0\x0c"
            return b"\xc0\x0c" + struct.pack(">HHIH", 15, 1, ttl, len(data)) + data
        records = mx(0x80000001, 40000) + mx(60, 10)
        responder = RawResponder(lambda q: answer_to(q, 0, records, 2))
        server = [f"@127.0.0.1#{responder.port}", "-w", PATIENCE]
        try:
            status, out, err = run("lookup", "ttl.corvane.test", "-t", "MX", *server)
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(answer_lines(out), [
                "ttl.corvane.test.\t2147483649 IN\tMX\t40000 mail.ttl.corvane.test.",
                "ttl.corvane.test.\t60\tIN\tMX\t10 mail.ttl.corvane.test."])
            if DIG is not None:
                dig = subprocess.run([DIG, "+noall", "+answer", "+nocookie", "-p",
                                      str(responder.port), "@127.0.0.1", "ttl.corvane.test",
                                      "MX"], capture_output=True, text=True, timeout=30)
                self.assertEqual(answer_lines(out), dig.stdout.splitlines())
            status, out, _ = run("lookup", "ttl.corvane.test", "-t", "MX", "--json", *server)
            answer = json.loads(out)["answer"]
            self.assertEqual([(r["TTL"], r["RDATA"]["PREFERENCE"]) for r in answer],
                             [(0x80000001, 40000), (60, 10)])
        finally:
            responder.stop()

    def test_options_that_contradict_each_other(self):
        for options in (["--dnssec", "--no-edns"], ["--edns", "1232", "--no-edns"],
                        ["--tcp", "--no-tcp-fallback"], ["--edns", "511"],
                        ["--edns", "65536"], ["-t", "0"]):
            with self.subTest(options=options):
                status, out, err = run("lookup", "www.corvane.test", *options, "@127.0.0.1")
                self.assertEqual((status, out), (2, ""))
                self.assertIn("Run 'corvane lookup --help' for usage.", err)


class ObjectLookupTest(WithKnot):
    # Types that Corvane and dig print alike, with a name of the zone that holds one.
    LIKE_DIG = [("www.corvane.test", "A"), ("corvane.test", "NS"), ("md.corvane.test", "MD"),
                ("mf.corvane.test", "MF"), ("alias.corvane.test", "CNAME"),
                ("corvane.test", "SOA"), ("mb.corvane.test", "MB"), ("mg.corvane.test", "MG"),
                ("mr.corvane.test", "MR"), ("null.corvane.test", "NULL"),
                ("1.2.0.192.in-addr.arpa", "PTR"), ("hinfo.corvane.test", "HINFO"),
                ("minfo.corvane.test", "MINFO"), ("corvane.test", "MX"),
                ("multi.corvane.test", "A")]

    def test_answer_lines_are_the_lines_dig_prints(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        for name, rtype in self.LIKE_DIG:
            with self.subTest(name=name, type=rtype):
                status, out, err = self.lookup(name, "--type", rtype)
                self.assertEqual(status, 0, err)
                dig = subprocess.run(
                    [DIG, "+norec", "+noall", "+answer", "-p", str(self.knot.port), "@127.0.0.1",
                     name, rtype], capture_output=True, text=True, timeout=30)
                self.assertEqual(dig.returncode, 0, dig.stderr)
                self.assertEqual(answer_lines(out), dig.stdout.splitlines())
                self.assertNotEqual(answer_lines(out), [])

    def test_types_without_a_record_class_show_their_fields(self):
        # The command keeps every type, so WKS and TXT show their fields as dig prints them.
        cases = [
            ("wks.corvane.test", "WKS", "wks.corvane.test.\t3600\tIN\tWKS\t192.0.2.25 6 25 80"),
            ("txt.corvane.test", "TXT", 'txt.corvane.test.\t3600\tIN\tTXT\t"hello world"'),
        ]
        for name, rtype, line in cases:
            with self.subTest(type=rtype):
                status, out, _ = self.lookup(name, "--type", rtype)
                self.assertEqual((status, answer_lines(out)), (0, [line]))

    def test_sections_header_and_server_lines(self):
        status, out, err = self.lookup("corvane.test", "--type", "MX")
        self.assertEqual((status, err), (0, ""))
        # As dig prints them: the server's OPT record as a pseudosection before the question (the
        # count includes it), then the sections, the AAAA glue beside the A record.
        self.assertRegex(out, r"^;; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: \d+\n"
                              r";; flags: qr aa rd; QUERY: 1, ANSWER: 1, AUTHORITY: 0, "
                              r"ADDITIONAL: 3\n\n"
                              r";; OPT PSEUDOSECTION:\n; EDNS: version: 0, flags:; udp: 1232\n"
                              r";; QUESTION SECTION:\n;corvane\.test\.\t\t\tIN\tMX\n\n")
        self.assertIn(";; ANSWER SECTION:\ncorvane.test.\t\t3600\tIN\tMX\t10 mail.corvane.test.\n",
                      out)
        self.assertIn(";; ADDITIONAL SECTION:\nmail.corvane.test.\t3600\tIN\tA\t192.0.2.25\n"
                      "mail.corvane.test.\t3600\tIN\tAAAA\t2001:db8::25\n\n;; SERVER:", out)
        self.assertNotIn("OPT\t", out)
        self.assertNotIn("AUTHORITY SECTION", out)
        self.assertTrue(out.endswith(f"\n;; SERVER: 127.0.0.1#{self.knot.port}\n"), out)

    def test_types_and_classes_in_every_accepted_form(self):
        _, expected, _ = self.lookup("corvane.test", "--type", "MX")
        for args in (["--type", "mx"], ["--type", "15"], ["--type", "TYPE15"],
                     ["--type", "type15", "--class", "in"], ["--type", "MX", "--class", "CLASS1"],
                     ["--type", "Mx", "--class", "1"]):
            with self.subTest(args=args):
                status, out, _ = self.lookup("corvane.test", *args)
                self.assertEqual(status, 0)
                self.assertEqual(re.sub(r"id: \d+", "", out), re.sub(r"id: \d+", "", expected))
        status, out, _ = self.lookup("www.corvane.test", "--records")
        self.assertEqual(answer_lines(out), ["www.corvane.test.\t3600\tIN\tA\t192.0.2.1"])

    def test_classes_ch_and_hs(self):
        # Knot answers its version in class CH, and serves nothing in class HS.
        status, out, _ = self.lookup("version.server", "--type", "TXT", "--class", "CH")
        self.assertEqual(status, 0)
        [line] = answer_lines(out)
        self.assertRegex(line, r'^version\.server\.\t\t0\tCH\tTXT\t"[^"]+"$')
        status, out, _ = self.lookup("www.corvane.test", "--type", "A", "--class", "HS")
        self.assertEqual(status, 5)
        self.assertIn("status: REFUSED", out)
        self.assertIn(";www.corvane.test.\t\tHS\tA\n", out)
        self.assertEqual(answer_lines(out), [])

    def test_json_has_every_section_with_fields_by_name(self):
        status, out, _ = self.lookup("corvane.test", "--type", "SOA", "--json")
        self.assertEqual(status, 0)
        doc = json.loads(out)
        self.assertEqual(doc["header"]["ANCOUNT"], 1)
        self.assertEqual(doc["question"], {"QNAME": "corvane.test", "QTYPE": 6, "QCLASS": 1,
                                           "TYPE": "SOA", "CLASS": "IN"})
        [soa] = doc["answer"]
        self.assertEqual(soa["TYPE"], "SOA")
        self.assertEqual(soa["TTL"], 3600)
        self.assertEqual(soa["RDATA"], {"MNAME": "ns1.corvane.test",
                                        "RNAME": "hostmaster.corvane.test",
                                        "SERIAL": 2024052001, "REFRESH": 7200, "RETRY": 900,
                                        "EXPIRE": 1209600, "MINIMUM": 300})
        self.assertEqual(doc["authority"], [])
        status, out, _ = self.lookup("null.corvane.test", "--type", "NULL", "--json")
        [null] = json.loads(out)["answer"]
        self.assertEqual(null["RDATA"], {"RDATA": "\\# 4 C0FFEE00"})  # RFC 3597's generic form
        self.assertEqual(null["text"], "\\# 4 C0FFEE00")

    def test_bad_arguments_exit_2_with_a_usage_hint(self):
        # Every TYPE and CLASS of the wire can be asked, 0 and codes past 16 bits cannot.
        cases = [["--type", "NOSUCHTYPE"], ["--type", "TYPE0"], ["--type", "70000"],
                 ["--type", "TYPE65536"], ["--class", "NOSUCHCLASS"], ["--class", "CLASS0"],
                 ["--class", "65536"], ["--port", "70000"],
                 ["--port", "0"], ["--timeout", "x"]]
        for args in cases:
            with self.subTest(args=args):
                status, out, err = self.lookup("www.corvane.test", *args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("Run 'corvane lookup --help' for usage.", err)


def wire_name(labels):
    return b"".join(bytes([len(label)]) + label for label in labels) + b"\0"


def names_of_line(line):
    """The names of a simple result joined by commas: split on the commas that are not
    escaped."""
    return re.findall(r"(?:\\\d{3}|\\.|[^\\,])+", line)


class PtrResponder:
    """A loopback DNS server that answers every query with two PTR records: one for a name
    whose labels hold bytes a terminal acts on and bytes that end labels or list items, one for
    "plain" followed by a compression pointer to the first name's last label ("test")."""

    HOSTILE = [b"a\nb", b"c,d", b"\x1b[31mred", b"e.f", b"g\\h", b"\x80\xff", b"x y", b'q"@$;()']
    # The names as dig 9.18 prints them (checked against dig below), without the final dot.
    EXPECTED = ["a\\010b.c,d.\\027[31mred.e\\.f.g\\\\h.\\128\\255.x\\032y.q\\\"\\@\\$\\;\\(\\)"
                ".test", "plain.test"]

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(float(PATIENCE))  # a query that never comes ends the thread
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                query, peer = self.sock.recvfrom(512)
            except OSError:
                return
            if not query:
                return
            self.sock.sendto(self.answer(query), peer)

    @classmethod
    def answer(cls, query):
        end = 12
        while query[end] != 0:
            end += 1 + query[end]
        end += 5  # the root label, type and class
        first = wire_name(cls.HOSTILE + [b"test"])
        # The first record's data starts after its owner (a pointer) and its ten fixed bytes.
        test_label = end + 2 + 10 + len(first) - 6
        second = b"\x05plain" + bytes([0xC0 | test_label >> 8, test_label & 0xFF])
        records = b"".join(b"\xc0\x0c" + struct.pack(">HHIH", 12, 1, 60, len(data)) + data
                           for data in (first, second))
        return query[:2] + b"\x81\x80" + struct.pack(">HHHH", 1, 2, 0, 0) + query[12:end] + records

    def stop(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(b"", ("127.0.0.1", self.port))
        self.thread.join()
        self.sock.close()


class SimpleNamesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.responder = PtrResponder()

    @classmethod
    def tearDownClass(cls):
        cls.responder.stop()

    def lookup(self):
        return run("lookup", "192.0.2.7", "--server", "127.0.0.1", "--port",
                   str(self.responder.port), "--timeout", PATIENCE)

    def test_names_are_escaped_one_a_line(self):
        status, out, err = self.lookup()
        self.assertEqual((status, out.splitlines(), err), (0, PtrResponder.EXPECTED, ""))
        # Nothing a terminal interprets, nothing beyond ASCII, one line feed a name.
        self.assertTrue(all(0x20 <= ord(c) < 0x7f for c in out.replace("\n", "")), out)
        self.assertEqual(out.count("\n"), 2)

    def test_names_are_the_ones_dig_prints(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        _, out, _ = self.lookup()
        dig = subprocess.run([DIG, "+short", "+noidnout", "-p", str(self.responder.port),
                              "@127.0.0.1", "-x", "192.0.2.7"], capture_output=True,
                             timeout=30)
        self.assertEqual(dig.returncode, 0, dig.stderr)
        # dig +short writes each name with its final dot, the only difference.
        self.assertEqual([name + "." for name in out.splitlines()],
                         dig.stdout.decode("latin-1").splitlines())

    def test_record_lines_are_the_ones_dig_prints(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        status, out, err = run("lookup", "-x", "192.0.2.7", "-t", "PTR", "--server", "127.0.0.1",
                               "--port", str(self.responder.port), "--timeout", PATIENCE)
        self.assertEqual((status, err), (0, ""))
        dig = subprocess.run([DIG, "+noall", "+answer", "+noidnout", "-p",
                              str(self.responder.port), "@127.0.0.1", "-x", "192.0.2.7"],
                             capture_output=True, timeout=30)
        self.assertEqual(dig.returncode, 0, dig.stderr)
        self.assertEqual(answer_lines(out), dig.stdout.decode("latin-1").splitlines())

    def test_json_names_are_in_presentation_form(self):
        for mode in ([], ["--records"], ["-t", "PTR"]):
            with self.subTest(mode=mode):
                name = "7.2.0.192.in-addr.arpa" if mode else "192.0.2.7"
                status, out, _ = run("lookup", name, *mode, "--server", "127.0.0.1", "--port",
                                     str(self.responder.port), "--timeout", PATIENCE, "--json")
                self.assertEqual(status, 0)
                self.assertTrue(is_ascii(out), out)
                doc = json.loads(out)
                if mode:
                    self.assertEqual([r["RDATA"]["PTRDNAME"] for r in doc["answer"]],
                                     PtrResponder.EXPECTED)
                    self.assertEqual([r["text"] for r in doc["answer"]],
                                     [n + "." for n in PtrResponder.EXPECTED])
                    self.assertEqual(doc["question"]["QNAME"], "7.2.0.192.in-addr.arpa")
                else:
                    self.assertEqual(doc["answers"], PtrResponder.EXPECTED)
                    # The library's result text, its names escaped, a comma inside one as "\,".
                    self.assertEqual(names_of_line(doc["result"]),
                                     [PtrResponder.EXPECTED[0].replace(",", "\\,"),
                                      "plain.test"])


def section_lines(output):
    """The record lines of the answer, authority and additional sections of object-mode
    output (dig's +noall +answer +authority +additional)."""
    return [line for line in output.splitlines() if line and not line.startswith(";")]


class EveryTypeLikeDig:
    """Every type of the signed types.corvane.test, through the command in object mode with
    and without --dnssec, prints the lines dig prints for the same question to the same
    server, and an answer too big for a datagram comes whole over TCP. For test classes that
    have `lookup` (the command, its server given) and `dns_port` (the server's port on
    127.0.0.1)."""

    QUESTIONS = [("", "SOA"), ("", "NS"), ("", "DNSKEY"), ("", "CDS"), ("", "CDNSKEY"),
                 ("", "NSEC3PARAM"), ("aaaa", "AAAA"), ("_sip._tcp", "SRV"), ("naptr", "NAPTR"),
                 ("child", "DS"), ("child", "NS"), ("sshfp", "SSHFP"), ("_443._tcp.www", "TLSA"),
                 ("svcb", "SVCB"), ("https", "HTTPS"), ("caa", "CAA"), ("txt", "TXT"),
                 ("wks", "WKS"), ("null", "NULL"), ("unknown", "TYPE65280"), ("nothere", "A"),
                 ("aaaa", "MX"), ("big", "A"),
                 # Every other type dig knows, and names under the DNAME (a CNAME made for each).
                 ("rp", "RP"), ("afsdb", "AFSDB"), ("x25", "X25"), ("isdn", "ISDN"), ("isdn1",
                 "ISDN"), ("rt", "RT"), ("nsap", "NSAP"), ("nsap-ptr", "NSAP-PTR"), ("sig", "SIG"),
                 ("key", "KEY"), ("px", "PX"), ("gpos", "GPOS"), ("loc", "LOC"), ("loc2", "LOC"),
                 ("nxt", "NXT"), ("eid", "EID"), ("nimloc", "NIMLOC"), ("atma", "ATMA"), ("atma2",
                 "ATMA"), ("kx", "KX"), ("cert", "CERT"), ("cert2", "CERT"), ("a6", "A6"), ("a6b",
                 "A6"), ("dname", "DNAME"), ("sink", "SINK"), ("apl", "APL"), ("dhcid", "DHCID"),
                 ("ipseckey", "IPSECKEY"), ("ipseckey0", "IPSECKEY"), ("ipseckey2", "IPSECKEY"),
                 ("ipseckey3", "IPSECKEY"), ("smimea", "SMIMEA"), ("hip", "HIP"), ("ninfo",
                 "NINFO"), ("rkey", "RKEY"), ("talink", "TALINK"), ("openpgpkey", "OPENPGPKEY"),
                 ("csync", "CSYNC"), ("zonemd", "ZONEMD"), ("spf", "SPF"), ("uinfo", "UINFO"),
                 ("uid", "UID"), ("gid", "GID"), ("unspec", "UNSPEC"), ("nid", "NID"), ("l32",
                 "L32"), ("l64", "L64"), ("lp", "LP"), ("eui48", "EUI48"), ("eui64", "EUI64"),
                 ("uri", "URI"), ("avc", "AVC"), ("doa", "DOA"), ("doa2", "DOA"), ("amtrelay",
                 "AMTRELAY"), ("amtrelay0", "AMTRELAY"), ("amtrelay2", "AMTRELAY"), ("amtrelay3",
                 "AMTRELAY"), ("resinfo", "RESINFO"), ("wallet", "WALLET"), ("ta", "TA"), ("dlv",
                 "DLV"), ("dsync", "DSYNC"), ("hhit", "HHIT"), ("brid", "BRID"),
                 ("x.dname", "A"), ("x.dname", "TXT"), ("alpn", "SVCB")]

    def test_every_type_prints_the_lines_dig_prints(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        # With the DO bit the signatures and denials come along; without it, only what was
        # asked for and what the server adds to it.
        for ours, digs in ((["--dnssec"], ["+dnssec"]), ([], [])):
            for label, rtype in self.QUESTIONS:
                name = f"{label}.types.corvane.test" if label else "types.corvane.test"
                with self.subTest(name=name, type=rtype, dnssec=bool(ours)):
                    _, out, _ = self.lookup("-t", rtype, *ours, name)
                    # +nosplit: dig would put spaces into long base64 and hex, the command
                    # does not.
                    dig = subprocess.run([DIG, "+nocookie", "+noall", "+answer", "+authority",
                                          "+additional", *digs, "+nosplit", "-p",
                                          str(self.dns_port), "@127.0.0.1", name, rtype],
                                         capture_output=True, text=True, timeout=30)
                    self.assertEqual(dig.returncode, 0, dig.stderr)
                    self.assertNotEqual(dig.stdout, "")
                    self.assertEqual(section_lines(out), dig.stdout.splitlines())

    def test_sixty_addresses_come_over_tcp_after_a_truncated_answer(self):
        # Without EDNS the UDP answer is truncated (TC): what the command prints is the whole
        # answer that TCP brought, which is not truncated.
        status, out, _ = self.lookup("--records", "--no-edns", "big.types.corvane.test")
        self.assertEqual(status, 0)
        self.assertRegex(out, r";; flags: qr aa rd; QUERY: 1, ANSWER: 60,")
        self.assertEqual([line.split()[-1] for line in answer_lines(out)],
                         [f"198.51.100.{i}" for i in range(1, 61)])
        # Kept as it came, the truncated answer holds what the server put in before it ran out
        # of room: nothing (Knot), or the first of the addresses (BIND). Only an answer left
        # without records is a failure; either way standard error tells of the truncation.
        status, out, err = self.lookup("--records", "--no-edns", "--no-tcp-fallback",
                                       "big.types.corvane.test")
        self.assertRegex(out, r";; flags: qr aa tc rd; QUERY: 1, ANSWER: \d+,")
        kept = [line.split()[-1] for line in answer_lines(out)]
        self.assertLess(len(kept), 60)
        self.assertEqual(kept, [f"198.51.100.{i}" for i in range(1, len(kept) + 1)])
        self.assertEqual(status, 0 if kept else 1)
        self.assertIn("answer truncated (TC set); no retry over TCP", err)


class DigWordsLikeDig:
    """dig's words on the command line (positional TYPE and CLASS, several names, +short, the
    display options), given alike to the command and to dig for the same server: the same
    lines. For test classes with `lookup` and `dns_port`, as EveryTypeLikeDig."""

    T = "types.corvane.test"
    WORDS = [
        ["+short", T, "SOA"],
        ["+short", "txt." + T, "TXT"],
        ["aaaa." + T, "AAAA", "+short"],  # the type after the name
        ["AAAA", "+short", "aaaa." + T],  # and before it
        ["+short", "+dnssec", "+nosplit", "aaaa." + T, "AAAA"],  # the signature's data too
        ["+short", T, "NS", "aaaa." + T, "AAAA", "_sip._tcp." + T, "SRV"],  # a type each
        ["+short", "+tcp", "big." + T],
        ["+noall", "+answer", "_sip._tcp." + T, "SRV"],
        ["+noall", "+answer", "+additional", "_sip._tcp." + T, "SRV"],
        ["+noall", "+answer", "+authority", "nothere." + T],
        ["+noall", "+answer", "+noedns", "big." + T],  # truncated over UDP, whole over TCP
        ["+noall", "+question", T, "SOA"],
        ["+nocmd", "+nocomments", "+nostats", T, "NS"],
        ["+nocmd", "+nocomments", "+noquestion", "+nostats", "+bufsize=4096", T, "SOA"],
        ["+noall", "+answer", "txt." + T, "TXT", "aaaa." + T, "AAAA"],
        ["+noall", "+answer", "+all", "+nocmd", "+nostats", "+nocomments", T, "NS"],
        ["+norec", "+noall", "+answer", T, "SOA"],
    ]

    def test_the_same_words_print_the_same_lines_as_dig(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        for words in self.WORDS:
            with self.subTest(words=words):
                status, out, err = self.lookup("+nocookie", *words)
                dig = subprocess.run([DIG, "-p", str(self.dns_port), "@127.0.0.1", "+nocookie",
                                      *words], capture_output=True, text=True, timeout=30)
                self.assertEqual(dig.returncode, 0, dig.stderr)
                self.assertNotEqual(dig.stdout, "")
                self.assertEqual(out, dig.stdout, err)
                self.assertEqual(status, 3 if "nothere." + self.T in words else 0, err)


    def test_norecurse_gives_the_flags_line_dig_gives(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        def flags(output):
            return [line for line in output.splitlines() if line.startswith(";; flags:")]
        for words, rd in ((["+norec"], False), (["+norecurse", "+tcp"], False),
                          (["+norec", "+rec"], True), ([], True)):
            with self.subTest(words=words):
                _, out, err = self.lookup("+nocookie", *words, self.T, "SOA")
                dig = subprocess.run([DIG, "-p", str(self.dns_port), "@127.0.0.1", "+nocookie",
                                      *words, self.T, "SOA"], capture_output=True, text=True,
                                     timeout=30)
                self.assertEqual(flags(out), flags(dig.stdout), err)
                self.assertEqual(len(flags(out)), 1)
                self.assertEqual(" rd" in flags(out)[0], rd)


class DigWordsTest(DigWordsLikeDig, WithKnot):
    """dig's words against Knot, with the zones that only Knot serves."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dns_port = cls.knot.port

    def test_words_of_knots_other_zones_print_what_dig_prints(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        for words in (["+short", "version.server", "CH", "TXT"],
                      ["+short", "TXT", "CH", "version.server"],
                      ["+short", "-x", "192.0.2.10"], ["+short", "alias.corvane.test"],
                      ["+short", "corvane.test", "MX", "www.corvane.test", "nothere.corvane.test"],
                      ["corvane.test", "MX", "+noall", "+answer", "+additional"]):
            with self.subTest(words=words):
                _, out, _ = self.lookup(*words)
                dig = subprocess.run([DIG, "-p", str(self.dns_port), "@127.0.0.1", "+nocookie",
                                      *words], capture_output=True, text=True, timeout=30)
                self.assertEqual(out, dig.stdout)

    def test_several_names_print_a_block_each_and_the_last_failure_is_the_status(self):
        cases = [
            (["www.corvane.test", "multi.corvane.test"], 0,
             "192.0.2.1\n192.0.2.10\n192.0.2.11\n192.0.2.12\n", ""),
            (["nowhere.corvane.test", "www.corvane.test"], 3, "192.0.2.1\n",
             "corvane: 127.0.0.1: Non-existent domain (NXDOMAIN)\n"),
            (["www.corvane.test", "txt.corvane.test", "nowhere.corvane.test"], 3, "192.0.2.1\n",
             "corvane: 127.0.0.1: no A records (NOERROR)\n"
             "corvane: 127.0.0.1: Non-existent domain (NXDOMAIN)\n"),
            (["nowhere.corvane.test", "txt.corvane.test"], 4, "",
             "corvane: 127.0.0.1: Non-existent domain (NXDOMAIN)\n"
             "corvane: 127.0.0.1: no A records (NOERROR)\n"),
        ]
        for names, status, out, err in cases:
            with self.subTest(names=names):
                self.assertEqual(self.lookup(*names), (status, out, err))
        # Object mode: each name's header to its ";; SERVER:" line, a blank line between.
        status, out, _ = self.lookup("www.corvane.test", "A", "corvane.test", "MX")
        self.assertEqual(status, 0)
        first, second = out.split(f"\n;; SERVER: 127.0.0.1#{self.knot.port}\n\n")
        self.assertEqual(answer_lines(first), ["www.corvane.test.\t3600\tIN\tA\t192.0.2.1"])
        self.assertTrue(second.startswith(";; ->>HEADER<<- "), second)
        self.assertEqual(answer_lines(second),
                         ["corvane.test.\t\t3600\tIN\tMX\t10 mail.corvane.test."])
        # JSON: one document a name.
        status, out, _ = self.lookup("--json", "www.corvane.test", "nowhere.corvane.test")
        docs = json.JSONDecoder().raw_decode(out)[0], json.loads(out[out.index("}\n{") + 2:])
        self.assertEqual((status, [d["status"] for d in docs]), (3, ["NOERROR", "NXDOMAIN"]))


class TypesZoneTest(EveryTypeLikeDig, WithKnot):
    """The types zone as Knot signs and serves it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dns_port = cls.knot.port


def first_label(name):
    """The bytes of the first label of a name in presentation form (dig's escapes)."""
    label, at = bytearray(), 0
    while at < len(name) and name[at] != ".":
        if name[at] == "\\" and name[at + 1:at + 4].isdigit():
            label.append(int(name[at + 1:at + 4]))
            at += 4
        elif name[at] == "\\":
            label.append(ord(name[at + 1]))
            at += 2
        else:
            label.append(ord(name[at]))
            at += 1
    return bytes(label)


def dig_lines(output):
    """The record lines and the XFR size line of dig's (or the command's) transfer output."""
    return ([line for line in output.splitlines() if line and not line.startswith(";")],
            [line for line in output.splitlines() if line.startswith(";; XFR size:")])


class ZoneTransferTest(WithKnot):
    """AXFR and IXFR from Knot, which allows transfers of corvane.test and bulk.corvane.test
    (11,003 records in 16 messages) to loopback and refuses those of the other zones."""

    def dig(self, *words):
        p = subprocess.run([DIG, "-p", str(self.knot.port), "@127.0.0.1", "+nocookie", *words],
                           capture_output=True, text=True, timeout=60)
        return p.stdout

    def test_every_record_and_the_xfr_size_line_as_dig_prints_them(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        cases = [
            (["corvane.test", "AXFR"], ["corvane.test", "AXFR"]),
            (["-t", "AXFR", "bulk.corvane.test"], ["bulk.corvane.test", "AXFR"]),
            (["bulk.corvane.test", "AXFR", "--no-edns"], ["bulk.corvane.test", "AXFR", "+noedns"]),
            (["bulk.corvane.test", "AXFR", "+tcp", "+norec"], ["bulk.corvane.test", "AXFR"]),
            # Knot keeps no journal here: an older serial is answered with the whole zone, the
            # current one with its SOA alone.
            (["-t", "IXFR=2026122300", "bulk.corvane.test"], ["bulk.corvane.test", "IXFR=2026122300"]),
            (["-t", "ixfr=2026122401", "bulk.corvane.test"], ["bulk.corvane.test", "IXFR=2026122401"]),
            # dig's positional IXFR=SERIAL word, in any letter case, before or after the name.
            (["bulk.corvane.test", "IXFR=2026122300"], ["bulk.corvane.test", "IXFR=2026122300"]),
            (["ixfr=2026122401", "bulk.corvane.test"], ["bulk.corvane.test", "IXFR=2026122401"]),
        ]
        for ours, digs in cases:
            with self.subTest(words=ours):
                status, out, err = self.lookup("+nocookie", *ours)
                self.assertEqual((status, err), (0, ""))
                records, size = dig_lines(out)
                self.assertEqual((records, size), dig_lines(self.dig(*digs)))
                self.assertEqual(len(size), 1)
                self.assertEqual(out.splitlines()[-2], f";; SERVER: 127.0.0.1#{self.knot.port} (TCP)")
        records, size = dig_lines(self.lookup("bulk.corvane.test", "AXFR")[1])
        self.assertEqual((len(records), records[0], records[-1]),
                         (11003, records[0], records[0]))
        self.assertRegex(size[0], r"^;; XFR size: 11003 records \(messages 16, bytes \d+\)$")
        # +short: the data of each record, as dig +short prints it.
        status, out, _ = self.lookup("+short", "corvane.test", "AXFR")
        self.assertEqual((status, out), (0, self.dig("+short", "corvane.test", "AXFR")))

    def test_a_refused_transfer_fails_with_the_servers_word(self):
        status, out, err = self.lookup("types.corvane.test", "AXFR")
        self.assertEqual((status, out, err), (5, "", "corvane: 127.0.0.1: zone transfer failed: "
                                                     "the server answered NOTAUTH\n"))
        if DIG is not None:  # dig says it too, though it exits 0
            self.assertIn("; Transfer failed.", self.dig("types.corvane.test", "AXFR"))

    def test_forms_a_transfer_does_not_take(self):
        for words, message in ((["corvane.test", "IXFR"], "IXFR takes the serial it starts from"),
                               (["corvane.test", "AXFR", "--json"], "--json: a zone transfer"),
                               (["-f", "-", "AXFR"], "-f asks one message a name"),
                               (["-t", "IXFR=4294967296", "corvane.test"], "unknown type"),
                               (["-f", "-", "IXFR=1"], "-f asks one message a name")):
            with self.subTest(words=words):
                status, out, err = self.lookup(*words, stdin=b"corvane.test\n")
                self.assertEqual((status, out), (2, ""))
                self.assertIn(message, err)


class ScriptedTransferServer:
    """A loopback TCP server for one transfer: reads the framed query (kept in `queries`), then
    writes what `script(query)` gives (bytes, the lengths included), then closes, or with
    `hold` keeps the connection open until stopped."""

    def __init__(self, script, hold=False):
        self.script, self.hold, self.queries = script, hold, []
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping.is_set():
            try:
                connection, _ = self.sock.accept()
            except OSError:
                return
            with connection:
                data = b""
                while len(data) < 2 or len(data) < 2 + struct.unpack(">H", data[:2])[0]:
                    chunk = connection.recv(65535)
                    if not chunk:
                        break
                    data += chunk
                query = data[2:]
                if not query:
                    continue  # the connection that wakes the server to stop
                self.queries.append(query)
                connection.sendall(self.script(query))
                if self.hold:
                    self.stopping.wait(float(PATIENCE))

    def stop(self):
        self.stopping.set()
        # A connection of its own wakes the accept; closing the socket alone would not.
        with socket.create_connection(("127.0.0.1", self.port)):
            pass
        self.thread.join()
        self.sock.close()


def soa_record(serial):
    data = b"\x03ns1\xc0\x0c\x0ahostmaster\xc0\x0c" + struct.pack(">IIIII", serial, 7200, 900,
                                                                    1209600, 300)
    return b"\xc0\x0c" + struct.pack(">HHIH", 6, 1, 3600, len(data)) + data


def transfer_message(query, records, count, rcode=0, ident=None, with_question=True):
    end = parse_question(query)[3]
    head = (query[:2] if ident is None else struct.pack(">H", ident)) + bytes([0x84, rcode])
    body = (head + struct.pack(">HHHH", int(with_question), count, 0, 0)
            + (query[12:end] if with_question else b"") + records)
    return struct.pack(">H", len(body)) + body


class ScriptedTransferTest(unittest.TestCase):
    """Transfers that go wrong: each fails with its reason, nothing on standard output, never
    with status 0."""

    A = a_record([192, 0, 2, 1])

    def transfer(self, script, *words, hold=False):
        server = ScriptedTransferServer(script, hold)
        try:
            return (*run("lookup", "zone.test", *words, f"@127.0.0.1#{server.port}"),
                    server.queries)
        finally:
            server.stop()

    def test_a_partial_or_broken_transfer_is_never_a_success(self):
        A = self.A
        cases = [
            # The first message, then the server closes: no closing SOA.
            (lambda q: transfer_message(q, soa_record(7) + A, 2), [], 1,
             "zone transfer cut short: the connection closed before the closing SOA, after 2 "
             "records in 1 message"),
            # A message cut inside.
            (lambda q: transfer_message(q, soa_record(7) + A, 2)[:-3], [], 1,
             "zone transfer cut short: the connection closed inside a message, after 0 records "
             "in 0 messages"),
            (lambda q: transfer_message(q, soa_record(7) + A, 2, ident=(q[0] << 8 | q[1]) ^ 1),
             [], 1, "zone transfer failed: malformed message: the identifier is not the query's, "
             "after 0 records in 0 messages"),
            (lambda q: transfer_message(q, A + soa_record(7), 2), [], 1,
             "zone transfer failed: malformed message: the first record is no SOA, after 0 "
             "records in 0 messages"),
            (lambda q: transfer_message(q, soa_record(7) + A[:-2], 2), [], 1,
             "zone transfer failed: malformed message: a record runs past the end of the "
             "message, after 0 records in 0 messages"),
            (lambda q: transfer_message(q, soa_record(7) + A, 2)
             + transfer_message(q, A + soa_record(8), 2), [], 1,
             "zone transfer failed: malformed message: the closing SOA's serial is not the "
             "first's, after 2 records in 1 message"),
            # Without the question, the pointer to offset 12 points at itself.
            (lambda q: transfer_message(q, soa_record(7) + A, 2)
             + transfer_message(q, A, 1, with_question=False), [], 1,
             "zone transfer failed: malformed message: a record's owner name is malformed, "
             "after 2 records in 1 message"),
            (lambda q: transfer_message(q, b"", 0, rcode=5), [], 5,
             "zone transfer failed: the server answered REFUSED"),
            (lambda q: transfer_message(q, soa_record(7) + A, 2)
             + transfer_message(q, b"", 0, rcode=9, with_question=False), [], 5,
             "zone transfer failed: the server answered NOTAUTH"),
        ]
        for script, words, status, message in cases:
            with self.subTest(message=message):
                got = self.transfer(script, "AXFR", "-w", PATIENCE, *words)
                self.assertEqual(got[:3], (status, "", f"corvane: 127.0.0.1: {message}\n"))

    def test_a_silent_server_times_out(self):
        status, out, err, _ = self.transfer(lambda q: transfer_message(q, soa_record(7), 1),
                                            "AXFR", "-w", "1", hold=True)
        self.assertEqual((status, out, err), (9, "", "corvane: 127.0.0.1: zone transfer timed "
                                                     "out: nothing came for 1 second, after 1 "
                                                     "record in 1 message\n"))

    def test_a_whole_transfer_in_several_messages_and_the_query_dig_sends(self):
        def script(q):
            return (transfer_message(q, soa_record(7) + self.A, 2)
                    + transfer_message(q, self.A, 1)
                    + transfer_message(q, self.A + soa_record(7), 2))
        status, out, err, queries = self.transfer(script, "AXFR", "-w", PATIENCE)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(len(dig_lines(out)[0]), 5)
        self.assertEqual(dig_lines(out)[1], [";; XFR size: 5 records (messages 3, bytes " +
                                             str(len(script(queries[0])) - 6) + ")"])
        if DIG is None:
            return
        # The query, IXFR's SOA in the authority section included, byte for byte as dig's.
        for ours, digs in ((["AXFR", "--no-edns"], ["AXFR", "+noedns"]),
                           (["-t", "IXFR=2024", "--no-edns"], ["IXFR=2024", "+noedns"]),
                           (["-t", "IXFR=7"], ["IXFR=7", "+nocookie"]),
                           (["Ixfr=7"], ["IXFR=7", "+nocookie"])):
            with self.subTest(words=ours):
                server = ScriptedTransferServer(script)
                try:
                    run("lookup", "zone.test", *ours, f"@127.0.0.1#{server.port}", "-w", PATIENCE)
                    subprocess.run([DIG, "-p", str(server.port), "@127.0.0.1", "zone.test", *digs],
                                   capture_output=True, timeout=60)
                finally:
                    server.stop()
                self.assertEqual(len(server.queries), 2)
                ours_q, digs_q = server.queries
                # RD clear in both; dig sets AD besides (its +adflag), which says nothing here.
                self.assertEqual(ours_q[2:], digs_q[2:3] + bytes([digs_q[3] & ~0x20]) + digs_q[4:])


class EscapesRoundTripTest(WithKnot):
    """escapes.corvane.test holds a name for every byte value, "\\DDD-B" with a TXT record "B",
    and "list" PTRs to all of them: every name as the command prints it names its own record
    when it is asked again."""

    ZONE = "escapes.corvane.test"

    def listed_names(self, *mode):
        status, out, err = self.lookup("list." + self.ZONE, "-t", "PTR", *mode)
        self.assertEqual((status, err), (0, ""))
        return out

    def test_every_printed_name_can_be_asked_again(self):
        # 256 PTR records: the answer comes over TCP after a truncated one. The server sends
        # them in its own order, letters in lower case (the same names to DNS).
        names = [line.split("\t")[-1].split(" ")[-1]
                 for line in answer_lines(self.listed_names())]
        self.assertTrue(all(0x20 < ord(c) < 0x7f for name in names for c in name), names)
        numbers = [int(first_label(name).rsplit(b"-", 1)[1]) for name in names]
        self.assertEqual(sorted(numbers), list(range(256)))
        for byte, name in zip(numbers, names):
            with self.subTest(byte=byte, name=name):
                self.assertEqual(first_label(name).lower(), f"{chr(byte)}-{byte}".encode(
                    "latin-1").lower())
                # After "--", a name that starts with a dash is no option.
                status, out, err = self.lookup("-t", "TXT", "--", name)
                self.assertEqual((status, err), (0, ""))
                [line] = answer_lines(out)
                self.assertEqual(line.split(), [name, "3600", "IN", "TXT", f'"{byte}"'])

    def test_the_names_are_the_ones_dig_prints_and_json_holds(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        ours = [line.split("\t")[-1].split(" ")[-1] for line in answer_lines(self.listed_names())]
        dig = subprocess.run([DIG, "+noall", "+answer", "+nocookie", "+noidnout", "-p",
                              str(self.knot.port), "@127.0.0.1", "list." + self.ZONE, "PTR"],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(dig.returncode, 0, dig.stderr)
        self.assertEqual(answer_lines(self.listed_names()), dig.stdout.splitlines())
        doc = json.loads(self.listed_names("--json"))
        self.assertEqual([r["RDATA"]["PTRDNAME"] + "." for r in doc["answer"]], ours)
        # Without its final dot a name is the same name.
        for byte in (0, 46, 92, 255):
            with self.subTest(byte=byte):
                [name] = [n for n in ours if n.endswith(f"-{byte}.{self.ZONE}.")]
                status, out, _ = self.lookup("-t", "TXT", "--json", name[:-1])
                self.assertEqual(status, 0)
                [txt] = json.loads(out)["answer"]
                self.assertEqual(txt["text"], f'"{byte}"')

    def test_names_that_are_no_names_are_bad_arguments(self):
        for name in ("a..b.test", "\\256.test", "\\12.test", "x\\", "x" * 64 + ".test"):
            with self.subTest(name=name):
                status, out, err = self.lookup(name)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("is no domain name", err)


class ServerArgumentTest(unittest.TestCase):
    """An empty or malformed server is a usage error, and never means the configured one."""

    MALFORMED = ["", " ", "127.0.0.1 ", "192.0.2", "192.0.2.256", "127.0.0.01", "a..b", ".",
                 "exa mple.test", "host:53", "::1::2", "\x1b[31m", "a\nb", "x" * 64 + ".test",
                 "-bad.test", "bad-.test", "\u00e9.test"]

    def test_lookup_refuses_them_without_asking_the_configured_server(self):
        configured = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        configured.bind(("127.0.0.1", 0))
        with configured, tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
            conf.write("nameserver 127.0.0.1\n")
            conf.flush()
            port = str(configured.getsockname()[1])
            for server in self.MALFORMED:
                with self.subTest(server=server):
                    status, out, err = run("lookup", "www.corvane.test", "--server", server,
                                           "--port", port, "--timeout", "1",
                                           env={"CORVANE_RESOLV_CONF": conf.name})
                    self.assertEqual((status, out), (2, ""), err)
                    self.assertRegex(err, r"^corvane: --server: .+\nRun 'corvane lookup --help' "
                                          r"for usage\.\n$")
                    self.assertNotIn("\x1b", err)
            configured.setblocking(False)
            with self.assertRaises(BlockingIOError):
                configured.recv(512)  # no query ever reached it

    def test_whois_and_telnet_refuse_them_too(self):
        for server in ("", "192.0.2", "a b"):
            with self.subTest(server=server):
                status, out, err = run("whois", "example.test", "--host", server)
                self.assertEqual((status, out), (2, ""), err)
                self.assertIn("corvane: --host: ", err)
                status, out, err = run("telnet", server, "23")
                self.assertEqual((status, out), (2, ""), err)
                self.assertIn("corvane: HOST: ", err)


class ResolvConfTest(WithKnot):
    """The default server comes from a bounded read of a regular file."""

    def lookup_with(self, conf):
        return run("lookup", "www.corvane.test", "--port", str(self.knot.port), "--timeout",
                   PATIENCE, env={"CORVANE_RESOLV_CONF": conf})

    def test_lines_that_name_no_address_are_skipped(self):
        with tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
            # As the C library reads it: the keyword at the start of the line, a blank after it.
            conf.write("nameserver\nnameserver # comment\nnameserver 127.0.0.1.5\n"
                       "\tnameserver 127.0.0.9\n nameserver 127.0.0.9\nnameserver127.0.0.9\n"
                       "#nameserver 127.0.0.9\n;nameserver 127.0.0.9\nnameserver\t127.0.0.1\n")
            conf.flush()
            self.assertEqual(self.lookup_with(conf.name), (0, "192.0.2.1\n", ""))

    def test_only_the_first_64_kib_are_read(self):
        comment = "# " + "x" * 1021 + "\n"  # 1 KiB a line
        cases = [
            (comment * 63 + "nameserver 127.0.0.1\n", (0, "192.0.2.1\n")),
            (comment * 64 + "nameserver 127.0.0.1\n", (2, "")),  # beyond the limit
            # A line cut at the limit would name 127.0.0.1 instead of 127.0.0.10.
            (comment * 63 + "#" * 1004 + "\nnameserver 127.0.0.10\n", (2, "")),
        ]
        for text, expected in cases:
            with self.subTest(size=len(text)), tempfile.NamedTemporaryFile("w") as conf:
                conf.write(text)
                conf.flush()
                status, out, err = self.lookup_with(conf.name)
                self.assertEqual((status, out), expected, err)
                if status == 2:
                    self.assertIn("no nameserver line; give --server", err)

    def test_devices_pipes_and_directories_are_not_read(self):
        with tempfile.TemporaryDirectory() as scratch:
            fifo = os.path.join(scratch, "resolv.conf")
            os.mkfifo(fifo)  # no writer ever opens it: reading would wait forever
            for path, kind in ((fifo, "a pipe"), ("/dev/zero", "a character device"),
                               (scratch, "a directory")):
                with self.subTest(path=path):
                    status, out, err = self.lookup_with(path)
                    self.assertEqual((status, out), (2, ""))
                    self.assertEqual(err.splitlines()[0],
                                     f"corvane: {path}: is {kind}, not a regular file, so no "
                                     "nameserver line; give --server")


def responders_on_one_port(answer, addresses):
    """A ScriptedResponder on each address, all on one port."""
    while True:
        first = ScriptedResponder(answer, address=addresses[0])
        others = []
        try:
            for address in addresses[1:]:
                others.append(ScriptedResponder(answer, address=address, port=first.port))
            return [first, *others]
        except OSError:  # taken on another address: draw again
            for responder in [first, *others]:
                responder.stop()


class ResolvConfAsTheCLibraryReadsItTest(unittest.TestCase):
    """The nameserver, search, domain and options lines of a configuration of the test's own."""

    def conf(self, text):
        f = tempfile.NamedTemporaryFile("w", suffix=".conf")
        f.write(text)
        f.flush()
        self.addCleanup(f.close)
        return f.name

    def lookup(self, conf, *args):
        return run("lookup", *args, env={"CORVANE_RESOLV_CONF": conf})

    def test_a_nameserver_line_with_a_port_is_skipped_and_named(self):
        [responder] = responders_on_one_port(
            lambda name, qtype, qclass: (0, [(1, bytes([192, 0, 2, 1]))]), ["127.0.0.1"])
        self.addCleanup(responder.stop)
        port = str(responder.port)
        for word in ("127.0.0.1:5401", "127.0.0.1#5401", "[::1]:5401", "[::1]#5401"):
            def warning(conf):
                return (f"corvane: {conf}: nameserver {word}: skipped: a nameserver line holds "
                        "an address alone, without a port (give --port, or @ADDRESS#PORT)\n")
            with self.subTest(word=word):
                conf = self.conf(f"nameserver {word}\nnameserver 127.0.0.1\n")
                self.assertEqual(self.lookup(conf, "www.corvane.test", "-p", port, "-w", PATIENCE),
                                 (0, "192.0.2.1\n", warning(conf)))
                conf = self.conf(f"nameserver {word}\n")
                self.assertEqual(self.lookup(conf, "www.corvane.test", "-w", PATIENCE), (
                    2, "", warning(conf) + f"corvane: {conf}: no nameserver line with an address "
                                           "alone; give --server\nRun 'corvane lookup --help' "
                                           "for usage.\n"))

    def test_the_first_three_nameservers_only(self):
        # Nobody holds the port on 127.0.0.2-4, so each refuses at once; the fourth line, where
        # an answer waits, is never asked.
        [responder] = responders_on_one_port(rcode_only(0), ["127.0.0.1"])
        self.addCleanup(responder.stop)
        conf = self.conf("".join(f"nameserver 127.0.0.{n}\n" for n in (2, 3, 4, 1)))
        status, out, err = self.lookup(conf, "www.corvane.test", "-p", str(responder.port), "-w",
                                       PATIENCE)
        self.assertEqual((status, out), (9, ""))
        self.assertEqual(err, "".join(f"corvane: 127.0.0.{n}: Server port refused the query. "
                                      "(error 1)\n" for n in (2, 3, 4)))
        self.assertEqual(responder.questions, [])

    def test_timeout_and_attempts(self):
        silent, port = silent_udp_port()
        self.addCleanup(silent.close)
        conf = self.conf("options timeout:1 attempts:2 ndots:3\nnameserver 127.0.0.1\n")
        note = "corvane: 127.0.0.1: Timeout expired. (error 1)\n"
        # Two rounds of one second; the options of the command outweigh the file's.
        for args, tries in (([], 2), (["--tries", "1"], 1), (["+tries=3", "-w", "1"], 3)):
            with self.subTest(args=args):
                self.assertEqual(self.lookup(conf, "www.corvane.test", "-p", str(port), *args),
                                 (9, "", note * tries))
                silent.setblocking(False)
                sent = 0
                while True:
                    try:
                        silent.recv(512)
                        sent += 1
                    except BlockingIOError:
                        break
                self.assertEqual(sent, tries)

    def test_use_vc_asks_over_tcp(self):
        # The responder has no TCP socket: over TCP its port refuses at once.
        [responder] = responders_on_one_port(rcode_only(0), ["127.0.0.1"])
        self.addCleanup(responder.stop)
        conf = self.conf("options use-vc\nnameserver 127.0.0.1\n")
        self.assertEqual(self.lookup(conf, "www.corvane.test", "-p", str(responder.port), "-w",
                                     PATIENCE),
                         (9, "", "corvane: 127.0.0.1: Server port refused the query. (error 1)\n"))
        self.assertEqual(responder.questions, [])
        # +notcp says otherwise.
        status, _, _ = self.lookup(conf, "www.corvane.test", "+notcp", "-p", str(responder.port),
                                   "-w", PATIENCE)
        self.assertEqual((status, len(responder.questions)), (4, 1))

    def test_rotate_starts_each_name_at_the_next_server(self):
        found = lambda name, qtype, qclass: (0, [(1, bytes([192, 0, 2, 1]))])  # noqa: E731
        first, second = responders_on_one_port(found, ["127.0.0.1", "127.0.0.2"])
        self.addCleanup(first.stop)
        self.addCleanup(second.stop)
        names = ["a.test", "b.test", "c.test"]
        for options, asked_first, asked_second in (
                ("", names, []), ("options rotate\n", ["a.test", "c.test"], ["b.test"])):
            with self.subTest(options=options):
                first.questions.clear()
                second.questions.clear()
                conf = self.conf(options + "nameserver 127.0.0.1\nnameserver 127.0.0.2\n")
                self.assertEqual(self.lookup(conf, *names, "-p", str(first.port), "-w", PATIENCE),
                                 (0, "192.0.2.1\n" * 3, ""))
                self.assertEqual([q[0] for q in first.questions], asked_first)
                self.assertEqual([q[0] for q in second.questions], asked_second)

    def test_search_and_domain_with_plus_search(self):
        def answer(name, qtype, qclass):
            return (0, [(1, bytes([192, 0, 2, 9]))]) if name == "host.b.test" else (3, [])
        [responder] = responders_on_one_port(answer, ["127.0.0.1"])
        self.addCleanup(responder.stop)
        search = "search a.test b.test.\nnameserver 127.0.0.1\n"
        nx = "corvane: 127.0.0.1: Non-existent domain (NXDOMAIN)\n"
        found = (0, "192.0.2.9\n", "")
        cases = [
            # dig's default is +nosearch: the name as it is.
            (search, ["host"], ["host"], (3, "", nx)),
            (search, ["host", "+search"], ["host.a.test", "host.b.test"], found),
            (search, ["host", "+search", "+nosearch"], ["host"], (3, "", nx)),
            # A name with a dot (ndots 1) is asked as it is first; a final dot keeps it so.
            (search, ["host.c", "+search"], ["host.c", "host.c.a.test", "host.c.b.test"],
             (3, "", nx)),
            (search, ["host.", "+search"], ["host"], (3, "", nx)),
            (search, ["host.c", "+search", "+ndots=2"],
             ["host.c.a.test", "host.c.b.test", "host.c"], (3, "", nx)),
            ("options ndots:0\n" + search, ["host", "+search"],
             ["host", "host.a.test", "host.b.test"], found),
            # The last search or domain line holds; domain gives one domain.
            (search + "domain b.test\n", ["host", "+search"], ["host.b.test"], found),
            ("domain a.test\n" + search, ["host", "+search"], ["host.a.test", "host.b.test"],
             found),
            # +domain=NAME: that domain alone, with +search on.
            (search, ["host", "+domain=b.test."], ["host.b.test"], found),
            (search, ["host", "+domain=c.test", "+nosearch"], ["host"], (3, "", nx)),
            # An address in simple mode asks its pointer, never under a domain.
            (search, ["192.0.2.9", "+search"], ["9.2.0.192.in-addr.arpa"], (3, "", nx)),
        ]
        for text, args, asked, expected in cases:
            with self.subTest(conf=text, args=args):
                responder.questions.clear()
                self.assertEqual(self.lookup(self.conf(text), *args, "-p", str(responder.port),
                                             "-w", PATIENCE), expected)
                self.assertEqual([q[0] for q in responder.questions], asked)
        # With the server given, the search list still comes from the file.
        responder.questions.clear()
        self.assertEqual(self.lookup(self.conf(search), "host", "+search",
                                     f"@127.0.0.1#{responder.port}", "-w", PATIENCE), found)
        self.assertEqual([q[0] for q in responder.questions], ["host.a.test", "host.b.test"])


class DecodeTest(unittest.TestCase):
    DNS = os.path.join(FIXTURES, "dns")

    def test_every_captured_answer_decodes(self):
        for name in sorted(os.listdir(self.DNS)):
            if not name.endswith(".bin"):
                continue
            with self.subTest(fixture=name):
                status, out, err = run("decode", os.path.join(self.DNS, name))
                self.assertEqual((status, err), (0, ""))
                ancount = int(re.search(r"ANSWER: (\d+)", out).group(1))
                self.assertEqual(len(answer_lines(out)), ancount)

    def test_lines_of_captured_answers(self):
        cases = {
            "a.bin": ["www.corvane.test.\t3600\tIN\tA\t192.0.2.1",
                      "www.corvane.test.\t3600\tIN\tA\t192.0.2.2"],
            "soa.bin": ["corvane.test.\t\t3600\tIN\tSOA\tns1.corvane.test. "
                        "hostmaster.corvane.test. 2024010101 7200 900 1209600 300"],
            "null.bin": ["null.corvane.test.\t3600\tIN\tNULL\t\\# 4 DEADBEEF"],
        }
        for name, lines in cases.items():
            with self.subTest(fixture=name):
                self.assertEqual(answer_lines(run("decode", os.path.join(self.DNS, name))[1]),
                                 lines)

    def test_standard_input_and_json(self):
        with open(os.path.join(self.DNS, "mx.bin"), "rb") as f:
            message = f.read()
        from_file = run("decode", os.path.join(self.DNS, "mx.bin"))
        self.assertEqual(run("decode", stdin=message), from_file)
        self.assertEqual(run("decode", "-", stdin=message), from_file)
        status, out, _ = run("decode", "--json", stdin=message)
        self.assertTrue(is_ascii(out), out)
        doc = json.loads(out)
        self.assertEqual(doc["status"], "NOERROR")
        self.assertEqual(doc["header"]["ID"], int.from_bytes(message[:2], "big"))
        self.assertEqual(doc["answer"][0]["RDATA"]["PREFERENCE"], 10)
        self.assertEqual(len(doc["additional"]), doc["header"]["ARCOUNT"])

    def test_hostile_messages_are_errors_not_crashes(self):
        header = bytes.fromhex("00018180")
        cases = [
            b"",
            b"abc",
            header + bytes.fromhex("0000000100000000"),  # an answer promised, none there
            # a name that points at itself
            header + bytes.fromhex("00000001 00000000 c00c 0001 0001 00000001 0004 01020304"
                                   .replace(" ", "")),
            header + bytes.fromhex("00010000 00000000 3f") + b"a" * 10,  # label past the end
            bytes(range(256)) * 4,
        ]
        for message in cases:
            with self.subTest(message=message[:24]):
                status, out, err = run("decode", stdin=message)
                self.assertEqual(status, 1, err)
                self.assertRegex(err, r"^corvane: standard input: .+ \(error \d+\)\n$")

    def test_names_the_walk_of_names_refuses_print_as_the_library_decodes_them(self):
        # The names are printed from their labels, walked by the library's one rule; where it
        # refuses a name that the specified decoder still takes (a retired label type, which it
        # reads as a pointer), the decoder's text is printed instead, escaped as every name is.
        question = b"\x01x\x04test\x00\x00\x01\x00\x01"
        cases = [
            ("pointer", b"\xc0\x0c", "x.test."),
            ("0x40 label type", b"\x40\x0c", "x.test."),
            ("0x80 label type", b"\x80\x0c", "x.test."),
            ("label, then pointer", b"\x03a\x20b\xc0\x0c", "a\\032b.x.test."),
        ]
        for what, owner, printed in cases:
            with self.subTest(what=what):
                message = (bytes.fromhex("000181800001000100000000") + question + owner
                           + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([192, 0, 2, 1]))
                status, out, err = run("decode", stdin=message)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual([line.split() for line in answer_lines(out)],
                                 [[printed, "60", "IN", "A", "192.0.2.1"]])

    def test_only_files_and_pipes_are_read_and_only_one_message_long(self):
        with open(os.path.join(self.DNS, "a.bin"), "rb") as f:
            message = f.read()
        expected = run("decode", os.path.join(self.DNS, "a.bin"))
        with tempfile.TemporaryDirectory() as scratch:
            cases = [
                (scratch, f"corvane: {scratch}: is a directory, not a file or pipe\n"),
                ("/dev/zero", "corvane: /dev/zero: is a character device, not a file or pipe\n"),
                ("/proc/self/mem", "corvane: /proc/self/mem: Input/output error\n"),
            ]
            for path, error in cases:
                with self.subTest(path=path):
                    self.assertEqual(run("decode", path), (1, "", error))
            # The longest message is read; one byte more is no message.
            longest = os.path.join(scratch, "longest.bin")
            with open(longest, "wb") as f:
                f.write(message.ljust(65535, b"\0"))
            self.assertEqual(run("decode", longest), expected)
            self.assertEqual(run("decode", stdin=message.ljust(65536, b"\0")),
                             (1, "", "corvane: standard input: more than 65535 bytes, so no DNS "
                                     "message\n"))
            # A named pipe is read to its end.
            fifo = os.path.join(scratch, "message")
            os.mkfifo(fifo)

            def write():
                with open(fifo, "wb") as f:
                    f.write(message)

            writer = threading.Thread(target=write)
            writer.start()
            try:
                self.assertEqual(run("decode", fifo), expected)
            finally:
                writer.join()
        # Standard input: a device is refused, a pipe and a file are read.
        for source, result in (("/dev/zero", (1, "", "corvane: standard input: is a character "
                                                     "device, not a file or pipe\n")),
                               (os.path.join(self.DNS, "a.bin"), expected)):
            with self.subTest(stdin=source), open(source, "rb") as f:
                p = subprocess.run([CLI, "decode"], stdin=f, capture_output=True, timeout=60)
                self.assertEqual((p.returncode, p.stdout.decode("latin-1"),
                                  p.stderr.decode("latin-1")), result)
        self.assertEqual(run("decode", stdin=message), expected)

    def test_a_result_that_cannot_be_written_is_a_failure(self):
        with open("/dev/full", "w") as full:
            p = subprocess.run([CLI, "decode", os.path.join(self.DNS, "a.bin")], stdout=full,
                               stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"corvane: standard output: write error\n")

    def test_a_missing_file_is_a_bad_argument(self):
        status, out, err = run("decode", os.path.join(self.DNS, "missing.bin"))
        self.assertEqual((status, out), (2, ""))
        self.assertIn("missing.bin: No such file or directory", err)
        self.assertIn("Run 'corvane decode --help' for usage.", err)


class ReadmeTest(unittest.TestCase):
    """The README's examples are copies of code that runs: the Python tour of the demo and the
    C++ example test."""

    ROOT = os.path.join(HERE, "..", "..")

    def blocks(self, language):
        with open(os.path.join(self.ROOT, "README.md")) as f:
            return re.findall(r"```" + language + r"\n(.*?)```", f.read(), re.S)

    def test_python_examples_are_parts_of_the_tours(self):
        tours = []
        for tour in ("tour.py", "modern.py"):
            with open(os.path.join(self.ROOT, "python", "examples", tour)) as f:
                tours.append(f.read())
        blocks = self.blocks("python")
        self.assertEqual(len(blocks), len(tours))
        for block, tour in zip(blocks, reversed(tours)):
            self.assertIn(block.replace("import corvane\n\n", "", 1), tour)

    def test_cpp_example_is_the_example_test(self):
        with open(os.path.join(self.ROOT, "tests", "library", "readme_example_test.cpp")) as f:
            source = f.read()
        body = source[source.index("// README begins\n") + 17:source.index("  // README ends")]
        body = "\n".join(line[2:] for line in body.splitlines()) + "\n"
        [block] = [b for b in self.blocks("cpp") if "CreateObject" in b]
        self.assertEqual(block.replace("#include <corvane/corvane.h>\n\n", "", 1), body)
        modern = source[source.index("// README modern begins\n") + 24:
                        source.index("  // README modern ends")]
        modern = "\n".join(line[2:] for line in modern.splitlines()) + "\n"
        [block] = [b for b in self.blocks("cpp") if "corvane::Resolver resolver" in b]
        self.assertEqual(block.replace("#include <corvane/corvane.h>\n\n", "", 1), modern)

    def test_commands_are_the_demos(self):
        with open(os.path.join(self.ROOT, "scripts", "demo")) as f:
            demo = re.sub(r"\\\n\s*", "", f.read())
        shown = [re.sub(r'"\$\w+_port"', "PORT", line.split("show ", 1)[1])
                 for line in demo.splitlines() if line.strip().startswith("show corvane")]
        [console] = self.blocks("console")
        typed = [re.sub(r"--port \d+|127\.0\.0\.1 \d+", lambda m: m.group(0).rsplit(" ", 1)[0]
                        + " PORT", line[2:])
                 for line in console.splitlines() if line.startswith("$ corvane")]
        self.assertEqual(typed, shown)


class HelpTest(unittest.TestCase):
    def test_the_man_page_is_installed_and_names_every_option(self):
        prefix = os.path.dirname(os.path.dirname(os.path.abspath(CLI)))
        page = os.path.join(prefix, "share", "man", "man1", "corvane.1")
        with open(page) as f:
            text = f.read().replace("\\-", "-")
        for command in ("lookup", "whois", "telnet", "decode"):
            _, out, _ = run(command, "--help")
            for option in set(re.findall(r"--[a-z][a-z-]+", out)) - {"--help"}:
                with self.subTest(command=command, option=option):
                    self.assertIn(option, text)

    def test_help_and_version(self):
        status, out, _ = run("--version")
        self.assertEqual(status, 0)
        self.assertRegex(out, r"^corvane \d+\.\d+\.\d+\n$")
        for command in ([], ["lookup"], ["whois"], ["telnet"], ["decode"]):
            with self.subTest(command=command):
                status, out, err = run(*command, "--help")
                self.assertEqual((status, err), (0, ""))
                self.assertIn("Usage:", out)
        status, out, err = run()
        self.assertEqual((status, out), (2, ""))
        status, out, err = run("frobnicate")
        self.assertEqual((status, out), (2, ""))

    def test_a_bad_argument_points_at_the_help_of_its_command(self):
        refusing, port = refusing_tcp_port()
        with refusing:
            cases = [
                ([], "corvane"),
                (["frobnicate"], "corvane"),
                (["lookup"], "corvane lookup"),  # no NAME
                (["lookup", "x", "--server", "127.0.0.1", "--frobnicate"], "corvane lookup"),
                (["whois", "x", "--host", "127.0.0.1", "--port", "0"], "corvane whois"),
                # refused while the steps are put in order, after parsing
                (["telnet", "127.0.0.1", str(port), "--give-up", "1"], "corvane telnet"),
                (["decode", "--json", "a.bin", "b.bin"], "corvane decode"),
            ]
            for args, command in cases:
                with self.subTest(args=args):
                    status, out, err = run(*args)
                    self.assertEqual((status, out), (2, ""), err)
                    self.assertTrue(err.endswith(f"\nRun '{command} --help' for usage.\n"), err)


if __name__ == "__main__":
    unittest.main()
