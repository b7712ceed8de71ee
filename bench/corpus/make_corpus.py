#!/usr/bin/env python3
"""Writes the decoding benchmark's corpus: a few thousand realistic DNS answers.

Each answer has one question and 1-20 records, mostly A and NS with MX, PTR, CNAME and SOA,
names compressed the way servers compress them. The output is deterministic for a given seed:
every message as a two-byte big-endian length followed by its bytes.

With --aaaa-glue, most A glue records of the additional section are followed by an AAAA record
for the same server. Those records draw from a random stream of their own, so the corpus is
otherwise the same one, record for record (only the offsets of later names move).

    make_corpus.py OUTPUT [--count N] [--seed S] [--aaaa-glue]
"""

import argparse
import random
import struct

TYPE_A, TYPE_NS, TYPE_CNAME, TYPE_SOA, TYPE_PTR, TYPE_MX, TYPE_AAAA = 1, 2, 5, 6, 12, 15, 28
CLASS_IN = 1

WORDS = ("www mail ns1 ns2 api cdn edge static img smtp mx1 mx2 db app web shop blog news "
         "media files vpn git docs portal login auth search video cloud proxy").split()
ZONES = ("example.com example.net example.org corvane.test alpha.example beta.example "
         "gamma.co.uk delta.de epsilon.fr zeta.io eta.example.com theta.net").split()


class Message:
    """A message being built, with the offsets of the names written so far for compression."""

    def __init__(self):
        self.data = bytearray()
        self.offsets = {}

    def name(self, dotted):
        labels = dotted.split(".") if dotted else []
        for i in range(len(labels)):
            suffix = ".".join(labels[i:]).lower()
            if suffix in self.offsets:
                self.data += struct.pack("!H", 0xC000 | self.offsets[suffix])
                return
            if len(self.data) < 0x4000:
                self.offsets[suffix] = len(self.data)
            label = labels[i].encode()
            self.data += bytes([len(label)]) + label
        self.data += b"\0"

    def record(self, owner, rtype, ttl, write_rdata):
        self.name(owner)
        self.data += struct.pack("!HHI", rtype, CLASS_IN, ttl)
        length_at = len(self.data)
        self.data += b"\0\0"
        write_rdata()
        struct.pack_into("!H", self.data, length_at, len(self.data) - length_at - 2)


def host(rng, zone):
    return rng.choice(WORDS) + "." + zone


def address(rng):
    return bytes([rng.choice((10, 172, 192, 198, 203)), rng.randrange(256), rng.randrange(256),
                  rng.randrange(1, 255)])


def address6(rng):
    # Documentation and unique-local prefixes, the interface half drawn.
    prefix = rng.choice((b"\x20\x01\x0d\xb8", b"\xfd\x00\x5e\x10", b"\x20\x01\x0d\xb8\x0a\x0b"))
    return prefix + bytes(rng.randrange(256) for _ in range(16 - len(prefix)))


def one_answer(rng, glue_rng=None):
    m = Message()
    zone = rng.choice(ZONES)
    reverse = rng.random() < 0.08
    if reverse:
        octets = [str(rng.randrange(256)) for _ in range(4)]
        qname, qtype = ".".join(reversed(octets)) + ".in-addr.arpa", TYPE_PTR
    else:
        qname = host(rng, zone)
        qtype = rng.choices((TYPE_A, TYPE_MX, TYPE_NS, TYPE_SOA), (70, 12, 12, 6))[0]
    counts_at = 4
    m.data += struct.pack("!HHHHHH", rng.randrange(65536), 0x8180, 1, 0, 0, 0)
    m.name(qname)
    m.data += struct.pack("!HH", qtype, CLASS_IN)

    total = rng.randint(1, 20)
    answer, authority, additional = [], [], []
    ttl = lambda: rng.choice((60, 300, 3600, 86400, rng.randrange(1, 1 << 20)))

    if qtype == TYPE_PTR:
        answer.append((qname, TYPE_PTR, lambda: m.name(host(rng, zone))))
    elif qtype == TYPE_SOA:
        answer.append((zone, TYPE_SOA, lambda: soa(m, rng, zone)))
    elif qtype == TYPE_MX:
        for _ in range(rng.randint(1, 4)):
            pref, exchange = rng.choice((5, 10, 20, 30)), host(rng, zone)
            answer.append((qname, TYPE_MX, lambda p=pref, x=exchange: mx(m, p, x)))
            additional.append((exchange, TYPE_A, lambda: m.data.extend(address(rng))))
    elif qtype == TYPE_NS:
        for _ in range(rng.randint(2, 4)):
            server = host(rng, zone)
            answer.append((qname, TYPE_NS, lambda s=server: m.name(s)))
            additional.append((server, TYPE_A, lambda: m.data.extend(address(rng))))
    else:
        owner = qname
        if rng.random() < 0.2:
            target = host(rng, rng.choice(ZONES))
            answer.append((qname, TYPE_CNAME, lambda t=target: m.name(t)))
            owner = target
        for _ in range(rng.randint(1, 6)):
            answer.append((owner, TYPE_A, lambda: m.data.extend(address(rng))))
    # Referral-style tail: the zone's servers and their addresses, up to the drawn total.
    while len(answer) + len(authority) + len(additional) < total:
        if rng.random() < 0.5 or not authority:
            server = "ns%d.%s" % (len(authority) + 1, zone)
            authority.append((zone, TYPE_NS, lambda s=server: m.name(s)))
        else:
            glue = "ns%d.%s" % (rng.randint(1, len(authority)), zone)
            additional.append((glue, TYPE_A, lambda: m.data.extend(address(rng))))
    if rng.random() < 0.1 and qtype == TYPE_A:
        authority.append((zone, TYPE_SOA, lambda: soa(m, rng, zone)))

    if glue_rng is not None:
        additional = with_aaaa_glue(m, glue_rng, additional)

    for section in (answer, authority, additional):
        for owner, rtype, write in section:
            m.record(owner, rtype, glue_ttl(glue_rng) if rtype == TYPE_AAAA else ttl(), write)
    struct.pack_into("!HHH", m.data, 6, len(answer), len(authority), len(additional))
    del counts_at
    return bytes(m.data)


def with_aaaa_glue(m, glue_rng, additional):
    """The additional section with an AAAA record after most A records, drawn from glue_rng."""
    out = []
    for owner, rtype, write in additional:
        out.append((owner, rtype, write))
        if rtype == TYPE_A and glue_rng.random() < 0.7:
            out.append((owner, TYPE_AAAA, lambda: m.data.extend(address6(glue_rng))))
    return out


def glue_ttl(glue_rng):
    return glue_rng.choice((300, 3600, 86400, 172800))


def soa(m, rng, zone):
    m.name("ns1." + zone)
    m.name("hostmaster." + zone)
    m.data += struct.pack("!IIIII", rng.randrange(2000000000), 7200, 3600, 1209600, 300)


def mx(m, preference, exchange):
    m.data += struct.pack("!H", preference)
    m.name(exchange)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=20261223)
    parser.add_argument("--aaaa-glue", action="store_true",
                        help="follow most A glue records with an AAAA record for the same server")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    glue_rng = random.Random(args.seed * 31 + 28) if args.aaaa_glue else None
    records = 0
    with open(args.output, "wb") as out:
        for _ in range(args.count):
            message = one_answer(rng, glue_rng)
            records += sum(struct.unpack_from("!HHH", message, 6))
            out.write(struct.pack("!H", len(message)) + message)
    print("corpus: %d messages, %d records -> %s" % (args.count, records, args.output))


if __name__ == "__main__":
    main()
