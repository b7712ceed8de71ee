"""`corvane lookup -f`, the batch mode, as a user runs it: the names of a file or of standard
input asked of the Knot fixture's bulk.corvane.test (n0 ... n9999, each an A record 198.18.H.L,
an AAAA 2001:db8::N on every tenth), in each output form, with its exit statuses, its progress
line on a terminal and a reader that goes away."""

import json
import struct
import os
import pty
import select
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_cli import (CLI, RawResponder, WithKnot, a_record, answer_to, drain,  # noqa: E402
                      run, silent_udp_port)

COUNT = 10000
# The first try's wait: a datagram lost on a busy loopback is asked again after it, and later
# tries wait longer still, so this bounds what a loss costs, not whether a name is answered.
FIRST_WAIT = "5"


def bulk_name(n):
    return f"n{n}.bulk.corvane.test"


def bulk_address(n):
    return f"198.18.{n >> 8}.{n & 255}"


def names_text(numbers):
    return "".join(bulk_name(n) + "\n" for n in numbers)


class BatchTest(WithKnot):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.TemporaryDirectory()
        cls.names = os.path.join(cls.work.name, "names.txt")
        with open(cls.names, "w") as f:
            f.write(names_text(range(COUNT)))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()
        super().tearDownClass()

    def batch(self, *args, **kwargs):
        return self.lookup("--timeout", FIRST_WAIT, "-f", *args, **kwargs)

    def test_ten_thousand_names_in_input_order(self):
        status, out, err = self.batch(self.names)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.splitlines(),
                         [f"{bulk_name(n)}\tNOERROR\t{bulk_address(n)}" for n in range(COUNT)])

    def test_ten_thousand_names_in_object_mode(self):
        status, out, err = self.batch(self.names, "--records")
        self.assertEqual((status, err), (0, ""))
        expected = []
        for n in range(COUNT):
            expected += [[";;", bulk_name(n), "NOERROR"],
                         [bulk_name(n) + ".", "3600", "IN", "A", bulk_address(n)]]
        self.assertEqual([line.split() for line in out.splitlines()], expected)
        self.assertEqual(out.splitlines()[1], f"{bulk_name(0)}.\t3600\tIN\tA\t198.18.0.0")

    def test_over_tcp_and_from_a_server_given_by_name(self):
        # localhost is in /etc/hosts (127.0.0.1 first), where Knot listens; it is looked up once.
        expected = [f"{bulk_name(n)}\tNOERROR\t{bulk_address(n)}" for n in range(200)]
        for server in ([], ["--server", "localhost"], [f"@localhost#{self.knot.port}"]):
            for transport in ([], ["--tcp"]):
                with self.subTest(server=server, transport=transport):
                    args = ["lookup", "--timeout", FIRST_WAIT, "-f", "-", *transport]
                    if not server:
                        args += self.server
                    elif server[0] == "--server":
                        args += [*server, "--port", str(self.knot.port)]
                    else:
                        args += server
                    status, out, err = run(*args, stdin=names_text(range(200)).encode())
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(out.splitlines(), expected)

    def test_unordered_gives_every_answer_once(self):
        status, out, err = self.batch(self.names, "--unordered")
        self.assertEqual((status, err), (0, ""))
        lines = out.splitlines()
        self.assertEqual(len(lines), COUNT)
        self.assertEqual(sorted(lines), sorted(f"{bulk_name(n)}\tNOERROR\t{bulk_address(n)}"
                                               for n in range(COUNT)))

    def test_standard_input_json_lines_and_a_type_per_line(self):
        lines = ["# a comment, then a blank line", "",
                 f"{bulk_name(10)} AAAA", f"{bulk_name(11)} AAAA", bulk_name(12),
                 "nothere.bulk.corvane.test", "192.0.2.1", f"  {bulk_name(13)}\tA  ",
                 "corvane.test MX", "a..b", f"{bulk_name(14)} NOSUCHTYPE",
                 f"{bulk_name(15)} A extra", "\\046-46.escapes.corvane.test TXT"]
        status, out, err = self.batch("-", "--json", stdin="\n".join(lines).encode())
        self.assertEqual(status, 1)  # lines that are no questions, every name answered
        docs = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([(d["name"], d["status"], d.get("answers")) for d in docs], [
            (bulk_name(10), "NOERROR", ["2001:db8::a"]),
            (bulk_name(11), "NOERROR", []),
            (bulk_name(12), "NOERROR", [bulk_address(12)]),
            ("nothere.bulk.corvane.test", "NXDOMAIN", []),
            ("192.0.2.1", "NOERROR", ["www.corvane.test"]),  # an address asks its PTR
            (bulk_name(13), "NOERROR", [bulk_address(13)]),
            ("corvane.test", "NOERROR", ["10 mail.corvane.test."]),
            ("a..b", "ERROR", None),
            (bulk_name(14), "ERROR", None),
            (bulk_name(15), "ERROR", None),
            ("\\.-46.escapes.corvane.test", "NOERROR", ['"46"']),
        ])
        self.assertEqual([d["error"] for d in docs if d["status"] == "ERROR"], [
            "no domain name (an empty label, a label over 63 bytes, a name over 255 bytes, or "
            "a bad escape)", "unknown type NOSUCHTYPE", "more than NAME and TYPE on the line"])
        # Each reason on standard error too, with its line.
        self.assertEqual(err.splitlines(), [
            "corvane: line 10: a..b: no domain name (an empty label, a label over 63 bytes, a "
            "name over 255 bytes, or a bad escape)",
            "corvane: line 11: n14.bulk.corvane.test: unknown type NOSUCHTYPE",
            "corvane: line 12: n15.bulk.corvane.test: more than NAME and TYPE on the line"])

    def test_object_mode_json_lines_hold_the_sections(self):
        status, out, _ = self.batch("-", "--json", "-t", "MX",
                                    stdin=b"corvane.test\nnothere.corvane.test\n")
        self.assertEqual(status, 0)
        first, second = [json.loads(line) for line in out.splitlines()]
        self.assertEqual((first["name"], first["status"]), ("corvane.test", "NOERROR"))
        self.assertEqual([r["text"] for r in first["answer"]], ["10 mail.corvane.test."])
        # As a single lookup's JSON has it: the server's OPT record last.
        self.assertEqual([r["TYPE"] for r in first["additional"]], ["A", "AAAA", "OPT"])
        self.assertEqual((second["status"], [r["TYPE"] for r in second["authority"]]),
                         ("NXDOMAIN", ["SOA"]))

    def test_a_line_too_long_and_a_last_line_without_its_end(self):
        text = f"{bulk_name(1)}\r\n{'x' * 100000}\n{bulk_name(2)}".encode()  # CR LF too
        status, out, err = self.batch("-", stdin=text)
        self.assertEqual(status, 1)
        self.assertEqual(out.splitlines(), [f"{bulk_name(1)}\tNOERROR\t{bulk_address(1)}",
                                            "-\tERROR\t",
                                            f"{bulk_name(2)}\tNOERROR\t{bulk_address(2)}"])
        self.assertEqual(err, "corvane: line 2: -: line longer than 2048 bytes\n")

    def test_a_line_with_a_control_byte_asks_nothing(self):
        # Cut at its NUL, the first line would ask for the pointer of 192.0.2.1; the bytes of
        # each line reach the output and the terminal only escaped.
        lines = [b"192.0.2.1\0\r10.6.6.66", b"\x1b[2Jwww.corvane.test", b"www.corvane.test\x7f",
                 b"www.corvane.test A\0", bulk_name(1).encode()]
        status, out, err = self.batch("-", stdin=b"\n".join(lines) + b"\n")
        self.assertEqual(status, 1)
        shown = ["192.0.2.1\\000\\01310.6.6.66", "\\027[2Jwww.corvane.test",
                 "www.corvane.test\\127", "www.corvane.test"]
        self.assertEqual(out.splitlines(), [f"{name}\tERROR\t" for name in shown]
                         + [f"{bulk_name(1)}\tNOERROR\t{bulk_address(1)}"])
        self.assertEqual(err.splitlines(), [
            f"corvane: line {n}: {name}: the line holds the control byte {byte} (write a "
            "name's bytes as \\DDD)"
            for n, name, byte in ((1, shown[0], "\\000"), (2, shown[1], "\\027"),
                                  (3, shown[2], "\\127"), (4, shown[3], "\\000"))])
        # The JSON Lines hold the reason too.
        status, out, _ = self.batch("-", "--json", stdin=lines[0] + b"\n")
        self.assertEqual(json.loads(out)["error"],
                         "the line holds the control byte \\000 (write a name's bytes as \\DDD)")

    def test_the_configured_nameservers_are_asked(self):
        with tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
            conf.write("nameserver 127.0.0.1\n")
            conf.flush()
            status, out, err = run("lookup", "-f", "-", "--port", str(self.knot.port),
                                   "-w", FIRST_WAIT, stdin=names_text(range(3)).encode(),
                                   env={"CORVANE_RESOLV_CONF": conf.name})
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.splitlines(),
                         [f"{bulk_name(n)}\tNOERROR\t{bulk_address(n)}" for n in range(3)])


