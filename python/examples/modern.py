"""The modern face from Python: corvane.resolve, corvane.Resolver and corvane.aio, against the
demo's loopback DNS server.

    python3 modern.py DNS_PORT
"""
import asyncio
import sys

import corvane
import corvane.aio

dns_port = int(sys.argv[1])

answer = corvane.resolve("corvane.test", "MX", server="127.0.0.1", port=dns_port)
for mx in answer:                        # the answer's records of the type asked
    print("resolve:", mx.preference, mx.exchange, answer.status)  # 10 mail.corvane.test. NOERROR
try:
    corvane.resolve("nothere.corvane.test", server="127.0.0.1", port=dns_port)
except corvane.NXDOMAIN as e:            # also a LookupError and a corvane.Error
    print("NXDOMAIN:", e.rcode)

resolver = corvane.Resolver("127.0.0.1", port=dns_port, timeout=1.0)  # usable from any thread
print("Resolver:", resolver.resolve("corvane.test", "SOA", "IN")[0].to_text())


async def main() -> None:
    aio = corvane.aio.Resolver("127.0.0.1", port=dns_port)
    answers = await asyncio.gather(aio.resolve("www.corvane.test"),
                                   aio.resolve("mail.corvane.test", "AAAA"))
    print("aio:", " ".join(r.address for a in answers for r in a))


asyncio.run(main())
