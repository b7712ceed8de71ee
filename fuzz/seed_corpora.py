#!/usr/bin/env python3
"""Seeds each fuzz harness's corpus with every captured fixture it can use, in the form its input
takes:

- codec_fuzz, differential_fuzz, response_fuzz: every DNS message under tests/fixtures/dns (the
  captured answers and the inputs fuzzing found), as they are;
- answer_fuzz: the same messages in its input form: the flag bytes and the three record counts,
  then what follows the question section;
- referral_fuzz: the replies of the WHOIS fixture servers (tests/fixtures/servers.py);
- search_fuzz: the Telnet fixture host's transcript in pieces, searched for its prompts;
- frame_fuzz, transfer_fuzz: the DNS messages framed for TCP, alone and in pairs.

The two text harnesses take the DNS messages as well: to them they are bytes of every value in
odd pieces, which reach paths that the few text fixtures do not.

Seeds are named by their SHA-1, as libFuzzer names what it adds, so running this again adds
nothing twice and never touches what fuzzing has found.

    python3 fuzz/seed_corpora.py CORPUS_ROOT
"""

import hashlib
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
DNS_FIXTURES = os.path.join(ROOT, "tests", "fixtures", "dns")
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures"))
import servers  # noqa: E402

MESSAGE_DECODERS = ["codec_fuzz", "differential_fuzz", "response_fuzz"]
# Files beside the captured messages that are no message: what captures them and its zones.
NOT_MESSAGES = (".py", ".zone")


def dns_messages():
    for name in sorted(os.listdir(DNS_FIXTURES)):
        path = os.path.join(DNS_FIXTURES, name)
        if os.path.isfile(path) and not name.endswith(NOT_MESSAGES):
            with open(path, "rb") as f:
                yield f.read()


def after_questions(message):
    """The offset after the question section, or 12 when the questions do not parse."""
    if len(message) < 12:
        return len(message)
    position = 12
    try:
        for _ in range(struct.unpack(">H", message[4:6])[0]):
            while message[position] != 0 and message[position] & 0xC0 != 0xC0:
                position += 1 + message[position]
            position += (1 if message[position] == 0 else 2) + 4
    except IndexError:
        return 12
    return min(position, len(message))


def answer_input(message):
    """answer_fuzz puts its first 8 bytes in the header (flags, then the answer, authority and
    additional counts) and the rest after its own question."""
    header = message[:12].ljust(12, b"\0")
    return header[2:4] + header[6:12] + message[after_questions(message):]


def frame_inputs(messages):
    """frame_fuzz reads one byte that seeds its piece sizes, then a TCP stream: each message
    behind its two-byte length, and pairs of them, as a server sends them one after another."""
    framed = [struct.pack(">H", len(m)) + m for m in messages if 0 < len(m) < 65536]
    for i, f in enumerate(framed):
        yield bytes([i % 256]) + f
        yield bytes([(i * 7) % 256]) + f + framed[(i + 1) % len(framed)]


def whois_replies():
    for query in ("example.test", "other.test"):
        yield servers.WhoisPair.registry_reply(query).encode("latin-1")
    yield servers.WhoisPair.registrar_reply("example.test").encode("latin-1")


def search_inputs():
    """search_fuzz reads one length byte and a criteria, then pieces, each after a byte that
    gives its length (at most 63)."""
    transcript = (servers.TelnetHost.BANNER + "login: Welcome, guest.\r\n$ A\tB\r\n$ Bye.\r\n")
    data = transcript.encode("latin-1")
    for criteria in (b"login: ", b"$ ", b"Bye.", b""):
        for size in (1, 7, 63):
            pieces = b"".join(bytes([len(data[i:i + size])]) + data[i:i + size]
                              for i in range(0, len(data), size))
            yield bytes([len(criteria)]) + criteria + pieces


def write_seeds(directory, seeds):
    os.makedirs(directory, exist_ok=True)
    added = 0
    for seed in seeds:
        path = os.path.join(directory, hashlib.sha1(seed).hexdigest())
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(seed)
            added += 1
    return added


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.rsplit("\n\n", 1)[1].strip())
    root = sys.argv[1]
    messages = list(dns_messages())
    corpora = {name: messages for name in MESSAGE_DECODERS}
    corpora["answer_fuzz"] = [answer_input(m) for m in messages]
    corpora["referral_fuzz"] = list(whois_replies()) + messages
    corpora["search_fuzz"] = list(search_inputs()) + messages
    corpora["frame_fuzz"] = list(frame_inputs(messages))
    corpora["transfer_fuzz"] = list(frame_inputs(messages))
    for name, seeds in corpora.items():
        added = write_seeds(os.path.join(root, name), seeds)
        print(f"seeds: {name}: {len(seeds)} fixtures, {added} new")


if __name__ == "__main__":
    main()