def txt_record(*strings):
    data = b"".join(bytes([len(s)]) + s for s in strings)
    return b"\xc0\x0c" + struct.pack(">HHIH", 16, 1, 60, len(data)) + data


class BatchColumnsTest(unittest.TestCase):
    """Simple mode's line holds each record's data in a column of its own, and a truncated
    answer that stands says so in every form."""

    def batch(self, responder, text, *args):
        return run("lookup", "-f", "-", f"@127.0.0.1#{responder.port}", "-w", "60", *args,
                   stdin=text.encode())

    def test_each_record_in_a_column_of_its_own(self):
        # "a b" holds a blank: joined by blanks, the two records could not be told apart.
        records = txt_record(b"a b") + txt_record(b"c\td", b"e")
        responder = RawResponder(lambda q: answer_to(q, 0, records, 2))
        self.addCleanup(responder.stop)
        status, out, err = self.batch(responder, "x.test TXT\n")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, 'x.test\tNOERROR\t"a b"\t"c\\009d" "e"\n')
        self.assertEqual(out.rstrip("\n").split("\t")[2:], ['"a b"', '"c\\009d" "e"'])

    def test_a_truncated_answer_that_stands_is_marked(self):
        # TC set, one address of more; nothing listens on the TCP port, so the retry over TCP
        # fails (or, with --no-tcp-fallback, is never made) and the truncated answer stands.
        def reply(query):
            answer = bytearray(answer_to(query, 0, a_record([192, 0, 2, 1]), 1))
            answer[2] |= 0x02
            return bytes(answer)
        responder = RawResponder(reply)
        self.addCleanup(responder.stop)
        for args in ([], ["--no-tcp-fallback"]):
            with self.subTest(args=args):
                status, out, _ = self.batch(responder, "www.corvane.test\n", *args)
                self.assertEqual((status, out),
                                 (0, "www.corvane.test\tNOERROR,TRUNCATED\t192.0.2.1\n"))
                status, out, _ = self.batch(responder, "www.corvane.test\n", "--records", *args)
                self.assertEqual(out.splitlines(), [
                    ";; www.corvane.test NOERROR,TRUNCATED",
                    "www.corvane.test.\t60\tIN\tA\t192.0.2.1"])
                status, out, _ = self.batch(responder, "www.corvane.test\n", "--json", *args)
                doc = json.loads(out)
                self.assertEqual((doc["status"], doc["truncated"]), ("NOERROR", True))


    def test_a_malformed_answer_is_an_error_line_at_once(self):
        # The server's answer whose RDLENGTH runs past the datagram: the line says ERROR with
        # the reason on stderr, never TIMEOUT after every try; the names beside it are answered.
        def reply(query):
            answer = answer_to(query, 0, a_record([192, 0, 2, 1]), 1)
            if b"\x03bad" in query:
                answer = answer[:-6] + struct.pack(">H", 40) + answer[-4:]
            return answer
        responder = RawResponder(reply)
        self.addCleanup(responder.stop)
        status, out, err = run("lookup", "-f", "-", f"@127.0.0.1#{responder.port}", "-w", "20",
                               "+tries=1", stdin=b"ok.test\nbad.test\n")
        self.assertEqual((status, out), (1, "ok.test\tNOERROR\t192.0.2.1\nbad.test\tERROR\t\n"))
        self.assertEqual(err, "corvane: bad.test: Malformed DNS message: a record's RDLENGTH runs "
                              "past the end of the message. (error 1)\n")

