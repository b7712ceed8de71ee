"""Every record of the signed zone of many types, asked from Python with every type decoded, EDNS
and the DO bit: each record's fields, read by name, hold what dig shows for that record."""

import base64
import calendar
import os
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import servers  # noqa: E402

import corvane  # noqa: E402

ZONE = "types.corvane.test"
PATIENCE = 60  # only a hang takes this long

# The types dig names in this zone's answers, and their numbers.
TYPES = {"A": 1, "NS": 2, "SOA": 6, "NULL": 10, "WKS": 11, "TXT": 16, "AAAA": 28, "SRV": 33,
         "NAPTR": 35, "OPT": 41, "DS": 43, "SSHFP": 44, "RRSIG": 46, "NSEC": 47, "DNSKEY": 48,
         "NSEC3": 50, "NSEC3PARAM": 51, "TLSA": 52, "CDS": 59, "CDNSKEY": 60, "SVCB": 64,
         "HTTPS": 65, "CAA": 257,
         "RP": 17, "AFSDB": 18, "X25": 19, "ISDN": 20, "RT": 21, "NSAP": 22, "NSAP-PTR": 23, "SIG":
         24, "KEY": 25, "PX": 26, "GPOS": 27, "LOC": 29, "NXT": 30, "EID": 31, "NIMLOC": 32,
         "ATMA": 34, "KX": 36, "CERT": 37, "A6": 38, "DNAME": 39, "SINK": 40, "APL": 42, "DHCID":
         49, "IPSECKEY": 45, "SMIMEA": 53, "HIP": 55, "NINFO": 56, "RKEY": 57, "TALINK": 58,
         "OPENPGPKEY": 61, "CSYNC": 62, "ZONEMD": 63, "SPF": 99, "UINFO": 100, "UID": 101, "GID":
         102, "UNSPEC": 103, "NID": 104, "L32": 105, "L64": 106, "LP": 107, "EUI48": 108, "EUI64":
         109, "URI": 256, "AVC": 258, "DOA": 259, "AMTRELAY": 260, "RESINFO": 261, "WALLET": 262,
         "TA": 32768, "DLV": 32769, "DSYNC": 66, "HHIT": 67, "BRID": 68, "CNAME": 5}


def type_number(mnemonic):
    return int(mnemonic[4:]) if mnemonic.startswith("TYPE") else TYPES[mnemonic]


def words(data):
    """dig's presentation text split into its words, as bytes: quotes taken off and the escapes
    \\X and \\DDD read, inside quotes and out."""
    out, word, quoted, in_word, i = [], bytearray(), False, False, 0
    raw = data.encode("latin-1")
    while i < len(raw):
        c = raw[i]
        if c == ord("\\"):
            if raw[i + 1:i + 4].isdigit() and len(raw[i + 1:i + 4]) == 3:
                word.append(int(raw[i + 1:i + 4]))
                i += 4
            else:
                word.append(raw[i + 1])
                i += 2
            in_word = True
            continue
        if c == ord('"'):
            quoted, in_word = not quoted, True
        elif c == ord(" ") and not quoted:
            if in_word:
                out.append(bytes(word))
            word, in_word = bytearray(), False
        else:
            word.append(c)
            in_word = True
        i += 1
    if in_word:
        out.append(bytes(word))
    return out


def name(word):
    """A name as Corvane gives it: dotted, without the final dot; the root is empty."""
    text = word.decode("latin-1")
    return text[:-1] if text.endswith(".") else text


def hexdata(rest):
    return bytes.fromhex(b"".join(rest).decode())


def b64(rest):
    return base64.b64decode(b"".join(rest))


def seconds(word):
    """RRSIG's YYYYMMDDHHMMSS as seconds since 1970."""
    return calendar.timegm(time.strptime(word.decode(), "%Y%m%d%H%M%S"))


