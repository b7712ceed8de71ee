"""`corvane whois` and `corvane telnet` as whois(1) and nc/pexpect users expect them: the whole
referral chain with its headings, failures that name their server and keep what arrived, output
that streams while the script waits, waits that look past earlier matches, RE2 patterns, a
closed pipe and Ctrl-C. The installed command ($CORVANE_CLI) against loopback TCP servers."""

import os
import pty
import random
import select
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)
import servers  # noqa: E402
from test_cli import CLI, PATIENCE, refusing_tcp_port, run  # noqa: E402


class _Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def quietly(session, connection):
    """Runs a session; a client that went away early (the point of some tests) ends it."""
    try:
        session(connection)
    except OSError:
        pass


def serve(sessions, ports=None):
    """TCP servers on one drawn port, one per (address, session(connection)); returns the port
    and a function that stops them. A port another process takes first is drawn again. `ports`
    gives the ports to try in turn; by default 20 drawn below 32768."""
    if ports is None:
        ports = (servers.free_port(list(sessions)) for _ in range(20))
    for port in ports:
        started = []
        try:
            for address, session in sessions.items():
                handler = type("Handler", (socketserver.BaseRequestHandler,),
                               {"handle": lambda self, s=session: quietly(s, self.request)})
                started.append(_Server((address, port), handler))
        except OSError:
            for server in started:
                server.server_close()
            continue
        for server in started:
            threading.Thread(target=server.serve_forever, daemon=True).start()

        def stop():
            for server in started:
                server.shutdown()
                server.server_close()
        return port, stop
    raise RuntimeError("no free port for the sessions")


def serve_high(sessions):
    """As serve, on a port above 32767 (and above the kernel's ephemeral range)."""
    return serve(sessions, random.sample(range(61000, 65536), 50))


def wait_for_close(connection):
    """Holds the connection open until the client closes it."""
    try:
        while connection.recv(4096):
            pass
    except OSError:
        pass


def read_until_end(stream, deadline):
    """Yields what comes from a pipe or pty until it ends, with the monotonic time of each
    piece."""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], deadline - time.monotonic())
        if not ready:
            break
        try:
            data = os.read(stream, 65536)
        except OSError:  # a pty whose other side closed
            break
        if not data:
            break
        yield time.monotonic(), data


# ---- WHOIS ----

# Each server's reply to each name: a chain of two (.1 -> .2), a chain of three (.1 -> .2 -> .3),
# and a referral to 127.0.0.4, where nothing listens. Replies end lines with CR LF, one holds a
# lone CR (kept) and one has no line end at all.
CHAIN = {
    "two.test": {"127.0.0.1": "Domain: TWO.TEST\r\nWhois Server: 127.0.0.2\r\n",
                 "127.0.0.2": "Registrant: Two\r\nNote: a\rb\r\n"},
    "three.test": {"127.0.0.1": "Domain: THREE.TEST\r\nWhois Server: 127.0.0.2\r\n",
                   "127.0.0.2": "Registrar: Middle\r\nWhois Server: 127.0.0.3\r\n",
                   "127.0.0.3": "Registrant: Three"},
    "broken.test": {"127.0.0.1": "Domain: BROKEN.TEST\r\nWhois Server: 127.0.0.4\r\n"},
}


def whois_session(address):
    def session(connection):
        query = servers.read_line(connection).decode("latin-1").strip()
        connection.sendall(CHAIN.get(query, {}).get(address, "No match.\r\n").encode("latin-1"))
    return session


def headings(*servers):
    """The chain headings whois writes to standard error for `servers` asked in turn."""
    lines = []
    for n, server in enumerate(servers):
        if n:
            lines.append(f"[Redirected to {server}]\n")
        lines.append(f"[Querying {server}]\n")
    return "".join(lines)


REFUSED = "WinSock could not connect. (connect: Connection refused)"
WHOIS = shutil.which("whois")


class WhoisChainTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port, cls.stop = serve({a: whois_session(a)
                                    for a in ("127.0.0.1", "127.0.0.2", "127.0.0.3")})
        cls.host = ["--host", "127.0.0.1", "--port", str(cls.port), "--timeout", PATIENCE]

    @classmethod
    def tearDownClass(cls):
        cls.stop()

    def test_every_reply_of_the_chain_and_its_headings_apart(self):
        two = ("Domain: TWO.TEST\nWhois Server: 127.0.0.2\n", "Registrant: Two\nNote: a\rb\n")
        three = ("Domain: THREE.TEST\nWhois Server: 127.0.0.2\n",
                 "Registrar: Middle\nWhois Server: 127.0.0.3\n", "Registrant: Three")
        ends_at_two = "corvane: 127.0.0.2: refers to 127.0.0.3: not followed past --max-hops 1\n"
        cases = [
            # Referrals are followed without -r; -r and --recurse are still taken.
            (["two.test"], "".join(two), headings("127.0.0.1", "127.0.0.2")),
            (["two.test", "--recurse"], "".join(two), headings("127.0.0.1", "127.0.0.2")),
            (["three.test", "-r"], "".join(three),
             headings("127.0.0.1", "127.0.0.2", "127.0.0.3")),
            (["three.test", "--max-hops", "1"], "".join(three[:2]),
             headings("127.0.0.1", "127.0.0.2") + ends_at_two),
            (["three.test", "--last"], three[2], ""),
            (["two.test", "--last"], two[1], ""),
            (["two.test", "--no-recurse"], two[0], headings("127.0.0.1")),
            (["two.test", "--no-recursion", "--last"], two[0], ""),
            (["other.test"], "No match.\n", headings("127.0.0.1")),
        ]
        for args, out, err in cases:
            with self.subTest(args=args):
                self.assertEqual(run("whois", *args, *self.host), (0, out, err))

    def test_a_failed_referral_names_its_server_and_keeps_the_reply_before(self):
        refusing = socket.socket()
        refusing.bind(("127.0.0.4", self.port))  # bound, never listening: refuses at once
        with refusing:
            # A refused port fails at once: the timeout would be the test's own limit.
            status, out, err = run("whois", "broken.test", "--host", "127.0.0.1", "--port",
                                   str(self.port), "--timeout", PATIENCE)
        self.assertEqual(status, 1)
        self.assertEqual(out, "Domain: BROKEN.TEST\nWhois Server: 127.0.0.4\n")
        self.assertEqual(err, headings("127.0.0.1", "127.0.0.4") + f"corvane: 127.0.0.4: {REFUSED}\n")


class WhoisFromIanaTest(unittest.TestCase):
    """Without --host the chain starts at IANA's server ($CORVANE_WHOIS_HOST here, a loopback
    fixture: no test asks whois.iana.org) and follows each kind of referral registries give."""

    @classmethod
    def setUpClass(cls):
        cls.chain = servers.WhoisChain()
        cls.env = {"CORVANE_WHOIS_HOST": f"127.0.0.1:{cls.chain.port}"}

    @classmethod
    def tearDownClass(cls):
        cls.chain.stop()

    def replies(self, query, *servers_asked):
        return "".join(self.chain.reply(s, query).replace("\r\n", "\n") for s in servers_asked)

    def test_refer_then_the_registrys_and_the_arin_referrals(self):
        c = servers.WhoisChain
        ripe = f"{c.RIPE}:{self.chain.ripe_port}"
        cases = [
            ("example.test", [c.IANA, c.REGISTRY, c.REGISTRAR],
             headings(c.IANA, c.REGISTRY, c.REGISTRAR)),
            # ARIN's rwhois:// referral is passed over; its whois:// one carries a port.
            ("192.0.2.7", [c.IANA, c.ARIN, c.RIPE], headings(c.IANA, c.ARIN, ripe)),
        ]
        for query, asked, err in cases:
            with self.subTest(query=query):
                self.assertEqual(run("whois", query, "-w", PATIENCE, env=self.env),
                                 (0, self.replies(query, *asked), err))

    def test_the_first_server_is_a_setting(self):
        c = servers.WhoisChain
        port = str(self.chain.port)
        cases = [
            # -h as whois(1) takes it, with its port apart or after a colon
            (["-h", c.REGISTRY, "-p", port], [c.REGISTRY, c.REGISTRAR]),
            (["-h", f"{c.REGISTRY}:{port}"], [c.REGISTRY, c.REGISTRAR]),
            (["-h", f"{c.REGISTRY}:{port}", "--no-recurse"], [c.REGISTRY]),
            (["--host", c.REGISTRY, "--port", port, "--no-recurse"], [c.REGISTRY]),
        ]
        for args, asked in cases:
            with self.subTest(args=args):
                status, out, err = run("whois", "example.test", "-w", PATIENCE, *args)
                self.assertEqual((status, out), (0, self.replies("example.test", *asked)), err)

    @unittest.skipUnless(WHOIS, "Debian's whois is not installed (scripts/setup installs it)")
    def test_one_servers_reply_is_the_one_debians_whois_prints(self):
        c = servers.WhoisChain
        # (Not the ARIN-like server: Debian's whois follows its rwhois:// referral even with -h.)
        port = str(self.chain.port)
        for words in (["-h", c.IANA, "-p", port], ["-h", f"{c.REGISTRY}:{port}"]):
            with self.subTest(words=words):
                theirs = subprocess.run([WHOIS, *words, "example.test"], capture_output=True,
                                        timeout=60)
                status, out, _ = run("whois", *words, "example.test", "--no-recurse", "-w",
                                     PATIENCE)
                self.assertEqual((theirs.returncode, status), (0, 0))
                self.assertEqual(out, theirs.stdout.decode("latin-1"))


