"""The modern face from Python: corvane.resolve, corvane.Resolver and corvane.aio, against the
demo's loopback DNS server.

    python3 modern.py DNS_PORT
"""
import asyncio
import sys

import corvane
import corvane.aio

port = int(sys.argv[1])

# Answers with the wire's true values; outcomes are exceptions.
answer = corvane.resolve("corvane.test", "MX", server="127.0.0.1", port=port)
for record in answer:
    print("resolve:", record.preference, record.exchange, answer.status)
try:
    corvane.resolve("nothere.corvane.test", server="127.0.0.1", port=port)
except corvane.NXDOMAIN as e:
    print("NXDOMAIN:", e.rcode)

resolver = corvane.Resolver("127.0.0.1", port=port)
soa = resolver.resolve("corvane.test", "SOA")[0]
print("Resolver:", soa.to_text())


async def main() -> None:
    aio = corvane.aio.Resolver("127.0.0.1", port=port)
    answers = await asyncio.gather(aio.resolve("www.corvane.test"),
                                   aio.resolve("mail.corvane.test", "AAAA"))
    print("aio:", " ".join(r.address for a in answers for r in a))


asyncio.run(main())
