"""corvane.lookup_many against the Knot fixture and a loopback server that never answers: one
result per name in input order, names pulled only as the window has room, the interpreter lock
let go while it waits."""

import ipaddress
import itertools
import os
import signal
import socket
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import servers  # noqa: E402

import corvane  # noqa: E402

# The first try's wait against Knot: long enough that a loaded machine does not make a try
# run out; only a lost datagram waits this long.
PATIENCE = 5


def bulk_name(i):
    return f"n{i}.bulk.corvane.test"


def bulk_address(i):
    return f"198.18.{i >> 8}.{i & 0xFF}"


class SilentServer:
    """A loopback UDP port that takes every datagram and answers none."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]

    def received(self):
        """The datagrams that have come in so far."""
        self.socket.setblocking(False)
        datagrams = []
        while True:
            try:
                datagrams.append(self.socket.recv(65535))
            except BlockingIOError:
                return datagrams

    def close(self):
        self.socket.close()


class PickyServer:
    """A loopback UDP server that answers NXDOMAIN to every name but those whose first label
    starts with "slow", which it never answers."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                query, client = self.socket.recvfrom(65535)
            except OSError:
                return  # closed
            end = 12
            while query[end]:
                end += 1 + query[end]
            question = query[12:end + 5]
            if question[1:5] == b"slow":
                continue
            # QR, RD, RA and NXDOMAIN; the question as asked, no records.
            self.socket.sendto(query[:2] + b"\x81\x83\x00\x01\x00\x00\x00\x00\x00\x00" + question,
                               client)

    def close(self):
        self.socket.close()


class WithKnot(servers.KnotTestCase):
    def many(self, names, **options):
        options.setdefault("server", "127.0.0.1")
        options.setdefault("port", self.knot.port)
        options.setdefault("timeout", PATIENCE)
        return corvane.lookup_many(names, **options)


class InOrderTest(WithKnot):
    def test_ten_thousand_names_come_back_in_input_order(self):
        names = [bulk_name(i) for i in range(10000)]
        results = list(self.many(names, parallel=200))
        self.assertEqual([r.name for r in results], names)
        self.assertEqual({(r.status, r.type, r.error, r.truncated) for r in results},
                         {("NOERROR", 1, None, False)})
        self.assertEqual([r.answers for r in results], [[bulk_address(i)] for i in range(10000)])
        self.assertIsInstance(results[0], corvane.LookupResult)

    def test_missing_names_between_others(self):
        names = [bulk_name(1), "nothere.bulk.corvane.test", bulk_name(2),
                 "n10000.bulk.corvane.test"]
        results = list(self.many(names))
        self.assertEqual([(r.name, r.status, r.answers) for r in results], [
            (bulk_name(1), "NOERROR", [bulk_address(1)]),
            ("nothere.bulk.corvane.test", "NXDOMAIN", []),
            (bulk_name(2), "NOERROR", [bulk_address(2)]),
            ("n10000.bulk.corvane.test", "NXDOMAIN", []),
        ])

    def test_simple_mode_asks_addresses_by_their_pointer(self):
        cases = [
            ("www.corvane.test", 1, "NOERROR", ["192.0.2.1"]),
            ("multi.corvane.test", 1, "NOERROR", ["192.0.2.10", "192.0.2.11", "192.0.2.12"]),
            ("alias.corvane.test", 1, "NOERROR", ["192.0.2.1"]),  # through two CNAMEs
            ("txt.corvane.test", 1, "NOERROR", []),  # a name without an address
            ("192.0.2.1", 12, "NOERROR", ["www.corvane.test"]),
            ("192.0.2.10", 12, "NOERROR", ["multi.corvane.test", "multi-alt.corvane.test"]),
            ("192.0.2.99", 12, "NXDOMAIN", []),
            # The fixture serves no ip6.arpa zone: asked there, the server turns it away.
            ("2001:db8::1", 12, "REFUSED", []),
            (b"www.corvane.test", 1, "NOERROR", ["192.0.2.1"]),
        ]
        results = list(self.many(name for name, *_ in cases))
        for (name, rtype, status, answers), r in zip(cases, results, strict=True):
            with self.subTest(name=name):
                self.assertEqual((r.name, r.type, r.status), (name, rtype, status))
                self.assertEqual(sorted(r.answers), sorted(answers))
                self.assertTrue(all(type(a) is str for a in r.answers))