def ports(bitmap):
    return [i * 8 + b for i, byte in enumerate(bitmap) for b in range(8) if byte & (0x80 >> b)]


def number(word):
    return int(word)


# For each type, how dig's words become the record-data fields, by name: a field's converter
# takes one word, or with a star every word left.
FIELDS = {
    "A": [("ADDRESS", bytes.decode)],
    "AAAA": [("ADDRESS", bytes.decode)],
    "NS": [("NSDNAME", name)],
    "SOA": [("MNAME", name), ("RNAME", name), ("SERIAL", number), ("REFRESH", number),
            ("RETRY", number), ("EXPIRE", number), ("MINIMUM", number)],
    "TXT": [("*STRINGS", list)],
    "SRV": [("PRIORITY", number), ("WEIGHT", number), ("PORT", number), ("TARGET", name)],
    "NAPTR": [("ORDER", number), ("PREFERENCE", number), ("FLAGS", bytes), ("SERVICES", bytes),
              ("REGEXP", bytes), ("REPLACEMENT", name)],
    "DS": [("KEY_TAG", number), ("ALGORITHM", number), ("DIGEST_TYPE", number),
           ("*DIGEST", hexdata)],
    "SSHFP": [("ALGORITHM", number), ("FP_TYPE", number), ("*FINGERPRINT", hexdata)],
    "TLSA": [("CERTIFICATE_USAGE", number), ("SELECTOR", number), ("MATCHING_TYPE", number),
             ("*CERTIFICATE_DATA", hexdata)],
    "SVCB": [("SVC_PRIORITY", number), ("TARGET_NAME", name),
             ("*SVC_PARAMS", None)],  # compared with dig's text below
    "CAA": [("FLAGS", number), ("TAG", bytes), ("VALUE", bytes)],
    "DNSKEY": [("FLAGS", number), ("PROTOCOL", number), ("ALGORITHM", number),
               ("*PUBLIC_KEY", b64)],
    "RRSIG": [("TYPE_COVERED", lambda w: type_number(w.decode())), ("ALGORITHM", number),
              ("LABELS", number), ("ORIGINAL_TTL", number), ("SIGNATURE_EXPIRATION", seconds),
              ("SIGNATURE_INCEPTION", seconds), ("KEY_TAG", number), ("SIGNER_NAME", name),
              ("*SIGNATURE", b64)],
    "NSEC3": [("HASH_ALGORITHM", number), ("FLAGS", number), ("ITERATIONS", number),
              ("SALT", lambda w: b"" if w == b"-" else bytes.fromhex(w.decode())),
              ("NEXT_HASHED_OWNER", base64.b32hexdecode),
              ("*TYPES", lambda rest: [type_number(w.decode()) for w in rest])],
    "NSEC3PARAM": [("HASH_ALGORITHM", number), ("FLAGS", number), ("ITERATIONS", number),
                   ("SALT", lambda w: b"" if w == b"-" else bytes.fromhex(w.decode()))],
    "WKS": [("ADDRESS", bytes.decode), ("PROTOCOL", number),
            ("*BITMAP", lambda rest: [int(w) for w in rest])],  # compared as the ports set
}
FIELDS["CDS"], FIELDS["CDNSKEY"], FIELDS["HTTPS"] = FIELDS["DS"], FIELDS["DNSKEY"], FIELDS["SVCB"]
PREFERRED = lambda field: [("PREFERENCE", number), (field, name)]  # noqa: E731
FIELDS.update({
    "RP": [("MBOX_DNAME", name), ("TXT_DNAME", name)],
    "AFSDB": [("SUBTYPE", number), ("HOSTNAME", name)],
    "X25": [("PSDN_ADDRESS", bytes)],
    "ISDN": [("ISDN_ADDRESS", bytes), ("*SA", lambda rest: rest[0] if rest else b"")],
    "RT": PREFERRED("INTERMEDIATE_HOST"), "KX": PREFERRED("INTERMEDIATE_HOST"),
    "NSAP": [("NSAP", bytes.decode)], "NSAP-PTR": [("OWNER", name)],
    "PX": [("PREFERENCE", number), ("MAP822", name), ("MAPX400", name)],
    "GPOS": [("LONGITUDE", bytes), ("LATITUDE", bytes), ("ALTITUDE", bytes)],
    "NXT": [("NEXT_DOMAIN_NAME", name),
            ("*TYPES", lambda rest: [type_number(w.decode()) for w in rest])],
    "EID": [("*DATA", hexdata)], "NIMLOC": [("*DATA", hexdata)],
    "ATMA": [("ADDRESS", bytes.decode)],
    "A6": [("PREFIX_LENGTH", number), ("ADDRESS_SUFFIX", bytes.decode),
           ("*PREFIX_NAME", lambda rest: name(rest[0]) if rest else "")],
    "DNAME": [("TARGET", name)],
    "SINK": [("MEANING", number), ("CODING", number), ("SUBCODING", number), ("*DATA", b64)],
    "APL": [("*ITEMS", lambda rest: b" ".join(rest).decode())],
    "IPSECKEY": [("PRECEDENCE", number), ("GATEWAY_TYPE", number), ("ALGORITHM", number),
                 ("GATEWAY", bytes.decode), ("*PUBLIC_KEY", b64)],
    "DHCID": [("*DATA", b64)], "OPENPGPKEY": [("*DATA", b64)], "HHIT": [("*DATA", b64)],
    "BRID": [("*DATA", b64)],
    "TALINK": [("PREVIOUS", name), ("NEXT", name)],
    "CSYNC": [("SOA_SERIAL", number), ("FLAGS", number),
              ("*TYPES", lambda rest: [type_number(w.decode()) for w in rest])],
    "ZONEMD": [("SERIAL", number), ("SCHEME", number), ("HASH_ALGORITHM", number),
               ("*DIGEST", hexdata)],
    "NID": [("PREFERENCE", number), ("NODE_ID", bytes.decode)],
    "L32": [("PREFERENCE", number), ("LOCATOR32", bytes.decode)],
    "L64": [("PREFERENCE", number), ("LOCATOR64", bytes.decode)],
    "LP": PREFERRED("FQDN"),
    "EUI48": [("ADDRESS", bytes.decode)], "EUI64": [("ADDRESS", bytes.decode)],
    "URI": [("PRIORITY", number), ("WEIGHT", number), ("TARGET", bytes)],
    "DOA": [("ENTERPRISE", number), ("TYPE", number), ("LOCATION", number),
            ("MEDIA_TYPE", bytes), ("*DATA", lambda rest: b"" if rest == [b"-"] else b64(rest))],
    "DSYNC": [("RRTYPE", lambda w: type_number(w.decode())),
              ("SCHEME", lambda w: 1 if w == b"NOTIFY" else int(w)), ("PORT", number),
              ("TARGET", name)],
    "CERT": [("CERT_TYPE", lambda w: {b"PGP": 3}.get(w) or int(w)), ("KEY_TAG", number),
             ("ALGORITHM", lambda w: {b"PRIVATEOID": 254}.get(w) or int(w)),
             ("*CERTIFICATE", b64)],
    "HIP": [("PK_ALGORITHM", number), ("HIT", lambda w: bytes.fromhex(w.decode())),
            ("PUBLIC_KEY", lambda w: base64.b64decode(w)),
            ("*RENDEZVOUS_SERVERS", lambda rest: [name(w) for w in rest])],
    "AMTRELAY": [("PRECEDENCE", number),
                 ("DISCOVERY_TYPE", number)],  # the second word is read with the first below
})
for txt_like in ("NINFO", "SPF", "AVC", "RESINFO", "WALLET"):
    FIELDS[txt_like] = FIELDS["TXT"]
