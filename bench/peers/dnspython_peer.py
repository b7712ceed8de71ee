#!/usr/bin/python3
"""The dnspython peer of the decoding benchmark: dns.message.from_wire over the whole corpus.

Prints one JSON object: the nanoseconds per record of the best of a few passes.

    dnspython_peer.py CORPUS [--passes N]
"""

import argparse
import json
import struct
import time

import dns.message


def load(path):
    data = open(path, "rb").read()
    messages, i = [], 0
    while i < len(data):
        (length,) = struct.unpack_from("!H", data, i)
        messages.append(data[i + 2:i + 2 + length])
        i += 2 + length
    return messages


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus")
    parser.add_argument("--passes", type=int, default=3)
    args = parser.parse_args()
    messages = load(args.corpus)
    records = sum(sum(struct.unpack_from("!HHH", m, 6)) for m in messages)
    best = None
    for _ in range(args.passes):
        start = time.perf_counter()
        for m in messages:
            dns.message.from_wire(m)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(json.dumps({"peer": "dnspython " + dns.version.version, "records": records,
                      "ns_per_record": best * 1e9 / records}))


if __name__ == "__main__":
    main()
