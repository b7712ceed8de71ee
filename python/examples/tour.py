"""A tour of the four creatable classes from Python, against the demo's loopback servers.

    python3 tour.py DNS_PORT WHOIS_PORT TELNET_PORT
"""
import sys

import corvane

dns_port, whois_port, telnet_port = (int(p) for p in sys.argv[1:4])

ns = corvane.NSLookup()
ns.Server = "127.0.0.1"
ns.ServerPort = dns_port          # an extension (C++ and Python, not by name): 53 otherwise
ns.Query("multi.corvane.test")
print("NSLookup:", ns.Result)

ns.SimpleResults = False
ns.QueryType = 6                  # SOA
ns.Query(criteria="corvane.test")
soa = ns.Result[0].RDATA
header = ns.AnswerHeader          # corvane.Nothing (false) before an answer
print("NSLookup:", soa.MNAME, soa.SERIAL, "status", header.RCODE if header else None)

datagram = ns.AnswerDatagram      # bytes, or None before an answer
if datagram is not None:
    message = corvane.decode(datagram)
    print("decode:", len(datagram), "bytes,", message.answer[0].RDATA.MNAME)

# Many names at once, in input order; an address is asked for its PTR record.
for r in corvane.lookup_many(["www.corvane.test", "192.0.2.25", "nothere.corvane.test"],
                             server="127.0.0.1", port=dns_port):
    print("lookup_many:", r.name, r.status, ",".join(r.answers))

whois = corvane.WhoIs()
whois.Host, whois.Port, whois.Recurse = "127.0.0.1", whois_port, True
whois.Query("example.test")
print("WhoIs:", whois.Result.splitlines()[-1])

t = corvane.Telnet()
if t.Connect("127.0.0.1", port=telnet_port) and t.WaitForText("login: ", giveup_seconds=5):
    t.Send("guest\r\n")
    t.WaitForText("$ ", 5)
    t.Send(b"exit\r\n")
    t.Wait(seconds=5)
    print("Telnet:", t.Received.splitlines()[1])

hinfo = corvane.NS_RDATA_HINFO()
hinfo.CPU, hinfo.OS = "PDP-11", "UNIX"
print("NS_RDATA_HINFO:", hinfo.Raw)

try:
    ns.QueryType = 99
except corvane.Error as e:
    print("corvane.Error:", e.number, e.description)