for ds_like in ("TA", "DLV"):
    FIELDS[ds_like] = FIELDS["DS"]
FIELDS["KEY"], FIELDS["RKEY"], FIELDS["SIG"] = FIELDS["DNSKEY"], FIELDS["DNSKEY"], FIELDS["RRSIG"]
FIELDS["SMIMEA"] = FIELDS["TLSA"]


def expected_fields(mnemonic, data):
    """The fields dig's text of one record stands for, by name."""
    given = words(data)
    if data.startswith("\\# "):  # the generic form: a length and the bytes in hex
        return {"RDATA": hexdata(given[2:])}
    if mnemonic == "LOC":  # degrees and metres: held as dig's text, not field by field
        return {}
    if mnemonic == "AMTRELAY":  # D and TYPE are one byte; the relay as its text
        return {"PRECEDENCE": int(given[0]), "DISCOVERY_TYPE": int(given[1]) << 7 | int(given[2]),
                "RELAY": given[3].decode()}
    fields = {}
    for field, convert in FIELDS[mnemonic]:
        if field.startswith("*"):
            fields[field[1:]] = convert(given) if convert else data.split(" ", len(fields))[-1]
            break
        fields[field] = convert(given.pop(0))
    return fields


def read_fields(rdata, mnemonic, names):
    """The record data's fields by name, in the forms expected_fields gives."""
    fields = {}
    for field in names:
        value = getattr(rdata, field)
        if mnemonic == "WKS" and field == "BITMAP":
            value = ports(value)
        fields[field] = value
    return fields