def with_header(answer, counts):
    """The answer with its section counts (answer, authority, additional) set."""
    return answer[:6] + struct.pack(">HHH", *counts) + answer[12:]


def opt_record(ttl=0, options=b""):
    return b"\0" + struct.pack(">HHIH", 41, 1232, ttl, len(options)) + options


SOA = (b"\xc0\x0c" + struct.pack(">HHIH", 6, 1, 60, 22) + b"\x00\x00" +
       struct.pack(">IIIII", 1, 2, 3, 4, 5))
def ptr_record(name):
    return b"\xc0\x0c" + struct.pack(">HHIH", 12, 1, 60, len(name)) + name


WWW = b"\x03www\x07corvane\x04test\x00"
OWNED = WWW + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([192, 0, 2, 9])


class BatchAnswerShapesTest(unittest.TestCase):
    """Simple mode's line of an answer to A or PTR, for shapes at and past the plainest one
    (addresses and written-out names owned by the question through a pointer, a bare OPT
    record): each prints as the whole message decodes, a fault in any record included."""

    CASES = [
        # (what, records after the question, counts, rcode, line)
        ("two addresses", a_record([192, 0, 2, 1]) + a_record([192, 0, 2, 200]), (2, 0, 0), 0,
         "www.corvane.test\tNOERROR\t192.0.2.1\t192.0.2.200"),
        ("no answer", b"", (0, 0, 0), 0, "www.corvane.test\tNOERROR\t"),
        ("a bare OPT record", a_record([10, 0, 0, 1]) + opt_record(), (1, 0, 1), 0,
         "www.corvane.test\tNOERROR\t10.0.0.1"),
        ("an OPT record with an option", a_record([10, 0, 0, 1]) +
         opt_record(options=b"\x00\x0a\x00\x08" + bytes(8)), (1, 0, 1), 0,
         "www.corvane.test\tNOERROR\t10.0.0.1"),
        ("an extended RCODE", a_record([10, 0, 0, 1]) + opt_record(ttl=1 << 24), (1, 0, 1), 0,
         "www.corvane.test\tBADVERS\t10.0.0.1"),
        ("an authority record", a_record([10, 0, 0, 2]) + SOA, (1, 1, 0), 0,
         "www.corvane.test\tNOERROR\t10.0.0.2"),
        ("an owner written out", OWNED, (1, 0, 0), 0, "www.corvane.test\tNOERROR\t192.0.2.9"),
        # An A record of class CH holds a name and an address (dig's CH A): these four bytes are
        # none, and as dig refuses such a message, so is its line an error.
        ("class CH", a_record([10, 0, 0, 3], klass=3), (1, 0, 0), 0,
         "www.corvane.test\tERROR\t"),
        ("NXDOMAIN with an address", a_record([10, 0, 0, 4]), (1, 0, 0), 3,
         "www.corvane.test\tNXDOMAIN\t10.0.0.4"),
        ("a byte after the records", a_record([10, 0, 0, 5]) + b"\0", (1, 0, 0), 0,
         "www.corvane.test\tNOERROR\t10.0.0.5"),
        ("address data of 5 bytes", b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 5) + bytes(5),
         (1, 0, 0), 0, "www.corvane.test\tNOERROR\t0.0.0.0"),
        ("a bad record after the addresses", a_record([10, 0, 0, 7]) + b"\xc0\xff" +
         struct.pack(">HHIH", 1, 1, 60, 4) + bytes(4), (2, 0, 0), 0,
         "www.corvane.test\tERROR\t"),
        # Asked for an address's name, and in an answer to A: names and addresses alike.
        ("a name written out", ptr_record(WWW), (1, 0, 0), 0,
         "192.0.2.1\tNOERROR\twww.corvane.test"),
        ("names and an address", ptr_record(WWW) + a_record([10, 0, 0, 8]) +
         ptr_record(b"\x01m\x00") + opt_record(), (3, 0, 1), 0,
         "192.0.2.1\tNOERROR\twww.corvane.test\t10.0.0.8\tm"),
        ("a name through a pointer", ptr_record(b"\x03www\xc0\x0c"), (1, 0, 0), 0,
         "192.0.2.1\tNOERROR\twww.1.2.0.192.in-addr.arpa"),
        ("a dot and a blank in a label", ptr_record(b"\x03a.b\x02c \x00"), (1, 0, 0), 0,
         "192.0.2.1\tNOERROR\ta\\.b.c\\032"),
        ("the root", ptr_record(b"\x00"), (1, 0, 0), 0, "192.0.2.1\tNOERROR\t."),
        ("a byte after the name", ptr_record(WWW + b"\x00"), (1, 0, 0), 0,
         "192.0.2.1\tNOERROR\twww.corvane.test"),
        ("a name in an answer to A", a_record([10, 0, 0, 9]) + ptr_record(WWW), (2, 0, 0), 0,
         "www.corvane.test\tNOERROR\t10.0.0.9\twww.corvane.test"),
    ]

    def test_each_shape_prints_as_the_message_decodes(self):
        for what, records, counts, rcode, line in self.CASES:
            with self.subTest(what):
                responder = RawResponder(
                    lambda q: with_header(answer_to(q, rcode, records, 0), counts))
                self.addCleanup(responder.stop)
                status, out, err = run("lookup", "-f", "-", f"@127.0.0.1#{responder.port}",
                                       "--no-tcp-fallback",
                                       stdin=line.split("\t")[0].encode() + b"\n")
                self.assertEqual(out, line + "\n", err)
                self.assertEqual(status, 1 if "ERROR\t" in line.replace("NOERROR", "") else 0)
                # The JSON line of simple mode tells the same.
                _, out, _ = run("lookup", "-f", "-", f"@127.0.0.1#{responder.port}",
                                "--no-tcp-fallback", "--json",
                                stdin=line.split("\t")[0].encode() + b"\n")
                doc = json.loads(out)
                name, shown_status, *answers = line.split("\t")
                self.assertEqual((doc["name"], doc["status"]), (name, shown_status))
                if shown_status != "ERROR":
                    self.assertEqual(doc["answers"], answers if answers != [""] else [])


