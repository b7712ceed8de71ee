#!/usr/bin/env python3
"""Prints the benchmark table from the JSON results of one scripts/bench run.

    report.py RESULTS_DIR

RESULTS_DIR holds codec_bench.json, crowd_bench.json, resolver_bench.json, telnet_bench.json
(Google Benchmark's JSON output) and dnspython.json (bench/peers/dnspython_peer.py). Every row is
work, Corvane's figure, the peer's figure, the ratio, the target and whether it is met; a row
whose figures are missing says so instead of guessing, and an every-field row whose sides did not
read the same fields is not judged.
"""

import json
import os
import sys


def load(directory, name):
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    if "benchmarks" not in data:
        return data
    runs = {}
    for run in data["benchmarks"]:
        if run.get("run_type", "iteration") == "iteration" and "error_occurred" not in run:
            runs[run["run_name"]] = run
    return runs


def find(runs, prefix):
    for name, run in runs.items():
        if name == prefix or name.startswith(prefix + "/"):
            return run
    return None


def main():
    directory = sys.argv[1]
    codec = load(directory, "codec_bench.json")
    resolver = load(directory, "resolver_bench.json")
    telnet = load(directory, "telnet_bench.json")
    crowd = load(directory, "crowd_bench.json")
    dnspython = load(directory, "dnspython.json")
    rows = []

    def row(work, ours, peer, ratio, target, met):
        rows.append((work, ours, peer, ratio, target, "yes" if met else "NO"))

    def missing(work, target):
        rows.append((work, "-", "-", "-", target, "not measured"))

    d = find(codec, "BM_DecodeCorpus/a_glue")
    if d:
        o, l, k, w, s = d["objects_ns"], d["ldns_ns"], d["knot_ns"], d["walk_ns"], d["simple_ns"]
        row("decode corpus into objects vs ldns", "%.0f ns/record" % o, "%.0f ns/record" % l,
            "%.2fx faster" % (l / o), ">= 2x faster", l / o >= 2)
        row("decode corpus into objects vs libknot", "%.0f ns/record" % o, "%.0f ns/record" % k,
            "%.2fx faster" % (k / o), ">= 2x faster", k / o >= 2)
        row("decode corpus into objects vs minimal walk", "%.0f ns/record" % o,
            "%.0f ns/record" % w, "%.2fx the walk" % (o / w), "<= 4x the walk", o / w <= 4)
        if dnspython:
            p = dnspython["ns_per_record"]
            row("decode corpus into objects vs dnspython", "%.0f ns/record" % o,
                "%.0f ns/record" % p, "%.0fx faster" % (p / o), ">= 200x faster", p / o >= 200)
        else:
            missing("decode corpus into objects vs dnspython", ">= 200x faster")
        row("simple-mode decode of the corpus vs ldns", "%.0f ns/record" % s,
            "%.0f ns/record" % l, "%.2fx faster" % (l / s), ">= 4x faster", l / s >= 4)
    else:
        for work, target in (("decode corpus into objects vs ldns", ">= 2x faster"),
                             ("decode corpus into objects vs libknot", ">= 2x faster"),
                             ("decode corpus into objects vs minimal walk", "<= 4x the walk"),
                             ("decode corpus into objects vs dnspython", ">= 200x faster"),
                             ("simple-mode decode of the corpus vs ldns", ">= 4x faster")):
            missing(work, target)

    # Every field read: like for like, every record of every type decoded on each side, names
    # and addresses (AAAA too) made text. Each side counts the fields it read and the bytes of
    # text it made; a row whose sides did not do the same work is not judged.
    for variant, work_of in (("a_glue", "decode corpus, every field read, vs %s"),
                             ("aaaa_glue", "decode corpus with AAAA glue, every field read, vs %s")):
        e = find(codec, "BM_ReadEveryField/" + variant)
        for peer, side in (("ldns", "ldns"), ("libknot", "knot")):
            work = work_of % peer
            if not e:
                missing(work, ">= 2x faster")
                continue
            c, p = e["corvane_ns"], e[side + "_ns"]
            same = e["corvane_records"] == e["records"] and all(
                e.get("corvane_" + k) == e.get(side + "_" + k) for k in ("fields", "text_bytes"))
            ours = "%.0f ns/record" % c
            theirs = "%.0f ns/record" % p
            if same:
                theirs += " (same %s fields, %s text bytes)" % (
                    format(int(e[side + "_fields"]), ","), format(int(e[side + "_text_bytes"]), ","))
            rows.append((work, ours, theirs, "%.2fx faster" % (p / c), ">= 2x faster",
                         ("yes" if p / c >= 2 else "NO") if same else "NO: not the same work"))

    a = find(codec, "BM_AllocationsPerRecord")
    if a:
        n = a["objects_per_record"]
        row("heap allocations per record, object mode", "%.2f" % n, "-", "-", "<= 3", n <= 3)
    else:
        missing("heap allocations per record, object mode", "<= 3")

    m = find(codec, "BM_MemoryPerHeldRecord")
    if m:
        c, l = m["corvane_bytes_per_record"], m["ldns_bytes_per_record"]
        peer = "%.0f B (ldns)" % l
        if "knot_bytes_per_record" in m:
            peer += ", %.0f B (libknot)" % m["knot_bytes_per_record"]
        row("memory per held record (10,000 records)", "%.0f B" % c, peer,
            "%.2fx ldns" % (c / l), "<= 1x ldns", c <= l)
    else:
        missing("memory per held record (10,000 records)", "<= 1x ldns")

    q = find(codec, "BM_ComposeQuery")
    if q:
        ns = q["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[q["time_unit"]]
        row("compose a query (header and question Raw)", "%.0f ns" % ns, "-", "-", "< 100 ns",
            ns < 100)
    else:
        missing("compose a query (header and question Raw)", "< 100 ns")

    r = find(resolver, "BM_QueryVersusRaw")
    if r:
        row("Query round trip on loopback (fresh port per query), median",
            "%.1f us" % r["query_median_us"], "%.1f us (raw client, one socket)" % r["raw_median_us"],
            "%.2fx" % r["median_ratio"], "<= 1.2x", r["median_ratio"] <= 1.2)
        row("CPU per Query, whole process", "%.1f us" % r["query_cpu_us"],
            "%.1f us (raw client)" % r["raw_cpu_us"], "%.2fx" % r["cpu_ratio"], "<= 2x",
            r["cpu_ratio"] <= 2)
    else:
        missing("Query round trip on loopback (fresh port per query), median", "<= 1.2x")
        missing("CPU per Query, whole process", "<= 2x")

    c = find(crowd, "BM_QueryBesideIdleConnections")
    if c:
        row("Query round trip beside %s idle connections, median" % format(int(c["sources"]), ","),
            "%.1f us" % c["crowded_median_us"], "%.1f us (alone on its thread)" % c["alone_median_us"],
            "%.2fx" % c["median_ratio"], "<= 1.2x", c["median_ratio"] <= 1.2)
    else:
        missing("Query round trip beside 10,000 idle connections, median", "<= 1.2x")

    t, raw = find(telnet, "BM_TelnetReceiveDraining"), find(telnet, "BM_RawSocketReader")
    if t and raw:
        ours, peer = t["bytes_per_second"] / 2**20, raw["bytes_per_second"] / 2**20
        row("receive 1 GiB through Telnet", "%.0f MiB/s" % ours, "%.0f MiB/s (raw reader)" % peer,
            "%.2fx" % (ours / peer), ">= 0.9x", ours / peer >= 0.9)
    else:
        missing("receive 1 GiB through Telnet", ">= 0.9x")

    w, plain = find(telnet, "BM_TelnetWaitForTextAtEnd/100"), find(telnet,
                                                                  "BM_TelnetReceiveWholeWithWait/100")
    if w and plain:
        ours, peer = w["real_time"], plain["real_time"]
        row("WaitForText for a text at the end of 100 MiB", "%.0f %s" % (ours, w["time_unit"]),
            "%.0f %s (plain receive)" % (peer, plain["time_unit"]), "%.2fx" % (ours / peer),
            "<= 1.2x", ours / peer <= 1.2)
    else:
        missing("WaitForText for a text at the end of 100 MiB", "<= 1.2x")

    s = find(resolver, "BM_TimeoutWaitCpu")
    if s:
        share = s["cpu_share"] * 100
        row("5-second Query against a silent server", "%.2f %% CPU" % share, "-", "-", "< 0.5 %",
            share < 0.5)
    else:
        missing("5-second Query against a silent server", "< 0.5 %")

    header = ("work", "Corvane", "peer", "ratio", "target", "met")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