def dig(port, qname, qtype):
    """dig's records (owner, TTL, class, type, data) of every section, OPT aside; loopback
    only, with the DO bit and dig's own EDNS buffer, without a cookie."""
    assert qname.endswith(".")
    output = subprocess.run(
        ["dig", "@127.0.0.1", "-p", str(port), "+time=2", "+tries=1", "+norec", "+nocookie",
         "+dnssec", "+bufsize=1232", "+nosplit", "+noall", "+answer", "+authority",
         "+additional", qname, qtype],
        check=True, capture_output=True, text=True, encoding="latin-1").stdout
    records = []
    for line in output.splitlines():
        if not line or line.startswith(";"):
            continue
        owner, ttl, klass, rtype, *rest = line.split(None, 4)
        records.append((owner, int(ttl), klass, rtype, rest[0] if rest else ""))
    return records


class EveryTypeTest(unittest.TestCase):
    QUESTIONS = [
        ("", "SOA"), ("", "NS"), ("", "DNSKEY"), ("", "CDS"), ("", "CDNSKEY"),
        ("", "NSEC3PARAM"), ("aaaa", "AAAA"), ("_sip._tcp", "SRV"), ("naptr", "NAPTR"),
        ("child", "DS"), ("child", "NS"), ("sshfp", "SSHFP"), ("_443._tcp.www", "TLSA"),
        ("svcb", "SVCB"), ("https", "HTTPS"), ("caa", "CAA"), ("txt", "TXT"), ("wks", "WKS"),
        ("null", "NULL"), ("unknown", "TYPE65280"), ("nothere", "A"),
        # ALPN values with a backslash and a comma; every other type dig knows.
        ("alpn", "SVCB"),
        ("rp", "RP"), ("afsdb", "AFSDB"), ("x25", "X25"), ("isdn", "ISDN"), ("isdn1", "ISDN"),
        ("rt", "RT"), ("nsap", "NSAP"), ("nsap-ptr", "NSAP-PTR"), ("sig", "SIG"), ("key", "KEY"),
        ("px", "PX"), ("gpos", "GPOS"), ("loc", "LOC"), ("loc2", "LOC"), ("nxt", "NXT"), ("eid",
        "EID"), ("nimloc", "NIMLOC"), ("atma", "ATMA"), ("atma2", "ATMA"), ("kx", "KX"), ("cert",
        "CERT"), ("cert2", "CERT"), ("a6", "A6"), ("a6b", "A6"), ("dname", "DNAME"), ("sink",
        "SINK"), ("apl", "APL"), ("dhcid", "DHCID"), ("ipseckey", "IPSECKEY"), ("ipseckey0",
        "IPSECKEY"), ("ipseckey2", "IPSECKEY"), ("ipseckey3", "IPSECKEY"), ("smimea", "SMIMEA"),
        ("hip", "HIP"), ("ninfo", "NINFO"), ("rkey", "RKEY"), ("talink", "TALINK"), ("openpgpkey",
        "OPENPGPKEY"), ("csync", "CSYNC"), ("zonemd", "ZONEMD"), ("spf", "SPF"), ("uinfo",
        "UINFO"), ("uid", "UID"), ("gid", "GID"), ("unspec", "UNSPEC"), ("nid", "NID"), ("l32",
        "L32"), ("l64", "L64"), ("lp", "LP"), ("eui48", "EUI48"), ("eui64", "EUI64"), ("uri",
        "URI"), ("avc", "AVC"), ("doa", "DOA"), ("doa2", "DOA"), ("amtrelay", "AMTRELAY"),
        ("amtrelay0", "AMTRELAY"), ("amtrelay2", "AMTRELAY"), ("amtrelay3", "AMTRELAY"),
        ("resinfo", "RESINFO"), ("wallet", "WALLET"), ("ta", "TA"), ("dlv", "DLV"), ("dsync",
        "DSYNC"), ("hhit", "HHIT"), ("brid", "BRID"),
    ]

    @classmethod
    def setUpClass(cls):
        if shutil.which("dig") is None:
            if "CI" in os.environ:
                raise AssertionError("dig is not installed; scripts/setup should have")
            raise unittest.SkipTest("dig is not installed")
        cls.knot = servers.knot_for_tests()

    @classmethod
    def tearDownClass(cls):
        cls.knot.stop()

    def ask(self, qname, qtype):
        ns = corvane.NSLookup()
        ns.Server, ns.ServerPort, ns.Timeout = "127.0.0.1", self.knot.port, PATIENCE
        ns.SimpleResults, ns.AllTypes, ns.DnssecOk, ns.EdnsBufferSize = False, True, True, 1232
        ns.QueryType = type_number(qtype)
        self.assertTrue(ns.Query(qname))
        return ns.Result

    def test_every_record_reads_by_name_as_dig_shows_it(self):
        for owner, qtype in self.QUESTIONS:
            qname = f"{owner}.{ZONE}" if owner else ZONE
            with self.subTest(name=qname, type=qtype):
                theirs = dig(self.knot.port, qname + ".", qtype)
                ours = list(self.ask(qname, qtype))
                # The OPT record ends the additional section; dig shows it apart.
                self.assertEqual(ours[-1].R_TYPE, TYPES["OPT"])
                self.assertEqual(ours[-1].RDATA.ClassName, "NS_RDATA_OPT")
                ours = ours[:-1]
                self.assertEqual(len(ours), len(theirs))
                self.assertTrue(theirs)
                for record, (their_owner, ttl, klass, rtype, data) in zip(ours, theirs):
                    self.assertEqual((record.NAME + ".", record.TTL, record.R_CLASS,
                                      record.R_TYPE & 0xFFFF),
                                     (their_owner, ttl, {"IN": 1}[klass], type_number(rtype)))
                    expected = expected_fields(rtype, data)
                    rdata = record.RDATA
                    self.assertEqual(read_fields(rdata, rtype, expected), expected, rtype)
                    self.assertEqual(corvane.record_text(record), data)
                    if rtype in ("SVCB", "HTTPS"):
                        self.assertIsInstance(rdata.SVC_PARAMS, str)

    def test_byte_strings_are_bytes(self):
        [txt] = [r for r in self.ask(f"txt.{ZONE}", "TXT") if r.R_TYPE == TYPES["TXT"]]
        self.assertEqual(txt.RDATA.STRINGS, [b"first string", b'say "hello"', b"caf\xc3\xa9 \xff"])
        self.assertIs(type(txt.RDATA.STRINGS), list)
        [caa] = [r for r in self.ask(f"caa.{ZONE}", "CAA") if r.R_TYPE == TYPES["CAA"]]
        self.assertEqual((caa.RDATA.FLAGS, caa.RDATA.TAG, caa.RDATA.VALUE),
                         (0, b"issue", b"ca.example.net"))
        [naptr] = [r for r in self.ask(f"naptr.{ZONE}", "NAPTR") if r.R_TYPE == TYPES["NAPTR"]]
        self.assertEqual((naptr.RDATA.FLAGS, naptr.RDATA.SERVICES, naptr.RDATA.REGEXP),
                         (b"S", b"SIP+D2T", b""))
        # The stubs say so too: the member tables type the fields.
        rows = {c["name"]: {m["name"]: m["type"] for m in c["members"]}
                for c in corvane._corvane._tables()}
        self.assertEqual(rows["NS_RDATA_TXT"]["STRINGS"], "list[bytes]")
        self.assertEqual(rows["NS_RDATA_CAA"]["VALUE"], "bytes")
        self.assertEqual(rows["NS_RDATA_NSEC3"]["TYPES"], "list[int]")

    def test_record_text_takes_records_only(self):
        with self.assertRaises(TypeError):
            corvane.record_text(corvane.NSLookup())
        with self.assertRaises(TypeError):
            corvane.record_text("192.0.2.1")


