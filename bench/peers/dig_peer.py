#!/usr/bin/python3
"""The dig peer of the bulk benchmark: `dig -f` over a batch of every name of a list, A, one
name after another, each answer's address read from dig's answer lines and checked against the
address the name stands for. The CPU seconds are dig's own (wait4's rusage of the child).

Prints one JSON object with the same fields as bulk_bench.

    dig_peer.py --server 127.0.0.1 --port PORT --names FILE [--tries 3] [--timeout-ms 1000]
                [--edns 1232]

dig waits the same time for every try and only in whole seconds: --timeout-ms is rounded up.
Its query is made like the others': no cookie, no AD bit, the same EDNS size.
"""

import json
import os
import subprocess
import tempfile
import time

import bulk_peer



def main():
    args, names = bulk_peer.arguments(__doc__.splitlines()[0])
    edns = ["+bufsize=%d" % args.edns] if args.edns else ["+noedns"]
    with tempfile.NamedTemporaryFile("w", suffix=".batch") as batch:
        batch.writelines("%s A\n" % name for name in names)
        batch.flush()
        command = (["dig", "@" + args.server, "-p", str(args.port), "+nocookie", "+noad",
                    "+tries=%d" % args.tries, "+timeout=%d" % -(-args.timeout_ms // 1000),
                    "+noall", "+answer"] + edns + ["-f", batch.name])
        with tempfile.TemporaryFile() as out:
            start = time.perf_counter()
            child = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = os.waitstatus_to_exitcode(status)
            wall = time.perf_counter() - start
            out.seek(0)
            lines = out.read().decode().splitlines()
    version = subprocess.run(["dig", "-v"], capture_output=True, text=True)
    found, other = {}, []
    for line in lines:
        fields = line.split()
        if len(fields) == 5 and fields[3] == "A":
            found.setdefault(fields[0].rstrip("."), []).append(fields[4])
        elif line.strip():
            other.append(line)
    answered = sum(1 for name in names if found.get(name) == [bulk_peer.expected(name)])
    wrong = sum(1 for name in names if name in found and found[name] != [bulk_peer.expected(name)])
    print(json.dumps({"row": "dig -f (%s), one name at a time" % version.stderr.strip(),
                      "names": len(names), "answered": answered,
                      "unanswered": len(names) - answered - wrong, "wrong": wrong,
                      "retries": None, "window": 1, "wall_s": wall,
                      "cpu_s": usage.ru_utime + usage.ru_stime, "system_s": usage.ru_stime,
                      # What to look at when a name is missing.
                      "missing": [n for n in names if n not in found][:5], "other": other[:5]}))
    return 0 if answered == len(names) else 3


if __name__ == "__main__":
    raise SystemExit(main())
