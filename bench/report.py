#!/usr/bin/env python3
"""Prints the benchmark table from the JSON results of one scripts/bench run.

    report.py RESULTS_DIR

RESULTS_DIR holds codec_bench.json, crowd_bench.json, resolver_bench.json, telnet_bench.json
(Google Benchmark's JSON output), dnspython.json (bench/peers/dnspython_peer.py) and bulk.json
(scripts/bench-bulk). Every row is work, Corvane's figure, the peer's figure, the ratio, the
target and whether it is met; a row whose figures are missing says so instead of guessing, and an
every-field row whose sides did not read the same fields is not judged. The bulk rows follow in
a section of their own: every client's figures, with and without loss, and for each missed
target what the run shows limits it.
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

    rows.extend(resolve_rows(load(directory, "resolve.json")))

    bulk = load(directory, "bulk.json")
    bulk_rows, bulk_limits = bulk_target_rows(bulk)
    rows.extend(bulk_rows)

    print_table(("work", "Corvane", "peer", "ratio", "target", "met"), rows)
    print_bulk_section(bulk, bulk_limits)


def resolve_rows(r):
    """corvane.resolve and corvane.aio (bench/peers/resolve_peer.py) beside dnspython."""
    rows = []
    one, dp = r.get("corvane.resolve"), r.get("dnspython")
    if one and dp:
        ratio = dp["us_per_query"] / one["us_per_query"]
        rows.append(("corvane.resolve() per query vs dnspython", "%.1f us" % one["us_per_query"],
                     "%.1f us" % dp["us_per_query"], "%.1fx" % ratio, ">= 3x",
                     "yes" if ratio >= 3 else "NO"))
        cpu = one["cpu_us_per_query"] / dp["cpu_us_per_query"]
        rows.append(("corvane.resolve() CPU per query vs dnspython",
                     "%.1f us" % one["cpu_us_per_query"], "%.1f us" % dp["cpu_us_per_query"],
                     "%.2fx" % cpu, "<= 0.3x", "yes" if cpu <= 0.3 else "NO"))
    else:
        rows.append(("corvane.resolve() per query vs dnspython", "-", "-", "-", ">= 3x",
                     "not measured"))
    many = next((v for k, v in r.items() if k.startswith("corvane.aio")), None)
    peer = next((v for k, v in r.items() if k.startswith("dnspython async")), None)
    if many and peer:
        ratio = many["qps"] / peer["qps"]
        rows.append(("concurrent awaits: q/s vs dnspython's asyncresolver",
                     "%.0f q/s" % many["qps"], "%.0f q/s" % peer["qps"], "%.1fx" % ratio,
                     ">= 10x", "yes" if ratio >= 10 else "NO"))
    else:
        rows.append(("concurrent awaits: q/s vs dnspython's asyncresolver", "-", "-", "-",
                     ">= 10x", "not measured"))
    return rows


def print_table(header, rows):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


# The bulk benchmark (scripts/bench-bulk): every client asks the same names, A, of one Knot.

BULK_TARGETS = (
    ("bulk: queries/s, one thread, vs c-ares 100 in flight", ">= 1.5x"),
    ("bulk: CPU per 1,000 queries vs c-ares", "<= 0.5x"),
    ("bulk: names unanswered with 1 % loss", "0"),
    ("bulk: resident memory, corvane lookup -f - over 1,000,000 names", "< 64 MiB, flat"),
)
LOSSY_LOOKUP_TARGETS = (
    ("lookup -f, input order, 1 % of queries lost: time vs c-ares", "<= 0.5x"),
    ("lookup -f, input order, 1 % of queries lost: names unanswered", "0"),
)
MIB = 2**20


def usable(row):
    return bool(row) and "error" not in row


def qps(row):
    return row["names"] / row["wall_s"]


def cpu_per_1000_ms(row):
    return row["cpu_s"] * 1e3 * 1000 / row["names"]


def client_share(row):
    return row["cpu_s"] / row["wall_s"]


def us_per_query(row, key="cpu_s"):
    return row[key] * 1e6 / row["names"]


def kernel_us(row):
    """The kernel's part of a query's CPU, by perf's samples of the row (getrusage's split is
    counted in scheduler ticks, too few over a run of tens of milliseconds)."""
    return us_per_query(row) * row["kernel_share"]


def cpu_text(row):
    """CPU per 1,000 queries, and the kernel's part of it when perf measured it."""
    text = "%.1f ms" % cpu_per_1000_ms(row)
    if row.get("kernel_share") is not None:
        text += " (%.1f kernel)" % kernel_us(row)
    return text