class MalformedDataTest(unittest.TestCase):
    """Record data that breaks its type's rules reads as what it is: Malformed says which rule,
    the text is the generic form, and no field past the rule is read."""

    def test_malformed_data_is_flagged(self):
        import socket
        import struct
        import threading

        cases = [  # (TYPE, CLASS, RDATA, record_text, Malformed)
            (65, 1, b"\0\1\0\0\3\0\3\1\2\3", "\\# 10 00010000030003010203",
             "a port whose length is not 2"),
            (47, 1, b"\0\1\1\x40\0\1\x40", "\\# 7 00010140000140",
             "type bitmap windows out of order or repeated"),
            (1, 3, b"\3rr4\2ch\0\xff\xff", "rr4.ch. 177777", ""),
            (28, 4, bytes(16), "\\# 16 00000000000000000000000000000000", ""),
        ]
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 0))
        answers = []

        def serve():
            while answers:
                query, peer = sock.recvfrom(4096)
                end = 12
                while query[end]:
                    end += 1 + query[end]
                rtype, klass, data = answers.pop(0)
                record = b"\xc0\x0c" + struct.pack(">HHIH", rtype, klass, 60, len(data)) + data
                sock.sendto(query[:2] + b"\x84\0" + struct.pack(">HHHH", 1, 1, 0, 0) +
                            query[12:end + 5] + record, peer)

        answers.extend((t, k, d) for t, k, d, _, _ in cases)
        server = threading.Thread(target=serve)
        server.start()
        try:
            for rtype, klass, _, text, why in cases:
                with self.subTest(rtype=rtype, klass=klass):
                    ns = corvane.NSLookup()
                    ns.Server, ns.ServerPort, ns.Timeout = "127.0.0.1", sock.getsockname()[1], 5
                    ns.SimpleResults, ns.AllTypes, ns.EdnsBufferSize = False, True, 0
                    ns.QueryType, ns.QueryClass = rtype, klass
                    self.assertTrue(ns.Query("x.test"))
                    [record] = ns.Result
                    self.assertEqual(corvane.record_text(record), text)
                    self.assertEqual(record.RDATA.Malformed, why)
        finally:
            answers.clear()
            server.join(5)
            sock.close()


if __name__ == "__main__":
    unittest.main()
