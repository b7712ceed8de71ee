"""One message, one status, whichever front reads it: the single lookup (its stderr note and exit
status), its JSON and record lines, lookup -f (tab-separated and JSON Lines), corvane decode,
corvane.lookup_many and corvane.decode, against a scripted loopback server whose answers put response codes in the
header's four bits and in the OPT record's extended eight."""

import json
import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))
from test_cli import PATIENCE, RawResponder, parse_question, run  # noqa: E402

import corvane  # noqa: E402

A_RECORD = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([192, 0, 2, 1])

# name: (header RCODE, OPT's extended RCODE or None, with an A record, status, exit status)
CASES = {
    "plain.test": (0, None, True, "NOERROR", 0),
    "badvers.test": (0, 1, False, "BADVERS", 5),
    "reserved12.test": (12, None, False, "RESERVED12", 5),
    "reserved15.test": (15, 0, False, "RESERVED15", 5),
    # NXDOMAIN's bits under extended ones are another code, not a missing name.
    "badmode.test": (3, 1, False, "BADMODE", 5),
    "badcookie.test": (7, 1, False, "BADCOOKIE", 5),
    "nxdomain.test": (3, 0, False, "NXDOMAIN", 3),
    "unnamed.test": (15, 0xFF, False, "?4095", 5),
}


def scripted_answer(query):
    name, _, _, end = parse_question(query)
    rcode, extended, with_a, _, _ = CASES[name]
    records = A_RECORD if with_a else b""
    additional = b""
    if extended is not None:
        additional = b"\0" + struct.pack(">HHBBHH", 41, 1232, extended, 0, 0, 0)
    flags = bytes([0x84 | (query[2] & 0x01), 0x80 | rcode])
    return (query[:2] + flags + struct.pack(">HHHH", 1, int(with_a), 0, int(bool(additional)))
            + query[12:end] + records + additional)


class OneStatusEverywhereTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.responder = RawResponder(scripted_answer)
        cls.server = ["--server", "127.0.0.1", "--port", str(cls.responder.port),
                      "--timeout", PATIENCE]

    @classmethod
    def tearDownClass(cls):
        cls.responder.stop()

    def test_every_front_tells_the_full_rcode_alike(self):
        names = "".join(name + "\n" for name in CASES)
        _, tsv, _ = run("lookup", *self.server, "-f", "-", stdin=names.encode())
        batch = {line.split("\t")[0]: line.split("\t")[1] for line in tsv.splitlines()}
        _, jsonl, _ = run("lookup", *self.server, "-f", "-", "--json", stdin=names.encode())
        batch_json = {doc["name"]: doc["status"] for doc in map(json.loads, jsonl.splitlines())}
        many = {r.name: r.status for r in corvane.lookup_many(
            CASES, server="127.0.0.1", port=self.responder.port, timeout=float(PATIENCE))}
        for name, (rcode, extended, _, status, exit_status) in CASES.items():
            with self.subTest(name=name):
                code, out, err = run("lookup", *self.server, name)
                self.assertEqual(code, exit_status, err)
                if exit_status == 5:
                    self.assertEqual(err, f"corvane: 127.0.0.1: server answered {status}\n")
                code, out, _ = run("lookup", *self.server, name, "--json")
                doc = json.loads(out)
                self.assertEqual((code, doc["status"], doc["header"]["status"]),
                                 (exit_status, status, status))
                self.assertEqual(doc["header"]["RCODE"], rcode)  # the header's own four bits
                code, out, _ = run("lookup", *self.server, name, "--records")
                self.assertEqual(code, exit_status)
                self.assertIn(f", status: {status}, id: ", out)
                self.assertEqual(batch[name], status)
                self.assertEqual(batch_json[name], status)
                self.assertEqual(many[name], status)
                answer = scripted_answer(self.query_for(name))
                message = corvane.decode(answer)
                full = (extended or 0) << 4 | rcode
                self.assertEqual((message.rcode, message.status), (full, status))
                # The command's decoder of a message at rest.
                code, out, _ = run("decode", "-", stdin=answer)
                self.assertIn(f", status: {status}, id: ", out)
                code, out, _ = run("decode", "-", "--json", stdin=answer)
                self.assertEqual((code, json.loads(out)["status"]), (0, status))

    @staticmethod
    def query_for(name):
        wire = b"".join(bytes([len(label)]) + label.encode() for label in name.split("."))
        return struct.pack(">HHHHHH", 1, 0x0100, 1, 0, 0, 0) + wire + b"\0\0\1\0\1"


if __name__ == "__main__":
    unittest.main()
