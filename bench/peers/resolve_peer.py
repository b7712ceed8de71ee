#!/usr/bin/env python3
"""One question at a time and many awaited at once, from Python, side by side: a raw blocking
UDP socket (the floor), corvane.resolve, corvane.Resolver, NSLookup, dnspython's resolve; then
N concurrent awaits with corvane.aio, dnspython's asyncresolver and aiodns (when installed).

    resolve_peer.py [PORT [QUERIES [CONCURRENT]]]

PORT: a Knot serving the test zones there; without it (or 0) the script starts one of its own
(tests/fixtures/servers.py).

Prints one JSON object: microseconds of wall and CPU time per query, and queries per second.
"""
import asyncio
import json
import os
import socket
import struct
import sys
import time

import corvane
import corvane.aio

LOCAL = "127.0.0.1"


def names(n):
    return [f"n{i % 10000}.bulk.corvane.test" for i in range(n)]


def query_bytes(name, ident):
    wire = b"".join(bytes([len(l)]) + l.encode() for l in name.split(".")) + b"\0"
    return struct.pack(">HHHHHH", ident, 0x0100, 1, 0, 0, 0) + wire + struct.pack(">HH", 1, 1)


def timed(run, count):
    wall, cpu = time.perf_counter(), time.process_time()
    run()
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    return {"us_per_query": wall / count * 1e6, "cpu_us_per_query": cpu / count * 1e6}


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    knot = None
    if port == 0:
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                        "tests", "fixtures"))
        import servers
        knot = servers.knot_for_tests()
        port = knot.port
    try:
        measure(port)
    finally:
        if knot is not None:
            knot.stop()


def measure(port):
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    concurrent = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    asked = names(count)
    out = {}

    def raw():
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.connect((LOCAL, port))
        for i, name in enumerate(asked):
            s.send(query_bytes(name, i & 0xFFFF))
            s.recv(4096)
        s.close()

    out["raw socket"] = timed(raw, count)
    out["corvane.resolve"] = timed(
        lambda: [corvane.resolve(n, server=LOCAL, port=port) for n in asked], count)
    resolver = corvane.Resolver(LOCAL, port=port)
    out["corvane.Resolver"] = timed(lambda: [resolver.resolve(n) for n in asked], count)
    ns = corvane.NSLookup()
    ns.Server, ns.ServerPort = LOCAL, port

    out["NSLookup"] = timed(lambda: [ns.Query(n) for n in asked], count)
    try:
        import dns.asyncresolver
        import dns.resolver
        dresolver = dns.resolver.Resolver(configure=False)
        dresolver.nameservers, dresolver.port = [LOCAL], port
        out["dnspython"] = timed(lambda: [dresolver.resolve(n) for n in asked], count)
    except ImportError:
        dns = None

    many = names(concurrent)

    async def corvane_many():
        r = corvane.aio.Resolver(LOCAL, port=port, timeout=5.0)
        await asyncio.gather(*(r.resolve(n) for n in many))

    def qps(coroutine):
        wall, cpu = time.perf_counter(), time.process_time()
        asyncio.run(coroutine())
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        return {"qps": concurrent / wall, "cpu_us_per_query": cpu / concurrent * 1e6}

    out["corvane.aio x%d" % concurrent] = qps(corvane_many)
    if dns is not None:
        async def dnspython_many():
            r = dns.asyncresolver.Resolver(configure=False)
            r.nameservers, r.port, r.lifetime = [LOCAL], port, 30
            await asyncio.gather(*(r.resolve(n) for n in many))
        out["dnspython async x%d" % concurrent] = qps(dnspython_many)
    try:
        import aiodns

        async def aiodns_many():
            r = aiodns.DNSResolver(nameservers=[LOCAL], udp_port=port, timeout=5, tries=3)
            await asyncio.gather(*(r.query(n, "A") for n in many))
        out["aiodns x%d" % concurrent] = qps(aiodns_many)
    except ImportError:
        pass
    out["pid"] = os.getpid()
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