def limit_of(row):
    """What the run shows holds a row back: the client's core, the Knot thread it talks to, or
    waiting (for time-outs, or for the server's answers)."""
    share, server = client_share(row), row.get("knot_busiest_thread_share", 0)
    if share >= 0.9 and server >= 0.9:
        return "the client's own CPU (%.0f %% of a core) and the Knot thread it talks to " \
            "(%.0f %%) alike" % (share * 100, server * 100)
    if share >= 0.9:
        return "the client's own CPU (%.0f %% of a core over the run)" % (share * 100)
    if server >= 0.9:
        return "the busiest Knot thread (%.0f %% of a core), not the client (%.0f %%)" % (
            server * 100, share * 100)
    return "waiting (client %.0f %% of a core, busiest Knot thread %.0f %%)" % (
        share * 100, server * 100)


def bulk_target_rows(bulk):
    """The bulk targets as rows of the main table, and for each missed one what limits it."""
    rows, limits = [], []
    if not bulk:
        return [(work, "-", "-", "-", target, "not measured") for work, target in BULK_TARGETS], []
    small = bulk["cores"] < bulk["cores_needed"]
    lossy_rows, lossy_limits = lossy_lookup_target_rows(bulk.get("lossy_lookup"))
    rows.extend(lossy_rows)
    limits.extend(lossy_limits)
    if "rows" not in bulk:  # a run of the lossy lookup alone
        return rows, limits
    ours, cares = bulk["rows"].get("corvane_bulk"), bulk["rows"].get("cares")

    def judged(met):
        if small:
            return "not judged: %d cores (needs %d)" % (bulk["cores"], bulk["cores_needed"])
        return "yes" if met else "NO"

    (work_qps, target_qps), (work_cpu, target_cpu), (work_loss, target_loss), \
        (work_memory, target_memory) = BULK_TARGETS
    if usable(ours) and usable(cares):
        ratio = qps(ours) / qps(cares)
        rows.append((work_qps, "%.0f q/s" % qps(ours), "%.0f q/s (c-ares)" % qps(cares),
                     "%.2fx" % ratio, target_qps, judged(ratio >= 1.5)))
        if ratio < 1.5:
            ceiling = 1e6 / us_per_query(ours)
            limits.append("%s: Corvane is held by %s; c-ares by %s. One core at Corvane's %.1f us "
                          "of CPU a query carries at most %.0f q/s, %.2fx c-ares's rate" % (
                              work_qps, limit_of(ours), limit_of(cares), us_per_query(ours),
                              ceiling, ceiling / qps(cares)))
        ratio = cpu_per_1000_ms(ours) / cpu_per_1000_ms(cares)
        rows.append((work_cpu, cpu_text(ours), "c-ares " + cpu_text(cares), "%.2fx" % ratio,
                     target_cpu, judged(ratio <= 0.5)))
        if ratio > 0.5 and ours.get("kernel_share") is not None and \
                cares.get("kernel_share") is not None:
            kernel = kernel_us(ours)
            limits.append(
                "%s: the kernel's work per datagram: of Corvane's %.1f us a query %.1f are in "
                "the kernel (sending, which on loopback also delivers into Knot's socket and "
                "wakes its thread, and receiving), %.2fx c-ares's whole %.1f us; c-ares spends "
                "%.1f us there" % (work_cpu, us_per_query(ours), kernel,
                                   kernel / us_per_query(cares), us_per_query(cares),
                                   kernel_us(cares)))
        elif ratio > 0.5:
            limits.append("%s: the bulk resolver's work per query, %.1f us of CPU against "
                          "c-ares's %.1f us" % (work_cpu, us_per_query(ours), us_per_query(cares)))
    else:
        why = "not measured" + (" (%s)" % ours["error"] if ours and "error" in ours else "")
        rows.append((work_qps, "-", "-", "-", target_qps, why))
        rows.append((work_cpu, "-", "-", "-", target_cpu, why))

    rows.extend(lookup_f_target_rows(bulk, judged))

    lossy = bulk.get("loss_rows", {})
    ours_lossy, cares_lossy = lossy.get("corvane_bulk"), lossy.get("cares")
    if "loss_skipped" in bulk:
        rows.append((work_loss, "-", "-", "-", target_loss, "skipped: " + bulk["loss_skipped"]))
    elif usable(ours_lossy):
        peer = "%d (c-ares)" % cares_lossy["unanswered"] if usable(cares_lossy) else "-"
        missed = ours_lossy["unanswered"] + ours_lossy["wrong"]
        rows.append(("%s, %s names" % (work_loss, format(ours_lossy["names"], ",")),
                     "%d" % missed, peer, "-", target_loss, "yes" if missed == 0 else "NO"))
        if missed:
            limits.append("%s: %d names had no answer after %d sends each" % (
                work_loss, missed, bulk["tries"]))
    else:
        rows.append((work_loss, "-", "-", "-", target_loss, "not measured"))

    memory = bulk.get("memory", {})
    if "peak_rss" in memory:
        peak, growth = memory["peak_rss"] / MIB, memory["growth_after_2s"] / MIB
        flat = growth <= 2
        rows.append((work_memory, "peak %.1f MiB, %+.1f MiB after 2 s, %s answered in %.1f s" % (
            peak, growth, format(memory.get("answered", 0), ","), memory["wall_s"]), "-", "-",
            target_memory, "yes" if peak < 64 and flat else "NO"))
        if not (peak < 64 and flat):
            limits.append("%s: peak %.1f MiB, growing %.1f MiB after the first 2 s" % (
                work_memory, peak, growth))
    else:
        rows.append((work_memory, "-", "-", "-", target_memory,
                     "not measured" + (" (%s)" % memory["skipped"] if "skipped" in memory
                                       else "")))
    return rows, limits