class BatchExitStatusTest(WithKnot):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.silent, cls.silent_port = silent_udp_port()

    @classmethod
    def tearDownClass(cls):
        cls.silent.close()
        super().tearDownClass()

    def silent_batch(self, text, *args):
        return run("lookup", "-f", "-", f"@127.0.0.1#{self.silent_port}", "-w", "1", "--tries",
                   "1", *args, stdin=text.encode())

    def test_every_name_replied_whatever_its_status(self):
        status, out, _ = self.lookup("--timeout", FIRST_WAIT, "-f", "-",
                                     stdin=b"nothere.bulk.corvane.test\nwww.corvane.test TXT\n")
        self.assertEqual((status, out), (0, "nothere.bulk.corvane.test\tNXDOMAIN\t\n"
                                            "www.corvane.test\tNOERROR\t\n"))

    def test_a_silent_server_is_no_reply(self):
        for args, lines in (([], [f"{bulk_name(1)}\tTIMEOUT\t", f"{bulk_name(2)}\tTIMEOUT\t"]),
                            (["--records"], [f";; {bulk_name(1)} TIMEOUT",
                                             f";; {bulk_name(2)} TIMEOUT"])):
            with self.subTest(args=args):
                status, out, err = self.silent_batch(names_text([1, 2]), *args)
                self.assertEqual((status, out.splitlines(), err), (9, lines, ""))
        status, out, _ = self.silent_batch(names_text([1]), "--json")
        self.assertEqual((status, json.loads(out)), (9, {"name": bulk_name(1),
                                                         "status": "TIMEOUT"}))
        # A silent name outweighs a line that is no name.
        status, out, _ = self.silent_batch(names_text([1]) + "a..b\n")
        self.assertEqual((status, out.splitlines()), (9, [f"{bulk_name(1)}\tTIMEOUT\t",
                                                          "a..b\tERROR\t"]))

    def test_the_configurations_attempts_and_timeout(self):
        def drained():
            return drain(self.silent)
        drained()
        with tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
            conf.write("options attempts:2 timeout:1\nnameserver 127.0.0.1\n")
            conf.flush()
            for args, sent in (([], 2), (["--tries", "1"], 1)):
                with self.subTest(args=args):
                    status, out, _ = run("lookup", "-f", "-", "-p", str(self.silent_port), *args,
                                         stdin=names_text([1]).encode(),
                                         env={"CORVANE_RESOLV_CONF": conf.name})
                    self.assertEqual((status, out), (9, f"{bulk_name(1)}\tTIMEOUT\t\n"))
                    self.assertEqual(drained(), sent)

    def test_a_silent_server_beside_one_that_answers(self):
        # Asked in turn; a server that does not answer is passed over while the other does.
        status, out, err = run("lookup", "-f", "-", f"@127.0.0.1#{self.silent_port}",
                               f"@127.0.0.1#{self.knot.port}", "-w", "1",
                               stdin=names_text(range(20)).encode())
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.splitlines(),
                         [f"{bulk_name(n)}\tNOERROR\t{bulk_address(n)}" for n in range(20)])

    def test_usage_errors(self):
        with tempfile.TemporaryDirectory() as directory:
            missing = os.path.join(directory, "not-there.txt")
            cases = [
                (["-f", "-", "www.corvane.test"], "-f takes the place of NAME"),
                (["-f", "-", "-x", "192.0.2.1"], "excludes"),
                (["--parallel", "10", "www.corvane.test"], "requires"),  # batch options need -f
                (["--unordered", "www.corvane.test"], "requires"),
                (["-f", "-", "--parallel", "0"], "--parallel"),
                (["-f", "-", "--tries", "0"], "--tries"),
                (["-f", "-", "--timeout", "0"], "--timeout: Value 0 not in range 1 to 65535"),
                (["-f", "-", "MX", "+short"], "-f prints its own forms"),
                (["-f", "-", "-q", "www.corvane.test"], "excludes"),
                (["-f", "-", "+frob"], "+frob: unknown option"),
                (["-f", missing], f"{missing}: No such file or directory"),
                (["-f", directory], f"{directory}: is a directory"),
            ]
            for args, message in cases:
                with self.subTest(args=args):
                    server = [] if any(a.startswith("@") for a in args) else ["@127.0.0.1"]
                    status, out, err = run("lookup", *args, *server, stdin=b"")
                    self.assertEqual((status, out), (2, ""), err)
                    self.assertIn(message, err)
                    self.assertIn("Run 'corvane lookup --help' for usage.", err)