class TypesTest(WithKnot):
    def test_a_type_gives_the_answer_records(self):
        results = list(self.many([bulk_name(i) for i in range(25)], type="AAAA"))
        for i, r in enumerate(results):
            with self.subTest(i=i):
                self.assertEqual((r.type, r.status), (28, "NOERROR"))
                if i % 10:
                    self.assertEqual(r.answers, [])
                    continue
                [record] = r.answers
                self.assertEqual((record.NAME, record.R_TYPE, record.RDATA.ADDRESS),
                                 (bulk_name(i), 28, str(ipaddress.ip_address(f"2001:db8::{i:x}"))))

    def test_pairs_each_with_its_own_type(self):
        pairs = [(bulk_name(5), "A"), (bulk_name(10), 28), ("txt.types.corvane.test", "txt"),
                 ("unknown.types.corvane.test", "TYPE65280")]
        results = list(self.many(pairs + ["192.0.2.1"]))
        a, aaaa, txt, unknown, simple = results
        self.assertEqual([r.name for r in results], [p[0] for p in pairs] + ["192.0.2.1"])
        self.assertEqual(a.answers[0].RDATA.ADDRESS, bulk_address(5))
        self.assertEqual(aaaa.answers[0].RDATA.ADDRESS, "2001:db8::a")
        self.assertEqual(txt.type, 16)
        self.assertEqual(txt.answers[0].RDATA.STRINGS,
                         [b"first string", b'say "hello"', b"caf\xc3\xa9 \xff"])
        self.assertEqual((unknown.type, unknown.answers[0].RDATA.RDATA),
                         (65280, b"\x01\x02\x03\x04\x05"))
        # A name alone keeps simple mode beside the pairs.
        self.assertEqual((simple.type, simple.answers), (12, ["www.corvane.test"]))

    def test_names_that_cannot_be_asked_are_errors_in_their_place(self):
        names = [bulk_name(1), (bulk_name(2), "NOSUCHTYPE"), (bulk_name(3), 0),
                 "\u65e5\u672c.test", "x" * 64 + ".test", bulk_name(4)]
        results = list(self.many(names))
        self.assertEqual([r.status for r in results],
                         ["NOERROR", "ERROR", "ERROR", "ERROR", "ERROR", "NOERROR"])
        self.assertEqual([r.name for r in results], [bulk_name(1), bulk_name(2), bulk_name(3),
                                                     "\u65e5\u672c.test", "x" * 64 + ".test",
                                                     bulk_name(4)])
        for r in results[1:3]:
            self.assertEqual((r.type, r.error.number, r.error.description),
                             (0, 1, "Unsupported query type."))
        self.assertEqual(results[3].error.number, 5)
        self.assertIsInstance(results[4].error, corvane.Error)
        self.assertEqual(results[5].answers, [bulk_address(4)])

    def test_what_is_no_name_at_all_raises(self):
        with self.assertRaises(TypeError):
            list(self.many([bulk_name(1), 42]))
        with self.assertRaises(TypeError):
            list(self.many([(bulk_name(1), "A", "extra")]))

    def test_the_options_are_checked_at_the_call(self):
        cases = [
            {"server": "ns1.corvane.test"},  # a name, not an address
            {"server": []},
            {"parallel": 0},
            {"parallel": 2_000_000},  # beyond what the resolver takes
            {"tries": 0},
            {"timeout": 0},
            {"timeout": float("nan")},
            {"port": 0},
            {"port": 65536},
            {"type": "NOSUCHTYPE"},
            {"type": 65536},
        ]
        for options in cases:
            with self.subTest(**{k: repr(v) for k, v in options.items()}):
                with self.assertRaises(corvane.Error):
                    self.many([bulk_name(1)], **options)
        with self.assertRaises(TypeError):
            corvane.lookup_many([bulk_name(1)])  # no server: never the system's resolver
        with self.assertRaises(TypeError):
            corvane.lookup_many([bulk_name(1)], "127.0.0.1")  # keywords only
        with self.assertRaises(TypeError):
            self.many(bulk_name(1))  # one name, not a list of them


class StreamingTest(WithKnot):
    def test_a_generator_of_a_million_names_is_read_as_the_window_has_room(self):
        pulled = 0

        def names():
            nonlocal pulled
            for i in range(1_000_000):
                pulled += 1
                yield bulk_name(i % 10000)

        results = self.many(names(), parallel=10)
        first = list(itertools.islice(results, 50))
        self.assertEqual([r.answers for r in first], [[bulk_address(i)] for i in range(50)])
        # Read ahead by no more than the window and the finished results the resolver keeps
        # beside it (eight windows by default).
        self.assertLessEqual(pulled, 50 + 10 * (1 + 8))

    def test_an_error_of_the_names_iterator_reaches_the_caller(self):
        def names():
            yield bulk_name(1)
            raise KeyError("no more")

        with self.assertRaises(KeyError):
            list(self.many(names()))


class OrderTest(unittest.TestCase):
    NAMES = ["slow1.test", "a.test", ("b.test", "BOGUS"), "slow2.test", "c.test"]

    def setUp(self):
        self.picky = PickyServer()
        self.addCleanup(self.picky.close)

    def lookup(self, **options):
        return [(r.name, r.status) for r in corvane.lookup_many(
            self.NAMES, server="127.0.0.1", port=self.picky.port, timeout=0.3, tries=1,
            **options)]

    def test_in_input_order_a_slow_name_holds_back_those_after_it(self):
        self.assertEqual(self.lookup(), [("slow1.test", "TIMEOUT"), ("a.test", "NXDOMAIN"),
                                         ("b.test", "ERROR"), ("slow2.test", "TIMEOUT"),
                                         ("c.test", "NXDOMAIN")])

    def test_as_they_finish_the_slow_names_come_last(self):
        results = self.lookup(ordered=False)
        self.assertEqual(sorted(results[:3]), [("a.test", "NXDOMAIN"), ("b.test", "ERROR"),
                                               ("c.test", "NXDOMAIN")])
        self.assertEqual(sorted(results[3:]), [("slow1.test", "TIMEOUT"),
                                               ("slow2.test", "TIMEOUT")])


