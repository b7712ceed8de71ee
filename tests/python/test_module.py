"""The corvane Python module, imported from its install location ($PYTHONPATH), driving the
creatable classes end to end against the loopback servers of tests/fixtures."""

import os
import socket
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import servers  # noqa: E402

import corvane  # noqa: E402

ALL_BYTES = "".join(chr(i) for i in range(256))
# How long a test waits for an event that comes at once on an idle machine; only a hang or a
# fault takes this long.
PATIENCE = 60


def holds_udp_port(port):
    """Whether this process holds a UDP socket bound to the port (whoever else may bind it)."""
    inodes = set()
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        if not os.path.exists(table):
            continue
        with open(table) as f:
            for row in f.readlines()[1:]:
                fields = row.split()
                if int(fields[1].rsplit(":", 1)[1], 16) == port:
                    inodes.add(fields[9])
    held = set()
    for fd in os.listdir("/proc/self/fd"):
        try:
            held.add(os.readlink(os.path.join("/proc/self/fd", fd)))
        except OSError:
            pass  # the descriptor of the listing itself
    return any(f"socket:[{inode}]" in held for inode in inodes)


class NSLookupTest(servers.KnotTestCase):
    def resolver(self):
        ns = corvane.CreateObject("Corvane.NSLookup")
        ns.Server = "127.0.0.1"
        ns.ServerPort = self.knot.port
        ns.Timeout = PATIENCE
        return ns

    def test_simple_mode(self):
        ns = self.resolver()
        self.assertIs(ns.Query("multi.corvane.test"), True)
        self.assertEqual(ns.Result, "192.0.2.10,192.0.2.11,192.0.2.12")
        self.assertTrue(ns.query("192.0.2.1"))  # any letter case
        self.assertEqual(ns.RESULT, "www.corvane.test")
        self.assertEqual(ns.AnswerHeader.RCODE, 0)
        # ID is a signed 16-bit field: the identifier's bits, as the wire holds them.
        wire_id = int.from_bytes(ns.AnswerDatagram[:2], "big")
        self.assertEqual(ns.AnswerHeader.ID & 0xFFFF, wire_id)
        ns.Query("nowhere.corvane.test")
        self.assertEqual((ns.Result, ns.AnswerHeader.RCODE), ("Non-existent domain", 3))

    def test_object_mode(self):
        ns = corvane.NSLookup()
        ns.Server, ns.ServerPort, ns.Timeout = "127.0.0.1", self.knot.port, PATIENCE
        ns.SimpleResults = False
        ns.QueryType = 15
        ns.Query("corvane.test")
        records = ns.Result
        self.assertIsInstance(records, corvane.Collection)
        self.assertEqual(len(records), records.Count)
        self.assertEqual([r.R_TYPE for r in records], [15, 1])  # MX, then mail's A
        mx = records[0].RDATA
        self.assertEqual((mx.PREFERENCE, mx.EXCHANGE), (10, "mail.corvane.test"))
        self.assertEqual(records[-1].RDATA.ADDRESS, "192.0.2.25")
        self.assertEqual(records.Item(2), records[1])  # Item counts from 1
        self.assertEqual(ns.Result, records)  # the held collection itself
        with self.assertRaises(IndexError):
            records[2]

        ns.QueryType = 16
        ns.Query("txt.corvane.test")
        [txt] = ns.Result
        self.assertIs(txt.RDATA, corvane.Nothing)  # TXT has no record-data class
        self.assertFalse(txt.RDATA)

    def test_errors(self):
        ns = self.resolver()
        with self.assertRaises(corvane.Error) as caught:
            ns.QueryType = 17
        self.assertEqual((caught.exception.number, caught.exception.source,
                          caught.exception.description), (1, "Corvane", "Unsupported query type."))
        self.assertEqual(ns.QueryType, 1)
        silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        silent.bind(("127.0.0.1", 0))
        with silent:
            ns.ServerPort = silent.getsockname()[1]
            ns.Timeout = 1
            with self.assertRaises(corvane.Error) as caught:
                ns.Query("www.corvane.test")
        self.assertEqual((caught.exception.number, caught.exception.description),
                         (1, "Timeout expired."))
        self.assertEqual(str(caught.exception), "Timeout expired. (error 1)")
        self.assertIs(ns.AnswerHeader, corvane.Nothing)


