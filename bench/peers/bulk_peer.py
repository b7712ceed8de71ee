"""What the Python peers of the bulk benchmark share: their arguments, the name list, and the
address each name of bulk.corvane.test stands for (as bench/peers/bulk_names.c gives it to the C
and C++ programs)."""

import argparse


def expected(name):
    """n<N>.bulk.corvane.test has 198.18.H.L, H.L being N in two bytes."""
    number = int(name.split(".", 1)[0][1:])
    return "198.18.%d.%d" % (number >> 8, number & 0xFF)


def arguments(description, windowed=False, more=None):
    """The parsed arguments every peer takes (--window too for one that keeps several in
    flight, and what `more` adds to the parser), and the names of the --names file, one a
    line."""
    parser = argparse.ArgumentParser(description=description)
    if more:
        more(parser)
    parser.add_argument("--server", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--names", required=True)
    if windowed:
        parser.add_argument("--window", type=int, default=100)
    parser.add_argument("--tries", type=int, default=3)
    parser.add_argument("--timeout-ms", type=int, default=1000)
    parser.add_argument("--edns", type=int, default=1232)
    args = parser.parse_args()
    with open(args.names) as f:
        names = [line.strip() for line in f if line.strip()]
    return args, names
