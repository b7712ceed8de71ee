"""The installed `corvane` command against BIND 9 (named) serving types.corvane.test, signed by
BIND's own tools: a second server whose answers the command prints as dig prints them; and
against NSD, whose error answers differ. The program is $CORVANE_CLI."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)
import servers  # noqa: E402
from test_cli import DIG, IN_CI, PATIENCE, DigWordsLikeDig, EveryTypeLikeDig, dig_lines, run  # noqa: E402,E501


class BindTypesZoneTest(EveryTypeLikeDig, DigWordsLikeDig, unittest.TestCase):
    """The types zone as BIND signs and serves it. Its answers differ from Knot's (the keys and
    signatures, which additional records come along), so each is held against dig's lines for
    the same question to the same server."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bind = servers.bind_for_tests()
        cls.dns_port = cls.bind.port

    @classmethod
    def tearDownClass(cls):
        cls.bind.stop()
        super().tearDownClass()

    def lookup(self, *args):
        return run("lookup", "--server", "127.0.0.1", "--port", str(self.dns_port), "--timeout",
                   PATIENCE, *args)

    def test_the_signed_zones_transfer_as_dig_prints_it(self):
        if DIG is None:
            self.fail("dig is not installed (bind9-dnsutils)") if IN_CI else self.skipTest("no dig")
        # dig splits long base64 in a transfer unless told; the command never does.
        for ours, digs in ((["AXFR"], ["AXFR", "+nosplit"]),
                           (["AXFR", "--no-edns"], ["AXFR", "+noedns", "+nosplit"])):
            with self.subTest(words=ours):
                status, out, err = self.lookup("+nocookie", self.T, *ours)
                self.assertEqual((status, err), (0, ""))
                dig = subprocess.run([DIG, "-p", str(self.dns_port), "@127.0.0.1", "+nocookie",
                                      self.T, *digs], capture_output=True, text=True, timeout=60)
                records, size = dig_lines(out)
                self.assertEqual((records, size), dig_lines(dig.stdout))
                self.assertGreater(len(records), 50)
                self.assertEqual(len(size), 1)


class NsdRefusalTest(unittest.TestCase):
    """NSD refuses a question in a class it serves nothing in with neither the question nor any
    record but the OPT record: an answer all the same, which the command shows as dig does."""

    @classmethod
    def setUpClass(cls):
        cls.nsd = servers.nsd_for_tests()

    @classmethod
    def tearDownClass(cls):
        cls.nsd.stop()

    def test_a_refusal_without_the_question_is_the_answer(self):
        for klass in ("CLASS2", "HS", "CLASS7", "CLASS65280", "NONE"):
            with self.subTest(klass=klass):
                status, out, err = run("lookup", "--server", "127.0.0.1", "--port",
                                       str(self.nsd.port), "--timeout", PATIENCE, "-t", "SOA",
                                       "-c", klass, "corvane.test")
                self.assertEqual(status, 5, err)
                self.assertIn(";; ->>HEADER<<- opcode: QUERY, status: REFUSED,", out)
                self.assertIn("QUERY: 0, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 1", out)
                self.assertIn("server answered REFUSED", err)
        # The class it serves answers as ever.
        status, out, _ = run("lookup", "--server", "127.0.0.1", "--port", str(self.nsd.port),
                             "--timeout", PATIENCE, "-t", "SOA", "corvane.test")
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