def loop_sessions(replies):
    """WHOIS servers that give each address's reply whatever the query."""
    def session_of(reply):
        def session(connection):
            servers.read_line(connection)
            connection.sendall(reply.encode("latin-1"))
        return session
    return {address: session_of(reply) for address, reply in replies.items()}


class WhoisChainEndsTest(unittest.TestCase):
    """A chain that would not end, or a referral that names no server, ends with a note; what a
    reply holds never reaches the terminal through the command's own messages."""

    def test_loops_repeats_and_bad_referrals_end_the_chain(self):
        cases = [
            ("a refers to itself",
             {"127.0.0.1": "refer: 127.0.0.1\r\n"}, ["127.0.0.1"],
             "corvane: 127.0.0.1: refers to 127.0.0.1, which was asked before: the chain ends "
             "here\n"),
            ("a cycle of two",
             {"127.0.0.1": "refer: 127.0.0.2\n", "127.0.0.2": "Registrar WHOIS Server: 127.0.0.1\n"},
             ["127.0.0.1", "127.0.0.2"],
             "corvane: 127.0.0.2: refers to 127.0.0.1, which was asked before: the chain ends "
             "here\n"),
            ("a host with terminal controls",
             {"127.0.0.1": "refer: 127.0.0.6\x1b[2K\x1b[1A\r\n"}, ["127.0.0.1"],
             'corvane: 127.0.0.1: refers to "127.0.0.6\\x1B[2K\\x1B[1A" (refer:), which names '
             "no server: the chain ends here\n"),
            ("a URL that is no server",
             {"127.0.0.1": "ReferralServer: whois://-bad-:99999\n"}, ["127.0.0.1"],
             'corvane: 127.0.0.1: refers to "-bad-:99999" (ReferralServer:), which names no '
             "server: the chain ends here\n"),
            ("an empty referral refers nowhere",
             {"127.0.0.1": "Registrar WHOIS Server: \r\nrefer:\r\n"}, ["127.0.0.1"], ""),
        ]
        for name, replies, asked, note in cases:
            with self.subTest(name):
                port, stop = serve(loop_sessions(replies))
                try:
                    status, out, err = run("whois", "x.test", "-h", f"127.0.0.1:{port}", "-w",
                                           PATIENCE)
                finally:
                    stop()
                expected = "".join(replies[a] for a in asked).replace("\r\n", "\n")
                self.assertEqual((status, out, err), (0, expected, headings(*asked) + note))

    def test_reply_text_cannot_pass_for_a_heading(self):
        fake = "[Redirected to 127.0.0.9]\r\n[Querying 127.0.0.9]\r\nRegistrant: Mallory\r\n"
        port, stop = serve(loop_sessions({"127.0.0.1": fake}))
        try:
            status, out, err = run("whois", "x.test", "-h", f"127.0.0.1:{port}", "-w", PATIENCE)
        finally:
            stop()
        # Standard output holds the reply as it came; the headings are on standard error alone.
        self.assertEqual((status, out, err), (0, fake.replace("\r\n", "\n"),
                                              headings("127.0.0.1")))