class ValueTest(unittest.TestCase):
    def test_unknown_members_raise_attribute_error_carrying_438(self):
        ns = corvane.NSLookup()
        for action in (lambda: ns.Nonsense, lambda: setattr(ns, "Result", "x"),
                       lambda: setattr(ns, "Nonsense", 1)):
            with self.assertRaises(AttributeError) as caught:
                action()
            self.assertIsInstance(caught.exception, corvane.Error)
            self.assertEqual(caught.exception.number, 438)
            self.assertEqual(caught.exception.description,
                             "Object doesn't support this property or method")
        self.assertFalse(hasattr(ns, "Nonsense"))
        self.assertIn("Query", dir(ns))
        self.assertIn("ServerPort", dir(ns))

    def test_create_object_refuses_other_names(self):
        with self.assertRaises(corvane.Error) as caught:
            corvane.CreateObject("Corvane.NS_Question")
        self.assertEqual(caught.exception.number, 429)
        self.assertEqual(corvane.CreateObject("corvane.whois").ClassName, "WhoIs")

    def test_values_map_both_ways(self):
        # A Collection holds any value as it is given.
        ns = corvane.NSLookup()
        collection = self._empty_collection()
        values = [None, True, False, 7, -32768, 32767, 32768, -2**31, 2**31 - 1, 1.5, "",
                  ALL_BYTES, ns, corvane.Nothing]
        for v in values:
            collection.Add(v)
        self.assertEqual(len(collection), len(values))
        for given, back in zip(values, collection):
            with self.subTest(value=given):
                self.assertEqual(type(back), type(given))
                self.assertEqual(back, given)
        collection.Add(b"\x00\xff")
        collection.Add(bytearray(b"ab"))
        self.assertEqual(list(collection)[-2:], ["\x00\xff", "ab"])
        with self.assertRaises(ValueError):
            collection.Add("\u0100")
        with self.assertRaises(TypeError):
            collection.Add([1])

    def test_integers_keep_their_width(self):
        ns = corvane.NSLookup()
        ns.Timeout = 32767
        with self.assertRaises(corvane.Error) as caught:
            ns.Timeout = 32768  # a 16-bit property
        self.assertEqual((caught.exception.number, caught.exception.description), (6, "Overflow"))
        with self.assertRaises(corvane.Error) as caught:
            ns.Timeout = "soon"
        self.assertEqual(caught.exception.number, 13)

    def _empty_collection(self):
        # An answer without records gives an empty collection; a scripted server sends one.
        server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        server.bind(("127.0.0.1", 0))
        server.settimeout(PATIENCE)  # a query that never comes fails the test, not the run

        def answer():
            query, peer = server.recvfrom(512)
            server.sendto(query[:2] + b"\x81\x80" + query[4:], peer)

        thread = threading.Thread(target=answer, daemon=True)
        thread.start()
        ns = corvane.NSLookup()
        ns.Server, ns.ServerPort, ns.SimpleResults, ns.QueryType, ns.Timeout = (
            "127.0.0.1", server.getsockname()[1], False, 1, PATIENCE)
        ns.Query("empty.corvane.test")
        thread.join()
        server.close()
        self.assertEqual(len(ns.Result), 0)
        return ns.Result

    def test_objects_stay_on_their_thread(self):
        hinfo = corvane.NS_RDATA_HINFO()
        caught = []

        def use():
            try:
                hinfo.CPU = "x"
            except corvane.Error as e:
                caught.append(e)

        thread = threading.Thread(target=use)
        thread.start()
        thread.join()
        self.assertEqual(len(caught), 1)
        self.assertEqual((caught[0].number, caught[0].description),
                         (1, "The object belongs to another thread: use it only on the thread "
                             "that created it."))
        self.assertEqual(hinfo.CPU, "")


    def test_an_object_let_go_on_another_thread_waits_for_its_own(self):
        # A resolver's socket belongs to its thread's event pump: dropping the last handle
        # elsewhere must not destroy it there. It stays (its port stays bound) until its thread
        # uses the module again, or ends: by the time join() returns, it is gone.
        for owner_uses_the_module in (True, False):
            with self.subTest(owner_uses_the_module=owner_uses_the_module):
                handed, ports = [], []
                ready, dropped, used, leave = (threading.Event() for _ in range(4))

                def owner():
                    ns = corvane.NSLookup()
                    ports.append(ns.LocalPort)
                    handed.append(ns)
                    del ns
                    ready.set()
                    dropped.wait(PATIENCE)
                    if owner_uses_the_module:
                        corvane.NS_RDATA_HINFO().CPU = "x"
                    used.set()
                    leave.wait(PATIENCE)

                thread = threading.Thread(target=owner)
                thread.start()
                try:
                    self.assertTrue(ready.wait(PATIENCE))
                    with self.assertRaises(corvane.Error):
                        handed[0].LocalPort  # not from this thread
                    handed.clear()  # the last handle goes here, on the main thread
                    self.assertTrue(holds_udp_port(ports[0]))
                    dropped.set()
                    self.assertTrue(used.wait(PATIENCE))
                    self.assertEqual(holds_udp_port(ports[0]), not owner_uses_the_module)
                finally:
                    dropped.set()
                    leave.set()
                    thread.join()
                self.assertFalse(holds_udp_port(ports[0]))

    def test_large_integers(self):
        collection = self._empty_collection()
        collection.Add(2**40)
        collection.Add(-2**70)
        self.assertEqual(list(collection), [float(2**40), float(-2**70)])
        with self.assertRaises(OverflowError):
            collection.Add(10**400)