LOOKUP_F_TARGETS = (
    ("lookup -f: queries/s, input order, vs c-ares 100 in flight", ">= 0.85x", 0.85),
    ("lookup -f: CPU per 1,000 queries vs c-ares", "<= 1.3x", 1.3),
)


def lookup_f_target_rows(bulk, judged):
    """`corvane lookup -f` as a user runs it beside c-ares: the command's whole run (start-up,
    reading the names, writing every line) against c-ares's questions alone."""
    (work_qps, target_qps, least), (work_cpu, target_cpu, most) = LOOKUP_F_TARGETS
    ours, cares = bulk["rows"].get("corvane_lookup_f"), bulk["rows"].get("cares")
    if not (usable(ours) and usable(cares)):
        return [(work_qps, "-", "-", "-", target_qps, "not measured"),
                (work_cpu, "-", "-", "-", target_cpu, "not measured")]
    speed = qps(ours) / qps(cares)
    cpu = cpu_per_1000_ms(ours) / cpu_per_1000_ms(cares)
    return [(work_qps, "%.0f q/s" % qps(ours), "%.0f q/s (c-ares)" % qps(cares),
             "%.2fx" % speed, target_qps, judged(speed >= least)),
            (work_cpu, cpu_text(ours), "c-ares " + cpu_text(cares), "%.2fx" % cpu, target_cpu,
             judged(cpu <= most))]


def lossy_lookup_target_rows(lossy):
    """The lossy lookup's targets as rows: the median runs' time beside c-ares's, and every run's
    names left unanswered; and for a missed one what limits it."""
    (work_time, target_time), (work_unanswered, target_unanswered) = LOSSY_LOOKUP_TARGETS
    if not lossy or "skipped" in lossy:
        why = "skipped: " + lossy["skipped"] if lossy else "not measured"
        return [(work_time, "-", "-", "-", target_time, why),
                (work_unanswered, "-", "-", "-", target_unanswered, why)], []
    ours, cares = lossy["rows"].get("corvane_lookup_f"), lossy["rows"].get("cares")
    if not (usable(ours) and usable(cares)):
        return [(work_time, "-", "-", "-", target_time, "not measured"),
                (work_unanswered, "-", "-", "-", target_unanswered, "not measured")], []
    ratio = ours["wall_s"] / cares["wall_s"]
    missed = [r["unanswered"] + r["wrong"] for r in lossy["runs"]["corvane_lookup_f"] if usable(r)]
    peer = [r["unanswered"] + r["wrong"] for r in lossy["runs"]["cares"] if usable(r)]
    limits = []
    if any(missed):
        # Every send of a name dropped: no client that keeps to the tries can answer it.
        expected = ours["names"] * (lossy["loss_percent"] / 100) ** lossy["tries"]
        limits.append("%s: a name whose %d queries were all dropped has no answer to get; at %d %% "
                      "of the queries dropped, %.1f of %s names a run on average, whoever asks "
                      "(c-ares's runs: %s)" % (
                          work_unanswered, lossy["tries"], lossy["loss_percent"], expected,
                          format(ours["names"], ","), ", ".join("%d" % m for m in peer)))
    return [(work_time, "%.2f s" % ours["wall_s"], "%.2f s (c-ares)" % cares["wall_s"],
             "%.2fx" % ratio, target_time, "yes" if ratio <= 0.5 else "NO"),
            (work_unanswered, ", ".join("%d" % m for m in missed),
             ", ".join("%d" % m for m in peer) + " (c-ares)", "-", target_unanswered,
             "yes" if not any(missed) else "NO")], limits