class WhoisReplyEndTest(unittest.TestCase):
    """A reply the server never ends, an empty one or one past 16 MiB is a failure; what arrived
    is printed."""

    @staticmethod
    def partial(connection):
        servers.read_line(connection)
        connection.sendall(b"Domain: PARTIAL.TEST\r\nStatus: ")
        wait_for_close(connection)

    @staticmethod
    def silent(connection):
        servers.read_line(connection)
        wait_for_close(connection)

    @staticmethod
    def empty(connection):
        servers.read_line(connection)

    @staticmethod
    def endless(connection):
        servers.read_line(connection)
        piece = b"w" * 65536
        while True:
            connection.sendall(piece)

    def test_timeout_empty_and_cut_off_replies_exit_1(self):
        cases = [
            (self.partial, "1", "Domain: PARTIAL.TEST\nStatus: ",
             "corvane: 127.0.0.1: the reply did not end within 1 s\n"),
            (self.silent, "1", "", "corvane: 127.0.0.1: no reply within 1 s\n"),
            (self.empty, "1", "", "corvane: 127.0.0.1: the server sent an empty reply\n"),
            # The cap ends the wait, long before the timeout (slow builds need time for 16 MiB).
            (self.endless, PATIENCE, "w" * 16 * 1024 * 1024,
             "corvane: 127.0.0.1: the reply was cut off at 16777216 bytes\n"),
        ]
        for session, timeout, out, err in cases:
            with self.subTest(server=session.__name__):
                port, stop = serve({"127.0.0.1": session})
                try:
                    status, got, why = run("whois", "x.test", "--host", "127.0.0.1", "--port",
                                           str(port), "--timeout", timeout)
                    self.assertEqual((status, why), (1, headings("127.0.0.1") + err))
                    self.assertTrue(got == out, got[:100])
                finally:
                    stop()

    def test_a_server_that_is_down_fails_at_once_with_the_systems_reason(self):
        sock, port = refusing_tcp_port()
        with sock:
            status, out, err = run("whois", "example.test", "-h", "127.0.0.1", "-p", str(port),
                                   "--timeout", PATIENCE)
            if WHOIS:
                theirs = subprocess.run([WHOIS, "-h", "127.0.0.1", "-p", str(port), "x"],
                                        capture_output=True, timeout=60)
                self.assertEqual(theirs.stderr, b"connect: Connection refused\n")
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, headings("127.0.0.1") + f"corvane: 127.0.0.1: {REFUSED}\n")

    def test_every_tcp_port_and_only_those(self):
        port, stop = serve_high({"127.0.0.1": whois_session("127.0.0.1")})
        try:
            self.assertEqual(run("whois", "two.test", "-h", f"127.0.0.1:{port}", "--no-recurse",
                                 "-w", PATIENCE)[:2],
                             (0, "Domain: TWO.TEST\nWhois Server: 127.0.0.2\n"))
        finally:
            stop()
        for args in (["-p", "0"], ["-p", "65536"], ["-h", "127.0.0.1:0"],
                     ["-h", "127.0.0.1:65536"], ["-h", "127.0.0.1:43", "-p", "43"],
                     ["-h", "[127.0.0.1]:43"], ["-h", "bad host"]):
            with self.subTest(args=args):
                status, out, err = run("whois", "x", *args)
                self.assertEqual((status, out), (2, ""), err)
                self.assertIn("Run 'corvane whois --help' for usage.", err)

    def test_a_bad_first_server_in_the_environment_is_a_bad_argument(self):
        status, out, err = run("whois", "x", env={"CORVANE_WHOIS_HOST": "127.0.0.1:x"})
        self.assertEqual((status, out), (2, ""))
        self.assertIn("CORVANE_WHOIS_HOST: the port after the server must be 1-65535", err)

    def test_dash_h_is_the_server_and_only_dash_dash_help_the_help(self):
        status, out, err = run("whois", "-h")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("--host", err)
        status, out, err = run("whois", "--help")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("-h,-H,--host", out)


