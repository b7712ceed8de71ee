"""Resolving a list of names too long for one machine with Dask: corvane.lookup_many over each
partition of the list, one task per partition, on whatever cluster the client reaches.

    python3 dask_lookup.py --server 127.0.0.1 --port 5300 NAMES.txt [NAMES2.txt ...] \
        [--scheduler tcp://HOST:8786] [--output DIR]

The files hold one name per line (or "name type"). Without --scheduler a local cluster of two
worker processes is started on 127.0.0.1. Without --output the results are printed, one line per
name, in input order: name, status and the answers joined by ",". With --output each partition
is written by its worker to DIR/part-N.tsv, and nothing travels back to the client. See
docs/dask.md.
"""
import argparse
import sys

import dask.bag as db
from dask.distributed import Client, LocalCluster, futures_of, wait


def question(line):
    """A line of a names file as lookup_many takes it: a name, or a (name, type) pair."""
    words = line.split()
    return (words[0], words[1]) if len(words) > 1 else words[0]


def resolve_partition(lines, server, port, parallel, timeout, tries):
    """Runs in a worker: one lookup_many over the partition, its names streamed in, and one
    tab-separated line per name out. The records of a typed lookup stay in the worker; what
    travels is their text. A list, since Dask ships a partition's result whole."""
    import corvane  # imported in the worker process

    def line_of(r):
        answers = ",".join(a if isinstance(a, str) else corvane.record_text(a) for a in r.answers)
        return f"{r.name}\t{r.status}\t{answers}"

    questions = (question(line) for line in lines if line.strip())
    return [line_of(r) for r in corvane.lookup_many(questions, server=server, port=port,
                                                   parallel=parallel, timeout=timeout,
                                                   tries=tries)]


def lines_of(paths, server, port, parallel=100, timeout=1.0, tries=3, blocksize="16MiB"):
    """The bag of result lines: the files read by the workers in blocks, each block one
    partition and one task."""
    return (db.read_text(paths, blocksize=blocksize)
            .map_partitions(resolve_partition, server, port, parallel, timeout, tries))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--server", required=True)
    parser.add_argument("--port", type=int, default=53)
    parser.add_argument("--parallel", type=int, default=100)
    parser.add_argument("--timeout", type=float, default=1.0)
    parser.add_argument("--tries", type=int, default=3)
    parser.add_argument("--blocksize", default="16MiB")
    parser.add_argument("--scheduler", help="the address of a running scheduler")
    parser.add_argument("--output", help="a directory the workers write their parts to")
    args = parser.parse_args(argv)

    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    with client:
        bag = lines_of(args.paths, args.server, args.port, args.parallel, args.timeout,
                       args.tries, args.blocksize)
        workers = len(client.scheduler_info()["workers"])
        if args.output:
            bag.to_textfiles(f"{args.output}/part-*.tsv")
            print(f"workers: {workers}", file=sys.stderr)
            return
        # Computed where they are, then gathered in order; which workers hold the partitions
        # shows how the work was shared.
        bag = bag.persist()
        wait(bag)
        placed = client.who_has(futures_of(bag))
        used = {worker for holders in placed.values() for worker in holders}
        print(f"workers: {workers}, partitions: {len(placed)} on {len(used)}", file=sys.stderr)
        for line in bag.compute():
            print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