class UnconstructedTest(unittest.TestCase):
    """Python cannot make a module object that holds no Corvane object, nor reach the memory of
    one that does as another type. Each attempt runs in a process of its own, so a crash fails
    its case instead of the whole run."""

    # Expressions, given `base` (the base type of the module's types, whose __new__ makes an
    # empty object) and `ns` (a real resolver), that must raise TypeError.
    ATTEMPTS = [
        "corvane.Object.__new__(corvane.Object)",
        "corvane.Collection.__new__(corvane.Collection)",
        "corvane.Method.__new__(corvane.Method)",
        "corvane.Object()",
        "repr(base.__new__(corvane.Object))",
        "base.__new__(corvane.Object).ClassName",
        "base.__new__(corvane.Object).Timeout",
        "setattr(base.__new__(corvane.Object), 'Timeout', 1)",
        "dir(base.__new__(corvane.Object))",
        "hash(base.__new__(corvane.Object))",
        "corvane.Object.__eq__(base.__new__(corvane.Object), ns)",
        "len(base.__new__(corvane.Collection))",
        "list(base.__new__(corvane.Collection))",
        "base.__new__(corvane.Collection)[0]",
        "base.__new__(corvane.Method)()",
        "repr(base.__new__(corvane.Method))",
        "corvane.NS_RDATA_HINFO().Reference = base.__new__(corvane.Object)",
        "corvane.Object.__repr__(5)",
        "corvane.Method.__call__(ns)",
        "object.__setattr__(ns.Query, '__class__', corvane.Object)",
        "object.__setattr__(ns, '__class__', corvane.Collection)",
        "object.__setattr__(ns, '__class__', corvane.Method)",
        "type('Derived', (corvane.Object,), {})",
        "type('Derived', (corvane.NSLookup,), {})",
        "corvane.NS_Question()",
        "corvane.NSLookup.__new__(corvane.NSLookup, 1)",
        "base.__new__(corvane.NSLookup).Timeout",
    ]

    def test_every_attempt_is_a_type_error(self):
        for attempt in self.ATTEMPTS:
            with self.subTest(attempt=attempt):
                code = ("import corvane\n"
                        "base = corvane.Object.__mro__[1]\n"
                        "ns = corvane.NSLookup()\n"
                        "try:\n"
                        f"    exec({attempt!r})\n"
                        "except TypeError:\n"
                        "    print('TypeError')\n"
                        "print(repr(ns), ns.ClassName)\n")  # the real objects still work
                p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                                   timeout=PATIENCE)
                self.assertEqual((p.returncode, p.stdout),
                                 (0, "TypeError\n<corvane.NSLookup object> NSLookup\n"), p.stderr)