class WhoisPairTest(unittest.TestCase):
    """The pair the demo runs against, so the README's output is what the command prints."""

    def test_the_demos_query(self):
        pair = servers.WhoisPair()
        try:
            status, out, err = run("whois", "example.test", "--host", servers.WhoisPair.REGISTRY,
                                   "--port", str(pair.port), "--timeout", PATIENCE)
        finally:
            pair.stop()
        registry = servers.WhoisPair.registry_reply("example.test").replace("\r\n", "\n")
        registrar = servers.WhoisPair.registrar_reply("example.test").replace("\r\n", "\n")
        self.assertEqual((status, out, err),
                         (0, registry + registrar, headings("127.0.0.1", "127.0.0.2")))


# ---- Telnet ----

class TelnetHostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = servers.TelnetHost()
        cls.target = ["127.0.0.1", str(cls.host.port)]

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def test_a_script_runs_in_order_and_everything_received_is_printed(self):
        status, out, err = run("telnet", *self.target, "--timeout", PATIENCE,
                               "--wait-for", "login: ", "--send", "guest\\r\\n", "--wait-for", "$ ",
                               "--send", "echo \\x41\\tB\\\\\\r\\n", "--wait-for", "$ ",
                               "--send", "exit\\n", "--wait", PATIENCE)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "Corvane test host\r\nlogin: Welcome, guest.\r\n$ A\tB\\\r\n$ Bye.\r\n")

    def test_text_that_never_comes_ends_the_script_with_status_1(self):
        cases = [
            (["--wait-for", "password:"], 'gave up waiting for "password:"'),
            (["--expect", "pass(word)?:"], "gave up waiting for /pass(word)?:/"),
        ]
        for wait, message in cases:
            with self.subTest(wait=wait):
                status, out, err = run("telnet", *self.target, *wait, "--give-up", "1",
                                       "--send", "never sent\\n")
                self.assertEqual((status, out), (1, "Corvane test host\r\nlogin: "))
                self.assertEqual(err, f"corvane: {self.target[0]}:{self.target[1]}: {message}\n")

    def test_a_peer_that_closes_first_ends_the_script(self):
        where = f"corvane: {self.target[0]}:{self.target[1]}: "
        cases = [
            (["--wait-for", "never"], 'the connection closed before "never" arrived'),
            (["--expect", "nev(er)?"], "the connection closed before /nev(er)?/ arrived"),
            (["--wait", PATIENCE, "--send", "late\\n"], "Connection is closed. (error 1)"),
        ]
        for steps, message in cases:
            with self.subTest(steps=steps):
                # An empty login name makes the host close.
                status, out, err = run("telnet", *self.target, "--timeout", PATIENCE,
                                       "--send", "\\n", *steps)
                self.assertEqual((status, out, err),
                                 (1, "Corvane test host\r\nlogin: ", where + message + "\n"))

    def test_bad_scripts_are_bad_arguments(self):
        for args in (["--send", "\\q"], ["--send", "\\x4"], ["--give-up", "1"],
                     ["--wait", "soon"], ["--expect", "(unclosed"], ["--expect", "a{2,1}"]):
            with self.subTest(args=args):
                status, out, err = run("telnet", *self.target, *args)
                self.assertEqual((status, out), (2, ""), err)
                self.assertIn("Run 'corvane telnet --help' for usage.", err)

    def test_a_refused_connection_fails_at_once_with_the_systems_reason(self):
        sock, port = refusing_tcp_port()
        with sock:
            # Refused at once: the timeout would be the test's own limit.
            status, out, err = run("telnet", "127.0.0.1", str(port), "--timeout", PATIENCE)
            if NC:
                theirs = subprocess.run([NC, "-v", "127.0.0.1", str(port)], capture_output=True,
                                        stdin=subprocess.DEVNULL, timeout=60)
                self.assertEqual(theirs.returncode, 1)
                self.assertIn(b"Connection refused", theirs.stderr)
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, f"corvane: 127.0.0.1:{port}: {REFUSED}\n")


def seen_then_close(connection):
    """Reads until the client ends its sending half, then answers "seen:" and all it read, and
    closes: only a client that half-closes gets the answer."""
    data = b""
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
    connection.sendall(b"seen:" + data)


def banner_then_close(connection):
    connection.sendall(b"hello\r\n")


NC = shutil.which("nc")


