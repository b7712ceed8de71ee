#!/usr/bin/python3
"""The dnspython peer of the bulk benchmark: every name of a list asked for its A records with
dns.asyncquery.udp, a window of queries in flight on one thread (one asyncio loop), each answer's
addresses read from its answer section and checked against the address the name stands for.

Prints one JSON object with the same fields as bulk_bench: names, answered, unanswered, wrong,
retries, and the wall and CPU seconds (getrusage of this process) over the questions alone.

    dnspython_bulk_peer.py --server 127.0.0.1 --port PORT --names FILE [--window 100]
                           [--tries 3] [--timeout-ms 1000] [--edns 1232]

The retry policy is the bulk resolver's: `tries` sends per question, the first waiting
`timeout-ms`, each next one twice as long.
"""

import asyncio
import json
import resource
import time

import dns.asyncquery
import dns.exception
import dns.message
import dns.rdatatype
import dns.version

import bulk_peer



def cpu_seconds():
    """(CPU seconds so far, the part of them in the kernel)."""
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime, usage.ru_stime


async def ask_all(args, names, tally):
    queue = iter(names)

    async def worker():
        for name in queue:
            query = dns.message.make_query(name, dns.rdatatype.A,
                                           use_edns=0 if args.edns else False,
                                           payload=args.edns or 512)
            answer = None
            timeout = args.timeout_ms / 1000
            for attempt in range(args.tries):
                if attempt:
                    tally["retries"] += 1
                try:
                    answer = await dns.asyncquery.udp(query, args.server, timeout=timeout,
                                                      port=args.port)
                    break
                except dns.exception.Timeout:
                    timeout *= 2
            if answer is None:
                tally["unanswered"] += 1
                continue
            addresses = [rdata.address for rrset in answer.answer
                         if rrset.rdtype == dns.rdatatype.A for rdata in rrset]
            if addresses == [bulk_peer.expected(name)]:
                tally["answered"] += 1
            else:
                tally["wrong"] += 1

    await asyncio.gather(*(worker() for _ in range(min(args.window, len(names)))))


def main():
    args, names = bulk_peer.arguments(__doc__.splitlines()[0], windowed=True)
    tally = {"answered": 0, "unanswered": 0, "wrong": 0, "retries": 0}
    cpu_before, wall_before = cpu_seconds(), time.perf_counter()
    asyncio.run(ask_all(args, names, tally))
    wall, cpu_after = time.perf_counter() - wall_before, cpu_seconds()
    print(json.dumps(dict(row="dnspython %s, asyncio, %d in flight, one thread"
                          % (dns.version.version, args.window),
                          names=len(names), window=args.window, wall_s=wall, cpu_s=cpu_after[0] - cpu_before[0],
                          system_s=cpu_after[1] - cpu_before[1], **tally)))
    return 0 if tally["answered"] == len(names) else 3


if __name__ == "__main__":
    raise SystemExit(main())
