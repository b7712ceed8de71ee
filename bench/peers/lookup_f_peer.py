"""`corvane lookup -f` as a row of the bulk benchmark: the names of a file asked by the command
as a user runs it (its default input order, the window as --parallel, the first wait as
--timeout in whole seconds, --tries), each answer line's address checked against the one the
name stands for. Prints one JSON object with the same fields as the other rows; the time and
CPU are the command's whole run (getrusage of the child), start-up included.

    lookup_f_peer.py --command build/release/cli/corvane --server 127.0.0.1 --port PORT
                     --names FILE [--window 100] [--tries 2] [--timeout-ms 2000] [--edns 1232]
"""

import json
import os
import resource
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bulk_peer  # noqa: E402


def main():
    args, names = bulk_peer.arguments(
        __doc__.splitlines()[0], windowed=True,
        more=lambda p: p.add_argument("--command", required=True))
    if args.timeout_ms % 1000:
        print("lookup_f_peer: the command waits whole seconds (--timeout-ms %d)"
              % args.timeout_ms, file=sys.stderr)
        return 2
    command = [args.command, "lookup", "-f", args.names, "-s", args.server, "-p", str(args.port),
               "--timeout", str(args.timeout_ms // 1000), "--tries", str(args.tries),
               "--parallel", str(args.window)]
    command += ["--edns", str(args.edns)] if args.edns else ["--no-edns"]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    tally = {"answered": 0, "unanswered": 0, "wrong": 0}
    lines = done.stdout.decode(errors="replace").splitlines()
    # In input order, one line a name: NAME<tab>STATUS<tab>ADDRESSES.
    order_kept = len(lines) == len(names)
    for i, line in enumerate(lines):
        fields = line.split("\t")
        if order_kept and fields[0] != names[i]:
            order_kept = False
        if len(fields) >= 2 and fields[1] == "TIMEOUT":
            tally["unanswered"] += 1
        elif len(fields) == 3 and fields[1] == "NOERROR" and \
                fields[2] == bulk_peer.expected(fields[0]):
            tally["answered"] += 1
        else:
            tally["wrong"] += 1
    tally["unanswered"] += max(0, len(names) - len(lines))
    system = after.ru_stime - before.ru_stime
    print(json.dumps(dict(row="corvane lookup -f, %d in flight, in input order" % args.window,
                          names=len(names), window=args.window, wall_s=wall,
                          cpu_s=after.ru_utime - before.ru_utime + system, system_s=system,
                          retries=None, in_input_order=order_kept, exit_status=done.returncode,
                          **tally)))
    return 0 if tally["answered"] == len(names) else 3


if __name__ == "__main__":
    raise SystemExit(main())
