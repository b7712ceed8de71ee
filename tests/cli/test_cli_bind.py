"""The installed `corvane` command against BIND 9 (named) serving types.corvane.test, signed by
BIND's own tools: a second server whose answers the command prints as dig prints them. The
program is $CORVANE_CLI."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)
import servers  # noqa: E402
from test_cli import PATIENCE, DigWordsLikeDig, EveryTypeLikeDig, run  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
