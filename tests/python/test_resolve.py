"""corvane.resolve, corvane.Resolver and corvane.aio: outcomes as exceptions against scripted
loopback servers, every record with the wire's true values held against dnspython's parse of the
same message, TCP fallback, threads, and an asyncio loop that never stalls while questions wait."""

import asyncio
import concurrent.futures
import os
import socket
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))
import servers  # noqa: E402
from test_cli import RawResponder, ScriptedResponder, parse_question  # noqa: E402

import dns.message  # noqa: E402
import dns.name  # noqa: E402

import corvane  # noqa: E402
import corvane.aio  # noqa: E402

LOCAL = "127.0.0.1"
A_DATA = bytes([192, 0, 2, 1])


class SilentServer:
    """A loopback UDP port that takes every datagram and answers none."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((LOCAL, 0))
        self.port = self.socket.getsockname()[1]

    def close(self):
        self.socket.close()


def outcomes(name, qtype, qclass):
    """ok: an A record; nodata, nxdomain, servfail, refused: their status and no record."""
    return {"ok.test": (0, [(1, A_DATA)]), "nxdomain.test": (3, []), "servfail.test": (2, []),
            "refused.test": (5, [])}.get(name, (0, []))


class OutcomesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ScriptedResponder(outcomes)
        cls.silent = SilentServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.silent.close()

    def test_each_outcome_is_an_answer_or_its_own_exception(self):
        resolver = corvane.Resolver(LOCAL, port=self.server.port, timeout=0.2, tries=1)
        cases = [
            ("ok.test", None, None, ()),
            ("nodata.test", corvane.NoAnswer, 0, (LookupError,)),
            ("nxdomain.test", corvane.NXDOMAIN, 3, (LookupError,)),
            ("servfail.test", corvane.NoNameservers, 2, (LookupError, corvane.ServerFailure)),
            ("refused.test", corvane.NoNameservers, 5, (LookupError,)),
        ]
        for name, error, rcode, bases in cases:
            with self.subTest(name=name):
                if error is None:
                    answer = resolver.resolve(name)
                    self.assertEqual((answer.status, answer.rcode, answer.truncated),
                                     ("NOERROR", 0, False))
                    self.assertEqual([r.address for r in answer], ["192.0.2.1"])
                    self.assertEqual((answer.server, answer.port), (LOCAL, self.server.port))
                    continue
                with self.assertRaises(error) as caught:
                    resolver.resolve(name)
                e = caught.exception
                self.assertIsInstance(e, corvane.ResolveError)
                self.assertIsInstance(e, corvane.Error)
                for base in bases:
                    self.assertIsInstance(e, base)
                self.assertEqual(e.rcode, rcode)
                self.assertIn(name + " IN A", e.description)
                self.assertEqual((e.name, e.rdtype, e.rdclass), (name, 1, 1))
        silent = corvane.Resolver(LOCAL, port=self.silent.port, timeout=0.2, tries=1)
        with self.assertRaises(corvane.Timeout) as caught:
            silent.resolve("ok.test")
        self.assertIsInstance(caught.exception, TimeoutError)
        self.assertIsNone(caught.exception.rcode)

    def test_no_data_is_an_empty_answer_when_asked_not_to_raise(self):
        answer = corvane.resolve("nodata.test", server=LOCAL, port=self.server.port,
                                 raise_on_no_answer=False)
        self.assertEqual((answer.status, len(answer), list(answer)), ("NOERROR", 0, []))

    def test_a_failing_server_passes_the_question_to_the_next(self):
        resolver = corvane.Resolver([(LOCAL, self.silent.port), LOCAL], port=self.server.port,
                                    timeout=0.2, tries=1)
        self.assertEqual(resolver.servers, [(LOCAL, self.silent.port), (LOCAL, self.server.port)])
        self.assertEqual(resolver.resolve("ok.test").port, self.server.port)

    def test_a_malformed_answer_fails_at_once_with_its_reason(self):
        # The server's answer whose RDLENGTH runs past the datagram: no waiting out the tries.
        def past_the_end(query):
            return self.server.reply(query)[:-6] + struct.pack(">H", 40) + A_DATA
        malformed = RawResponder(past_the_end)
        self.addCleanup(malformed.stop)
        resolver = corvane.Resolver(LOCAL, port=malformed.port, timeout=30, tries=1)
        with self.assertRaises(corvane.NoNameservers) as caught:
            resolver.resolve("ok.test")
        self.assertIn("ok.test IN A (Malformed DNS message: a record's RDLENGTH runs past the "
                      "end of the message.)", caught.exception.description)

    def test_bad_arguments_raise_what_python_programmers_expect(self):
        resolver = corvane.Resolver(LOCAL, port=self.server.port)
        asked = len(self.server.questions)
        cases = [
            (("a..b",), ValueError, "empty label"),
            (("x" * 64 + ".test",), ValueError, "label over 63 bytes"),
            ((("a" * 60 + ".") * 5,), ValueError, "name over 255 bytes"),
            (("a\0b",), ValueError, "NUL"),
            ((b"a\0b",), ValueError, "NUL"),
            ((None,), TypeError, "str or bytes"),
            ((42,), TypeError, "str or bytes"),
            (("ok.test", None), TypeError, "record type"),
            (("ok.test", "NOSUCHTYPE"), ValueError, "record type"),
            (("ok.test", 70000), ValueError, "record type"),
            (("ok.test", "A", 2.5), TypeError, "record class"),
            (("ok.test", "A", "XX"), ValueError, "record class"),
        ]
        for args, error, text in cases:
            with self.subTest(args=args):
                with self.assertRaisesRegex(error, text):
                    resolver.resolve(*args)
        self.assertEqual(len(self.server.questions), asked)
        with self.assertRaises(TypeError):
            corvane.Resolver(LOCAL, port="53")
        with self.assertRaises(corvane.Error):
            corvane.Resolver("not-an-address")

    def test_types_and_classes_as_mnemonics_or_numbers(self):
        resolver = corvane.Resolver(LOCAL, port=self.server.port, raise_on_no_answer=False)
        for type_, cls, asked in [("MX", "IN", (15, 1)), ("mx", 1, (15, 1)), (15, "in", (15, 1)),
                                  ("TYPE65280", "CLASS3", (65280, 3)), (28, "CH", (28, 3))]:
            with self.subTest(type=type_, cls=cls):
                resolver.resolve("nodata.test", type_, cls)
                self.assertEqual(self.server.questions[-1], ("nodata.test",) + asked)

    def test_the_configuration_gives_every_nameserver(self):
        with tempfile.NamedTemporaryFile("w", suffix=".conf") as conf:
            conf.write("nameserver 127.0.0.1\nnameserver ::1\nnameserver 127.0.0.2\n"
                       "nameserver 127.0.0.3\nnameserver bogus\n")
            conf.flush()
            saved = os.environ.get("CORVANE_RESOLV_CONF")
            os.environ["CORVANE_RESOLV_CONF"] = conf.name
            try:
                resolver = corvane.Resolver(port=self.server.port)
                self.assertEqual([a for a, _ in resolver.servers],
                                 ["127.0.0.1", "::1", "127.0.0.2", "127.0.0.3"])
                self.assertEqual({p for _, p in resolver.servers}, {self.server.port})
                self.assertEqual(list(resolver.resolve("ok.test"))[0].address, "192.0.2.1")
                conf.seek(0)
                conf.truncate()
                conf.write("search test\n")
                conf.flush()
                with self.assertRaisesRegex(corvane.Error, "No nameserver"):
                    corvane.Resolver()
            finally:
                if saved is None:
                    del os.environ["CORVANE_RESOLV_CONF"]
                else:
                    os.environ["CORVANE_RESOLV_CONF"] = saved


def edges_reply(query):
    """An MX answer with the values at the edges of their fields, an owner with a dot inside a
    label, and a record of a type and class without mnemonics."""
    _, _, _, end = parse_question(query)
    owner = b"\x08host.one\x04test\x00"
    mx = b"\xc0\x0c" + struct.pack(">HHIH", 15, 1, 0xFFFFFFFF, 2 + len(owner)) + \
        struct.pack(">H", 40000) + owner
    soa_data = (b"\x02ns\x04test\x00" + owner +
                struct.pack(">IIIII", 4000000000, 7200, 900, 0xFFFFFFFF, 300))
    soa = owner + struct.pack(">HHIH", 6, 1, 60, len(soa_data)) + soa_data
    other = b"\xc0\x0c" + struct.pack(">HHIH", 65535, 4096, 0, 2) + b"\x01\x02"
    flags = bytes([0x84 | (query[2] & 0x01), 0])
    return (query[:2] + flags + struct.pack(">HHHH", 1, 1, 1, 1) + query[12:end] + mx + soa
            + other)


def same_value(ours, theirs):
    if isinstance(theirs, dns.name.Name):
        return ours == theirs.to_text()
    if isinstance(theirs, tuple):
        return list(ours) == list(theirs)
    if isinstance(ours, str) and not isinstance(theirs, str):
        return ours == str(theirs)
    return ours == theirs


# Our field names (the RFC's presentation names) where dnspython names an attribute otherwise.
DNSPYTHON_NAMES = {
    "services": "service", "signature_expiration": "expiration",
    "signature_inception": "inception", "signer_name": "signer", "certificate_usage": "usage",
    "matching_type": "mtype", "certificate_data": "cert", "public_key": "key",
    "hash_algorithm": "algorithm", "svc_priority": "priority", "target_name": "target",
    "nsdname": "target", "ptrdname": "target", "cname": "target", "rdata": "data",
    "next_hashed_owner": "next",
}
# Held as text here and as structures there; their text is compared through to_text().
TEXT_ONLY = {"svc_params", "types"}


class TrueValuesTest(servers.KnotTestCase):
    QUESTIONS = [("aaaa", "AAAA"), ("_sip._tcp", "SRV"), ("naptr", "NAPTR"), ("child", "DS"),
                 ("sshfp", "SSHFP"), ("_443._tcp.www", "TLSA"), ("svcb", "SVCB"),
                 ("https", "HTTPS"), ("caa", "CAA"), ("txt", "TXT"), ("wks", "WKS"),
                 ("null", "NULL"), ("unknown", "TYPE65280"), ("@", "SOA"), ("@", "DNSKEY"),
                 ("@", "NSEC3PARAM"), ("@", "CDS"), ("@", "CDNSKEY"), ("@", "NS"),
                 ("ns1", "A"), ("nothere", "A")]

    def compare(self, answer, wire_ttls=False):
        """Every field of every record of every section, against dnspython's parse. dnspython
        reads a TTL past 2^31 - 1 as 0 (RFC 2181); ours is the wire's, so `wire_ttls` leaves
        TTLs out."""
        theirs = dns.message.from_wire(answer.message)
        sections = [(answer.answer, theirs.answer), (answer.authority, theirs.authority),
                    (answer.additional, theirs.additional)]
        compared = 0
        for ours, rrsets in sections:
            flat = [(rrset, rd) for rrset in rrsets for rd in rrset]
            # dnspython takes the OPT record out of the additional section.
            ours = [r for r in ours if r.rdtype != 41]
            self.assertEqual(len(ours), len(flat))
            for record, (rrset, rd) in zip(ours, flat):
                self.assertEqual(record.name, rrset.name.to_text())
                self.assertEqual((record.rdtype, record.rdclass), (rd.rdtype, rd.rdclass))
                if not wire_ttls:
                    self.assertEqual(record.ttl, rrset.ttl)
                for field, value in record.fields.items():
                    if field in TEXT_ONLY:
                        continue
                    attribute = DNSPYTHON_NAMES.get(field, field)
                    self.assertTrue(same_value(value, getattr(rd, attribute)),
                                    f"{record.type} {field}: {value!r} != "
                                    f"{getattr(rd, attribute)!r}")
                    compared += 1
        return compared

    def test_every_field_of_every_record_equals_dnspythons(self):
        resolver = corvane.Resolver(LOCAL, port=self.knot.port, dnssec=True,
                                    raise_on_no_answer=False)
        compared = 0
        for owner, rdtype in self.QUESTIONS:
            name = "types.corvane.test" if owner == "@" else f"{owner}.types.corvane.test"
            with self.subTest(name=name, type=rdtype):
                try:
                    answer = resolver.resolve(name, rdtype)
                except corvane.NXDOMAIN as e:
                    answer = e.answer
                compared += self.compare(answer)
                self.assertTrue(answer.to_text())
        self.assertGreater(compared, 100)

    def test_values_at_the_edges_and_escaped_names(self):
        server = RawResponder(edges_reply)
        try:
            answer = corvane.resolve("mx.test", "MX", server=LOCAL, port=server.port)
        finally:
            server.stop()
        mx = answer[0]
        self.assertEqual((mx.ttl, mx.preference, mx.exchange),
                         (0xFFFFFFFF, 40000, "host\\.one.test."))
        self.assertEqual(mx.to_text(), "mx.test.\t\t4294967295 IN\tMX\t40000 host\\.one.test.")
        soa = answer.authority[0]
        self.assertEqual((soa.name, soa.serial, soa.expire, soa.rname),
                         ("host\\.one.test.", 4000000000, 0xFFFFFFFF, "host\\.one.test."))
        other = answer.additional[0]
        self.assertEqual((other.rdtype, other.type, other.rdclass, other.cls, other.data),
                         (65535, "TYPE65535", 4096, "CLASS4096", b"\x01\x02"))
        self.assertEqual(other.data_text(), "\\# 2 0102")
        self.assertGreater(self.compare(answer, wire_ttls=True), 8)
        again = corvane.read_message(answer.message)
        self.assertEqual((again.to_text(), again.server), (answer.to_text(), ""))
        with self.assertRaises(corvane.Error):
            corvane.read_message(answer.message[:40])

    def test_a_truncated_answer_is_asked_again_over_tcp_unless_that_is_off(self):
        big = "big.types.corvane.test"
        answer = corvane.resolve(big, server=LOCAL, port=self.knot.port, edns=None)
        self.assertEqual((len(answer), answer.truncated), (60, False))
        cut = corvane.Resolver(LOCAL, port=self.knot.port, edns=None, tcp_fallback=False)
        answer = cut.resolve(big)
        self.assertTrue(answer.truncated)
        self.assertLess(len(answer), 60)
        answer = corvane.resolve(big, server=LOCAL, port=self.knot.port, tcp=True, edns=None)
        self.assertEqual((len(answer), answer.truncated), (60, False))

    def test_one_resolver_serves_many_threads(self):
        resolver = corvane.Resolver(LOCAL, port=self.knot.port)

        def ask(i):
            return resolver.resolve(f"n{i}.bulk.corvane.test")[0].address

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            addresses = list(pool.map(ask, range(400)))
        self.assertEqual(addresses, [f"198.18.{i >> 8}.{i & 0xFF}" for i in range(400)])

        async def in_a_thread():
            return await asyncio.to_thread(resolver.resolve, "ns1.types.corvane.test")

        self.assertEqual(asyncio.run(in_a_thread())[0].address, "192.0.2.53")


class AsyncioTest(servers.KnotTestCase):
    def test_the_loop_keeps_ticking_while_a_question_waits_for_a_silent_server(self):
        silent = SilentServer()
        ticks = 0

        async def ticker():
            nonlocal ticks
            while True:
                await asyncio.sleep(0.01)
                ticks += 1

        async def main():
            task = asyncio.ensure_future(ticker())
            try:
                with self.assertRaises(corvane.Timeout):
                    await corvane.aio.resolve("ok.test", server=LOCAL, port=silent.port,
                                              timeout=1.0, tries=1)
            finally:
                task.cancel()

        try:
            asyncio.run(main())
        finally:
            silent.close()
        # A blocked loop ticks once or not at all; a free one about a hundred times.
        self.assertGreater(ticks, 30)

    def test_many_questions_in_flight_on_one_loop(self):
        resolver = corvane.aio.Resolver(LOCAL, port=self.knot.port, timeout=5.0)

        shared = corvane.Resolver(LOCAL, port=self.knot.port)

        async def main():
            return await asyncio.gather(
                *(resolver.resolve(f"n{i}.bulk.corvane.test") for i in range(1000)),
                *(shared.resolve_async(f"n{i}.bulk.corvane.test") for i in range(1000, 2000)),
                resolver.resolve("nothere.corvane.test"), return_exceptions=True)

        results = asyncio.run(main())
        self.assertEqual([r[0].address for r in results[:-1]],
                         [f"198.18.{i >> 8}.{i & 0xFF}" for i in range(2000)])
        self.assertIsInstance(results[-1], corvane.NXDOMAIN)

    def test_cancelling_and_timing_out_leave_the_resolver_usable(self):
        silent = SilentServer()
        resolver = corvane.aio.Resolver([(LOCAL, silent.port)], timeout=0.5, tries=1)

        async def main():
            task = asyncio.ensure_future(resolver.resolve("ok.test"))
            await asyncio.sleep(0.05)
            task.cancel()
            with self.assertRaises(asyncio.CancelledError):
                await task
            with self.assertRaises(TimeoutError):
                await asyncio.wait_for(resolver.resolve("ok.test"), 0.05)
            # The engine's own tries end later; what comes for them is dropped.
            await asyncio.sleep(0.7)
            return resolver.sync._pending()

        try:
            self.assertEqual(asyncio.run(main()), 0)
        finally:
            silent.close()

    def test_lookup_many_yields_each_name_as_it_finishes(self):
        names = [f"n{i}.bulk.corvane.test" for i in range(300)] + ["nothere.corvane.test"]

        async def main():
            return {name: outcome async for name, outcome in corvane.aio.lookup_many(
                names, server=LOCAL, port=self.knot.port, parallel=50)}

        got = asyncio.run(main())
        self.assertEqual(set(got), set(names))
        self.assertEqual(got["n257.bulk.corvane.test"][0].address, "198.18.1.1")
        self.assertIsInstance(got["nothere.corvane.test"], corvane.NXDOMAIN)


if __name__ == "__main__":
    unittest.main()