class ThreadsTest(WithKnot):
    def test_threads_each_with_their_own_lookup_at_once(self):
        spans = [range(0, 3000), range(3000, 6000), range(6000, 9000)]
        answers = {}

        def resolve(span):
            answers[span.start] = [r.answers for r in self.many(bulk_name(i) for i in span)]

        threads = [threading.Thread(target=resolve, args=(span,)) for span in spans]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for span in spans:
            self.assertEqual(answers[span.start], [[bulk_address(i)] for i in span])


class SilentServerTest(unittest.TestCase):
    def setUp(self):
        self.silent = SilentServer()
        self.addCleanup(self.silent.close)

    def test_each_name_times_out_after_its_tries(self):
        names = ["a.corvane.test", "b.corvane.test", "192.0.2.1"]
        results = list(corvane.lookup_many(names, server="127.0.0.1", port=self.silent.port,
                                           timeout=0.1, tries=2))
        self.assertEqual([(r.name, r.status, r.answers) for r in results],
                         [(n, "TIMEOUT", []) for n in names])
        self.assertEqual(len(self.silent.received()), 2 * len(names))

    def test_a_name_with_a_nul_raises_before_anything_is_asked(self):
        # Cut at its NUL, "1.2.3.4\0evil" would ask for the pointer of 1.2.3.4.
        for name in ("1.2.3.4\0evil", b"1.2.3.4\0evil", "www.corvane.test\0",
                     ("a.test\0", "A")):
            with self.subTest(name=name), self.assertRaises(ValueError):
                list(corvane.lookup_many([name], server="127.0.0.1", port=self.silent.port,
                                         timeout=0.1, tries=1))
        self.assertEqual(self.silent.received(), [])

    def test_a_silent_server_is_passed_over_for_one_that_answers(self):
        knot = servers.knot_for_tests()
        self.addCleanup(knot.stop)
        names = [bulk_name(i) for i in range(20)]
        results = list(corvane.lookup_many(
            names, server=[("127.0.0.1", self.silent.port), ("127.0.0.1", knot.port)],
            timeout=0.2, tries=3))
        self.assertEqual([r.answers for r in results], [[bulk_address(i)] for i in range(20)])

    def test_other_threads_run_while_it_waits(self):
        ticks, stop = [0], threading.Event()

        def tick():
            while not stop.wait(0.001):
                ticks[0] += 1

        ticker = threading.Thread(target=tick)
        ticker.start()
        try:
            results = corvane.lookup_many(["a.corvane.test"], server="127.0.0.1",
                                          port=self.silent.port, timeout=0.5, tries=1)
            before = ticks[0]
            result = next(results)
            during = ticks[0] - before
        finally:
            stop.set()
            ticker.join()
        self.assertEqual(result.status, "TIMEOUT")
        # Held all along, the lock would have let the ticker run once at most.
        self.assertGreater(during, 20)

    def test_a_signal_ends_the_wait(self):
        class Alarm(Exception):
            pass

        def ring(signum, frame):
            raise Alarm()

        results = corvane.lookup_many(["a.corvane.test"], server="127.0.0.1",
                                      port=self.silent.port, timeout=30, tries=1)
        previous = signal.signal(signal.SIGALRM, ring)
        got = []
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.2)
            with self.assertRaises(Alarm):
                got.append(next(results))
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)
        # Raised while it waited, not once the name had timed out.
        self.assertEqual(got, [])

    def test_the_iterator_belongs_to_the_thread_that_first_uses_it(self):
        results = corvane.lookup_many(["a.corvane.test", "b.corvane.test"], server="127.0.0.1",
                                      port=self.silent.port, timeout=0.1, tries=1)
        first = []
        worker = threading.Thread(target=lambda: first.append(next(results)))
        worker.start()
        worker.join()
        self.assertEqual(first[0].status, "TIMEOUT")
        with self.assertRaises(corvane.Error) as caught:
            next(results)
        self.assertIn("another thread", caught.exception.description)
        del results  # its resolver goes, its own thread having ended

    def test_results_travel_by_pickle(self):
        import pickle
        [result] = corvane.lookup_many(["\u65e5\u672c.test"], server="127.0.0.1",
                                       port=self.silent.port, timeout=0.1, tries=1)
        copy = pickle.loads(pickle.dumps(result))
        self.assertEqual((copy.name, copy.status, copy.answers, copy.error.number),
                         (result.name, "ERROR", [], 5))


if __name__ == "__main__":
    unittest.main()