def print_lossy_lookup(lossy):
    if not lossy or "runs" not in lossy:
        return
    print()
    print("Lossy lookup: %d %% of the queries to the server dropped at random (nftables on lo, %d "
          "dropped over every run), %d in flight, %d sends, the first waiting %d ms; every run:"
          % (lossy["loss_percent"], lossy.get("dropped_datagrams", 0), lossy["window"],
             lossy["tries"], lossy["first_timeout_ms"]))
    print()
    table = []
    for key, runs in lossy["runs"].items():
        for n, r in enumerate(runs, 1):
            if not usable(r):
                table.append(("%s: %s" % (key, (r or {}).get("error", "?")), n, "-", "-", "-", "-"))
                continue
            table.append((r["row"], n, "%.2f s" % r["wall_s"], cpu_text(r),
                          "%d" % r["unanswered"] + (" (%d wrong)" % r["wrong"] if r["wrong"] else ""),
                          "-" if r.get("retries") is None else "%d" % r["retries"]))
    print_table(("client", "run", "time", "CPU per 1,000", "unanswered (wrong)", "retries"), table)


def print_bulk_section(bulk, limits):
    if not bulk:
        return
    print_lossy_lookup(bulk.get("lossy_lookup"))
    if "rows" not in bulk:
        return
    print()
    print("Bulk: %s names of bulk.corvane.test, A, against one Knot with %d UDP threads on a "
          "%d-core machine (load average %.1f before, %.1f after); %d sends per question, the "
          "first waiting %d ms, each next twice as long; EDNS %d; the median of %d rounds." % (
              format(next((r["names"] for r in bulk["rows"].values() if usable(r)), 0), ","),
              bulk["udp_workers"], bulk["cores"], bulk["load_before"], bulk["load_after"],
              bulk["tries"], bulk["first_timeout_ms"], bulk["edns"],
              max([r.get("rounds", 1) for r in bulk["rows"].values() if usable(r)] or [0])))
    if bulk["cores"] < bulk["cores_needed"]:
        print("This machine has %d cores: the bulk targets need %d or more (the client, the "
              "server's threads and the rest each a core), so they are not judged here." % (
                  bulk["cores"], bulk["cores_needed"]))
    print()
    header = ("client", "loss", "names", "queries/s", "CPU per 1,000", "client CPU",
              "Knot CPU (busiest thread)", "unanswered (wrong)", "retries")
    table = []
    for loss, rows in ((False, bulk["rows"]), (True, bulk.get("loss_rows", {}))):
        for key, r in rows.items():
            if not usable(r):
                table.append(("%s: %s" % (key, (r or {}).get("error", "not measured")),
                              "%d %%" % bulk["loss_percent"] if loss else "-", "-", "-", "-", "-",
                              "-", "-", "-"))
                continue
            table.append((r["row"], "%d %%" % bulk["loss_percent"] if loss else "-",
                          format(r["names"], ","), "%.0f" % qps(r),
                          cpu_text(r), "%.0f %%" % (client_share(r) * 100),
                          "%.0f %% (%.0f %%)" % (r["knot_cpu_share"] * 100,
                                                 r["knot_busiest_thread_share"] * 100),
                          "%d" % r["unanswered"] + (" (%d wrong)" % r["wrong"] if r["wrong"] else ""),
                          "-" if r.get("retries") is None else "%d" % r["retries"]))
    print_table(header, table)
    if "loss_dropped" in bulk:
        print()
        print("With loss: nftables on lo dropped %d datagrams at random (queries and answers)."
              % bulk["loss_dropped"])
    elif "loss_skipped" in bulk:
        print()
        print("Loss rows skipped: " + bulk["loss_skipped"])
    if limits:
        print()
        print("What limits each missed target:")
        for limit in limits:
            print("- " + limit)


if __name__ == "__main__":
    main()
