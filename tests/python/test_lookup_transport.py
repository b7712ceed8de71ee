"""NSLookup's transport extensions from Python: TCP fallback, TCP from the start, EDNS, the DO
bit and extended mode, against Knot and loopback ports of the test's own."""

import os
import socket
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import servers  # noqa: E402

import corvane  # noqa: E402

# How long a test waits for an event that comes at once on an idle machine; only a hang or a
# fault takes this long.
PATIENCE = 60
SIXTY = ",".join(f"198.51.100.{i}" for i in range(1, 61))


def gone_udp_port():
    """A loopback UDP port that nobody holds: a datagram to it is refused."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ExtensionMembersTest(unittest.TestCase):
    def test_all_off_at_first_and_typed(self):
        ns = corvane.NSLookup()
        self.assertEqual((ns.AllTypes, ns.TcpFallback, ns.UseTcp, ns.EdnsBufferSize, ns.DnssecOk,
                          ns.AnswerTruncated), (False, False, False, 0, False, False))
        for member, kind in (("AllTypes", bool), ("TcpFallback", bool), ("UseTcp", bool),
                             ("EdnsBufferSize", int), ("DnssecOk", bool),
                             ("AnswerTruncated", bool)):
            self.assertIs(type(getattr(ns, member)), kind, member)
        ns.AllTypes, ns.TcpFallback, ns.UseTcp, ns.DnssecOk = True, True, True, True
        ns.EdnsBufferSize = 4096
        self.assertEqual((ns.AllTypes, ns.TcpFallback, ns.UseTcp, ns.EdnsBufferSize, ns.DnssecOk),
                         (True, True, True, 4096, True))
        with self.assertRaises(corvane.Error) as caught:
            ns.EdnsBufferSize = 65536
        self.assertEqual(caught.exception.number, 6)
        with self.assertRaises(AttributeError):
            ns.AnswerTruncated = True  # read only
        # By name, as automation callers reach the object, they are not there.
        with self.assertRaises(corvane.Error) as caught:
            corvane.CreateObject("Corvane.NSLookup").Get("AllTypes")
        self.assertEqual(caught.exception.number, 438)

    def test_extended_mode_widens_the_type_and_class(self):
        ns = corvane.NSLookup()
        with self.assertRaises(corvane.Error):
            ns.QueryType = 255
        ns.AllTypes = True
        ns.QueryType, ns.QueryClass = 65280, 255
        self.assertEqual((ns.QueryType, ns.QueryClass), (-256, 255))
        ns.AllTypes = False
        self.assertEqual((ns.QueryType, ns.QueryClass), (1, 1))

    def test_a_refused_port_ends_the_query_at_once_in_extended_mode(self):
        ns = corvane.NSLookup()
        ns.Server, ns.ServerPort, ns.Timeout, ns.AllTypes = "127.0.0.1", gone_udp_port(), \
            PATIENCE, True
        with self.assertRaises(corvane.Error) as caught:
            ns.Query("www.corvane.test")
        self.assertEqual((caught.exception.number, str(caught.exception.description)),
                         (1, "Server port refused the query."))


class WithKnotTest(servers.KnotTestCase):
    def resolver(self, **extensions):
        ns = corvane.NSLookup()
        ns.Server, ns.ServerPort, ns.Timeout = "127.0.0.1", self.knot.port, PATIENCE
        for name, value in extensions.items():
            setattr(ns, name, value)
        return ns

    def test_sixty_addresses_by_each_transport(self):
        for extensions in ({"TcpFallback": True}, {"UseTcp": True}, {"EdnsBufferSize": 1232}):
            with self.subTest(**extensions):
                ns = self.resolver(**extensions)
                self.assertTrue(ns.Query("big.corvane.test"))
                self.assertEqual(ns.Result, SIXTY)
                self.assertFalse(ns.AnswerTruncated)
                self.assertGreater(len(ns.AnswerDatagram), 512)

    def test_without_the_fallback_the_answer_is_truncated(self):
        ns = self.resolver()
        self.assertTrue(ns.Query("big.corvane.test"))
        self.assertEqual(ns.Result, "Non-existent domain")
        self.assertTrue(ns.AnswerTruncated)
        self.assertEqual(ns.AnswerHeader.TC, 1)

    def test_object_mode_over_the_fallback(self):
        ns = self.resolver(TcpFallback=True, SimpleResults=False)
        self.assertTrue(ns.Query("big.corvane.test"))
        self.assertEqual(ns.Result.Count, 60)


if __name__ == "__main__":
    unittest.main()