class BatchSessionTest(WithKnot):
    """What a person at a terminal sees, and a pipeline that stops reading."""

    def command(self, *args):
        return [CLI, "lookup", *self.server, "--timeout", FIRST_WAIT, "-f", *args]

    def with_stderr_on_a_terminal(self, args, stdin, stdout_too=False):
        """Runs the command with standard error (and `stdout_too`, standard output) on a
        pseudo-terminal: (status, stdout, what the terminal showed)."""
        master, slave = pty.openpty()
        out = tempfile.TemporaryFile()  # read only at the end: a pipe would fill and block it
        try:
            p = subprocess.Popen(self.command(*args), stdin=stdin,
                                 stdout=slave if stdout_too else out, stderr=slave)
            os.close(slave)
            shown = b""
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], 1)
                if not ready:
                    if p.poll() is not None:
                        break
                    continue
                try:
                    data = os.read(master, 65536)
                except OSError:  # the other side closed
                    break
                if not data:
                    break
                shown += data
            p.wait(timeout=60)
            out.seek(0)
            printed = out.read()
        finally:
            os.close(master)
            out.close()
        # The terminal writes each line end as CR LF.
        return p.returncode, printed, shown.decode("latin-1").replace("\r\n", "\n")

    def test_progress_on_a_terminal(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as names:
            names.write(names_text(range(COUNT)))
            names.flush()
            status, out, shown = self.with_stderr_on_a_terminal([names.name], subprocess.DEVNULL)
        self.assertEqual(status, 0)
        self.assertEqual(len(out.splitlines()), COUNT)
        # Rewritten in place, and at the end the whole count with no failure, on a line ended.
        self.assertTrue(shown.startswith("\r"), shown[:200])
        last = shown.rsplit("\r", 1)[1]
        self.assertRegex(last, r"^10000/10000 names, \d+/s, 0 failed, 0:00 left\x1b\[K\r?\n$")

    def test_the_progress_line_is_erased_before_results_on_the_same_terminal(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as names:
            names.write(names_text(range(2000)))
            names.flush()
            status, _, shown = self.with_stderr_on_a_terminal([names.name], subprocess.DEVNULL,
                                                              stdout_too=True)
        self.assertEqual(status, 0)
        # Each result line starts at the start of the line, or right after the progress line
        # was taken away ("\r" and erase to the end of the line): never after its figures.
        results = [line for line in shown.split("\n") if "\tNOERROR\t" in line]
        self.assertEqual(len(results), 2000)
        for line in results:
            self.assertRegex(line, r"^(?:.*\r\x1b\[K)?n\d+\.bulk\.corvane\.test\tNOERROR\t[\d.]+$")
        self.assertIn(" names, ", shown)

    def test_progress_of_a_pipe_has_no_total(self):
        r, w = os.pipe()
        writer = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=w)
        os.close(w)
        try:
            writer.stdin.write(names_text(range(100)).encode())
            writer.stdin.close()
            status, out, shown = self.with_stderr_on_a_terminal(["-"], r)
        finally:
            os.close(r)
            writer.wait(timeout=60)
        self.assertEqual((status, len(out.splitlines())), (0, 100))
        last = shown.rsplit("\r", 1)[1]
        self.assertRegex(last, r"^100 names, \d+/s, 0 failed\x1b\[K\r?\n$")

    def test_no_progress_when_standard_error_is_no_terminal(self):
        status, out, err = self.lookup("--timeout", FIRST_WAIT, "-f", "-",
                                       stdin=names_text(range(100)).encode())
        self.assertEqual((status, err, len(out.splitlines())), (0, "", 100))

    def test_a_reader_that_goes_away_ends_it_quietly(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as names:
            names.write(names_text(range(COUNT)))
            names.flush()
            for mode in ([], ["--records"], ["--json"]):
                with self.subTest(mode=mode):
                    command = subprocess.Popen(self.command(names.name, *mode),
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    head = subprocess.Popen(["head", "-1"], stdin=command.stdout,
                                            stdout=subprocess.PIPE)
                    command.stdout.close()
                    out, _ = head.communicate(timeout=60)
                    _, err = command.communicate(timeout=60)
                    self.assertEqual((command.returncode, err), (0, b""))
                    self.assertIn(bulk_name(0).encode(), out)

    def test_answers_come_while_the_input_is_still_open(self):
        # A slow writer: each name is answered as soon as it has come, not once input ends.
        p = subprocess.Popen(self.command("-"), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        try:
            for n in range(3):
                p.stdin.write((bulk_name(n) + "\n").encode())
                p.stdin.flush()
                ready, _, _ = select.select([p.stdout], [], [], 60)
                self.assertTrue(ready, f"no answer for {bulk_name(n)} while the input is open")
                self.assertEqual(p.stdout.readline().decode(),
                                 f"{bulk_name(n)}\tNOERROR\t{bulk_address(n)}\n")
            p.stdin.close()
            self.assertEqual(p.stdout.read(), b"")
            self.assertEqual((p.wait(timeout=60), p.stderr.read()), (0, b""))
        finally:
            p.kill()
            p.wait()
            p.stdout.close()
            p.stderr.close()

    def test_a_long_stream_in_bounded_memory(self):
        # The input is read as it comes, never whole: ten times as many names through a pipe
        # take no more memory than a short list, beyond a small allowance.
        # A sanitizer build holds freed memory back for a while, by volume; without that hold
        # its figures are comparable too.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = {**os.environ, "ASAN_OPTIONS": (asan + ":" if asan else "")
               + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}

        def peak_kib(count):
            p = subprocess.Popen(self.command("-", "--parallel", "200"), stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
            for start in range(0, count, COUNT):
                p.stdin.write(names_text(range(min(COUNT, count - start))).encode())
            p.stdin.close()
            err = p.stderr.read()
            _, _, usage = os.wait4(p.pid, 0)
            p.returncode = 0
            self.assertEqual(err, b"")
            return usage.ru_maxrss
        small, large = peak_kib(COUNT), peak_kib(10 * COUNT)
        self.assertLess(large, small + 16 * 1024, (small, large))


if __name__ == "__main__":
    unittest.main()