class HinfoTest(unittest.TestCase):
    def test_every_byte_round_trips_through_raw(self):
        source = corvane.NS_RDATA_HINFO()
        source.CPU = ALL_BYTES[:128]
        source.OS = ALL_BYTES[128:]
        raw = source.Raw
        self.assertEqual(raw, b"\x80" + bytes(range(128)) + b"\x80" + bytes(range(128, 256)))
        for written in (raw, bytearray(raw), raw.decode("latin-1")):  # str is taken byte-wise
            with self.subTest(written=type(written)):
                copy = corvane.NS_RDATA_HINFO()
                copy.Reference = written
                copy.Raw = written
                self.assertEqual((copy.CPU, copy.OS), (ALL_BYTES[:128], ALL_BYTES[128:]))
                self.assertEqual((copy.Raw, copy.Reference), (raw, raw))
        with self.assertRaises(corvane.Error) as caught:
            copy.CPU = ALL_BYTES  # 256 characters
        self.assertEqual(caught.exception.description, "CPU too long.")


class WhoisTest(unittest.TestCase):
    def test_with_and_without_a_referral(self):
        pair = servers.WhoisPair()
        try:
            whois = corvane.WhoIs()
            whois.Host, whois.Port = servers.WhoisPair.REGISTRY, pair.port
            whois.Timeout = PATIENCE
            self.assertIs(whois.Query("example.test"), True)
            self.assertEqual(whois.Result, servers.WhoisPair.registry_reply("example.test"))
            whois.Recurse = True
            self.assertTrue(whois.Query("example.test"))
            self.assertEqual(whois.Result, servers.WhoisPair.registrar_reply("example.test"))
            self.assertEqual(whois.Host, servers.WhoisPair.REGISTRY)
        finally:
            pair.stop()


class TelnetTest(unittest.TestCase):
    def test_an_exchange(self):
        host = servers.TelnetHost()
        try:
            t = corvane.Telnet()
            t.Connect("127.0.0.1", host.port)
            self.assertTrue(t.ConnectionOpen)
            t.WaitForText("login: ", PATIENCE)
            self.assertEqual(t.Received, servers.TelnetHost.BANNER + "login: ")
            t.Send("guest\r\n")
            t.WaitForText("$ ", PATIENCE)
            t.Send(b"exit\n")
            t.Wait(PATIENCE)
            self.assertFalse(t.ConnectionOpen)
            self.assertEqual(t.Received, "Welcome, guest.\r\n$ Bye.\r\n")
            with self.assertRaises(corvane.Error) as caught:
                t.Send("late")
            self.assertEqual(caught.exception.description, "Connection is closed.")
        finally:
            host.stop()


class TelnetFlushTest(unittest.TestCase):
    def test_other_threads_run_while_a_dropped_connection_flushes(self):
        # Dropping the last handle closes the connection, which first waits for the peer to take
        # everything sent; far more than the socket buffers hold is waiting. The peer is a Python
        # thread that only starts reading once the handle is being dropped: had the drop kept the
        # interpreter lock, the peer could read nothing until the close gave up.
        total = 64 << 20
        while True:
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                listener.bind(("127.0.0.1", servers.free_port()))  # the Port is 16-bit signed
                break
            except OSError:  # taken since it was drawn
                listener.close()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 << 10)  # a slow reader
        listener.listen()
        listener.settimeout(PATIENCE)
        dropping = threading.Event()
        read = [0]

        def peer():
            conn, _ = listener.accept()
            with conn:
                conn.settimeout(PATIENCE)
                dropping.wait(PATIENCE)
                while chunk := conn.recv(16 << 10):
                    read[0] += len(chunk)

        thread = threading.Thread(target=peer)
        thread.start()
        try:
            t = corvane.Telnet()
            t.Timeout = PATIENCE
            t.Connect("127.0.0.1", listener.getsockname()[1])
            t.Send(b"x" * total)
            dropping.set()
            del t
            read_when_dropped = read[0]
        finally:
            dropping.set()
            thread.join()
            listener.close()
        # Only what the socket buffers hold can still be on its way when the drop returns.
        self.assertGreater(read_when_dropped, total // 2)
        self.assertEqual(read[0], total)


if __name__ == "__main__":
    unittest.main()