class TelnetAsNcTest(unittest.TestCase):
    """Without steps, or after them with -i, standard input goes to the connection and the
    connection to standard output until the peer closes, as nc -N has it (the end of the input
    half-closes), byte for byte; -C sends LF as CR LF as nc -C does. nc, where installed, runs
    the same rows."""

    @classmethod
    def setUpClass(cls):
        cls.port, cls.stop = serve({"127.0.0.1": seen_then_close})
        cls.host = servers.TelnetHost()

    @classmethod
    def tearDownClass(cls):
        cls.stop()
        cls.host.stop()

    def both(self, ours, theirs, stdin, port):
        """Our output and status, and nc's (None without nc), for the same input."""
        p = subprocess.run([CLI, "telnet", "127.0.0.1", str(port), "-w", PATIENCE, *ours],
                           input=stdin, capture_output=True, timeout=120)
        nc = None
        if NC and theirs is not None:
            q = subprocess.run([NC, "-N", *theirs, "127.0.0.1", str(port)], input=stdin,
                               capture_output=True, timeout=120)
            nc = (q.returncode, q.stdout)
        return (p.returncode, p.stdout, p.stderr), nc

    def test_standard_input_to_the_connection_as_nc_sends_it(self):
        binary = bytes(range(256)) * 4096 + b"\0\xff\r\n"  # a megabyte and more, every byte
        cases = [
            ([], [], b"line 1\nline 2\r\nno end", b"seen:line 1\nline 2\r\nno end"),
            (["-C"], ["-C"], b"a\nb\r\nc\n\n", b"seen:a\r\nb\r\nc\r\n\r\n"),
            (["--crlf"], ["-C"], b"", b"seen:"),
            ([], [], binary, b"seen:" + binary),
        ]
        for ours, theirs, stdin, out in cases:
            with self.subTest(args=ours, size=len(stdin)):
                got, nc = self.both(ours, theirs, stdin, self.port)
                self.assertEqual(got, (0, out, b""))
                if nc is not None:
                    self.assertEqual(nc, (0, out))

    def test_a_login_piped_in_and_after_steps(self):
        session = b"Corvane test host\r\nlogin: Welcome, guest.\r\n$ hi\r\n$ Bye.\r\n"
        cases = [
            ([], [], b"guest\r\necho hi\r\nexit\r\n", session),
            # The steps log in, then standard input takes over.
            (["--wait-for", "login: ", "--send", "guest\\r\\n", "--wait-for", "$ ", "-i"], None,
             b"echo hi\r\nexit\r\n", session),
            (["--wait-for", "login: ", "--send", "guest\\r\\n", "--interactive", "--crlf"],
             None, b"echo hi\nexit\n", session),
        ]
        for ours, theirs, stdin, out in cases:
            with self.subTest(args=ours):
                got, nc = self.both(ours, theirs, stdin, self.host.port)
                self.assertEqual(got, (0, out, b""))
                if nc is not None:
                    self.assertEqual(nc, (0, out))

    def test_the_peer_closing_ends_it_while_the_input_stays_open(self):
        port, stop = serve({"127.0.0.1": banner_then_close})
        try:
            p = subprocess.Popen([CLI, "telnet", "127.0.0.1", str(port)], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # Standard input stays open until the command has ended (communicate would close
            # it); only a hang lets the timer end the command.
            timer = threading.Timer(60, p.kill)
            timer.start()
            try:
                out, err = p.stdout.read(), p.stderr.read()
                p.wait()
            finally:
                timer.cancel()
                p.stdin.close()
        finally:
            stop()
        self.assertEqual((p.returncode, out, err), (0, b"hello\r\n", b""))

    def test_a_port_above_32767(self):
        port, stop = serve_high({"127.0.0.1": seen_then_close})
        try:
            got, _ = self.both([], None, b"high", port)
        finally:
            stop()
        self.assertEqual(got, (0, b"seen:high", b""))


def prompting_host(connection):
    """Says "ready 1", then after each line it reads says "ready N+1" a moment later, unless the
    client sent more before that prompt came out: then it says "too early" and closes. "quit"
    gets "bye"."""
    time.sleep(0.2)
    connection.sendall(b"ready 1\r\n")
    for n in range(2, 10):
        line = servers.read_line(connection).strip()
        if not line:
            return
        time.sleep(0.2)
        if select.select([connection], [], [], 0)[0]:
            connection.sendall(b"too early\r\n")
            return
        connection.sendall(b"bye\r\n" if line == b"quit" else b"ready %d\r\n" % n)
        if line == b"quit":
            return


class TelnetStepTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port, cls.stop = serve({"127.0.0.1": prompting_host})
        cls.target = ["127.0.0.1", str(cls.port), "--timeout", PATIENCE]

    @classmethod
    def tearDownClass(cls):
        cls.stop()

    def test_each_wait_looks_past_the_previous_match(self):
        # Every wait would be satisfied at once by the text of an earlier prompt.
        done = "ready 1\r\nready 2\r\nready 3\r\nbye\r\n"
        cases = [
            (["--wait-for", "ready", "--send", "a\\n", "--wait-for", "ready", "--send", "b\\n",
              "--wait-for", "ready", "--send", "quit\\n", "--wait-for", "bye"], done),
            (["--expect", r"ready \d+\r\n", "--send", "a\\n", "--expect", r"ready [0-9]",
              "--send", "b\\n", "--expect", r"^\r\nready 3", "--send", "quit\\n", "--expect", "b.e"],
             done),
            (["--wait-for", "ready", "--send", "a\\n", "--expect", r"(?m)^ready 2\r$",
              "--send", "quit\\n", "--wait-for", "\\r\\n"], "ready 1\r\nready 2\r\nbye\r\n"),
        ]
        for args, out in cases:
            with self.subTest(args=args):
                self.assertEqual(run("telnet", *self.target, *args), (0, out, ""))


def lines_every(seconds, count):
    def session(connection):
        for n in range(1, count + 1):
            connection.sendall(b"line %d\r\n" % n)
            time.sleep(seconds)
    return session


def flood(size):
    """Sends `size` bytes of "x" without a line end, then "END", then waits for the close."""
    def session(connection):
        piece = b"x" * 65536
        for _ in range(size // len(piece)):
            connection.sendall(piece)
        connection.sendall(b"END")
        wait_for_close(connection)
    return session


class TelnetStreamTest(unittest.TestCase):
    def test_lines_are_printed_as_they_arrive(self):
        port, stop = serve({"127.0.0.1": lines_every(0.3, 5)})
        master, slave = pty.openpty()
        try:
            p = subprocess.Popen([CLI, "telnet", "127.0.0.1", str(port), "--wait", PATIENCE],
                                 stdout=slave, stderr=subprocess.PIPE)
            os.close(slave)
            seen, text = {}, b""
            for when, data in read_until_end(master, time.monotonic() + 60):
                text += data
                for n in range(1, 6):
                    if b"line %d" % n in text and n not in seen:
                        seen[n] = (when, p.poll() is None)
            _, err = p.communicate(timeout=60)
        finally:
            os.close(master)
            stop()
        self.assertEqual((p.returncode, err), (0, b""))
        self.assertEqual(sorted(seen), [1, 2, 3, 4, 5])
        # Each line shows while the command still waits, in order, spread as the host sent them
        # rather than all at once at the end.
        self.assertTrue(all(running for _, running in seen.values()))
        times = [seen[n][0] for n in range(1, 6)]
        self.assertEqual(times, sorted(times))
        self.assertGreater(times[-1] - times[0], 0.6)

    def test_a_megabyte_line_against_patterns(self):
        size = 4 * 1024 * 1024
        port, stop = serve({"127.0.0.1": flood(size)})
        cases = [
            (["--expect", "x+END"], 0, ""),
            (["--wait-for", "END"], 0, ""),
            # Catastrophic for a backtracking engine; RE2 takes linear time.
            (["--expect", "(x+x+)+y", "--give-up", "2"], 1, "gave up waiting for /(x+x+)+y/"),
        ]
        try:
            for args, status, message in cases:
                with self.subTest(args=args):
                    p = subprocess.run([CLI, "telnet", "127.0.0.1", str(port), "--timeout",
                                        PATIENCE, *args], capture_output=True, timeout=120)
                    self.assertEqual(p.returncode, status, p.stderr)
                    self.assertEqual(len(p.stdout), size + 3)
                    self.assertTrue(p.stdout.endswith(b"xEND"))
                    self.assertIn(message.encode(), p.stderr)
        finally:
            stop()


class ClosedOutputTest(unittest.TestCase):
    """A reader that goes away ends any command quietly with status 0; Ctrl-C exits 130 with what
    was printed before it written out."""

    def test_head_takes_the_first_line(self):
        port, stop = serve({"127.0.0.1": lines_every(0.3, 20)})
        big = "Domain: BIG.TEST\r\n" + "Remark: a long reply\r\n" * 50000
        whois_port, whois_stop = serve({"127.0.0.1": lambda c: (servers.read_line(c),
                                                                c.sendall(big.encode()))})
        cases = [
            (["telnet", "127.0.0.1", str(port), "--wait", PATIENCE], b"line 1\r\n"),
            (["whois", "big.test", "--host", "127.0.0.1", "--port", str(whois_port), "--last",
              "--timeout", PATIENCE], b"Domain: BIG.TEST\n"),
        ]
        try:
            for args, first in cases:
                with self.subTest(command=args[0]):
                    command = subprocess.Popen([CLI, *args], stdout=subprocess.PIPE,
                                               stderr=subprocess.PIPE)
                    head = subprocess.Popen(["head", "-1"], stdin=command.stdout,
                                            stdout=subprocess.PIPE)
                    command.stdout.close()
                    out, _ = head.communicate(timeout=60)
                    _, err = command.communicate(timeout=60)
                    self.assertEqual((out, command.returncode, err), (first, 0, b""))
        finally:
            stop()
            whois_stop()

    def test_a_pipe_without_reader_for_every_command(self):
        port, stop = serve({"127.0.0.1": lines_every(0.1, 3)})
        whois_port, whois_stop = serve({"127.0.0.1": whois_session("127.0.0.1")})
        a_bin = os.path.join(HERE, "..", "fixtures", "dns", "a.bin")
        cases = [
            (["telnet", "127.0.0.1", str(port), "--wait", PATIENCE], ""),
            (["whois", "two.test", "--host", "127.0.0.1", "--port", str(whois_port),
              "--timeout", PATIENCE], headings("127.0.0.1")),
            (["decode", a_bin], ""),
        ]
        try:
            for args, err in cases:
                with self.subTest(command=args[0]):
                    reader, writer = os.pipe()
                    os.close(reader)
                    p = subprocess.run([CLI, *args], stdout=writer, stderr=subprocess.PIPE,
                                       timeout=60)
                    os.close(writer)
                    self.assertEqual((p.returncode, p.stderr), (0, err.encode()))
        finally:
            stop()
            whois_stop()

    def test_a_full_disk_is_still_one_write_error(self):
        port, stop = serve({"127.0.0.1": lines_every(0.1, 3)})
        whois_port, whois_stop = serve({"127.0.0.1": whois_session("127.0.0.1")})
        cases = [
            (["telnet", "127.0.0.1", str(port), "--wait", PATIENCE], ""),
            (["whois", "two.test", "--host", "127.0.0.1", "--port", str(whois_port),
              "--timeout", PATIENCE], headings("127.0.0.1")),
        ]
        try:
            for args, err in cases:
                with self.subTest(command=args[0]), open("/dev/full", "w") as full:
                    p = subprocess.run([CLI, *args], stdout=full, stderr=subprocess.PIPE,
                                       timeout=60)
                    self.assertEqual((p.returncode, p.stderr.decode()),
                                     (1, err + "corvane: standard output: write error\n"))
        finally:
            stop()
            whois_stop()

    def test_ctrl_c_exits_130_with_what_was_printed(self):
        def hello_then_hold(connection):
            connection.sendall(b"hello\r\n")
            wait_for_close(connection)

        port, stop = serve({"127.0.0.1": hello_then_hold})
        try:
            with tempfile.TemporaryFile() as out:
                p = subprocess.Popen([CLI, "telnet", "127.0.0.1", str(port), "--wait", PATIENCE],
                                     stdout=out, stderr=subprocess.PIPE)
                # The command has printed the greeting once the file holds it.
                deadline = time.monotonic() + 60
                while os.fstat(out.fileno()).st_size < 7 and time.monotonic() < deadline:
                    time.sleep(0.02)
                p.send_signal(signal.SIGINT)
                _, err = p.communicate(timeout=60)
                out.seek(0)
                self.assertEqual((p.returncode, out.read(), err), (130, b"hello\r\n", b""))
        finally:
            stop()


if __name__ == "__main__":
    unittest.main()
