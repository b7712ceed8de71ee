"""The Dask recipe (python/examples/dask_lookup.py) as a user runs it: lookup_many over the
partitions of a names file, on a local cluster of two worker processes, against the Knot
fixture."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import servers  # noqa: E402

EXAMPLE = os.path.join(HERE, "..", "..", "python", "examples", "dask_lookup.py")
COUNT = 3000


def bulk_name(i):
    return f"n{i}.bulk.corvane.test"


def bulk_address(i):
    return f"198.18.{i >> 8}.{i & 0xFF}"


@unittest.skipUnless(importlib.util.find_spec("dask") and importlib.util.find_spec("distributed"),
                     "dask and distributed are not installed (scripts/setup installs them)")
class DaskRecipeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.knot = servers.knot_for_tests()
        cls.work = tempfile.TemporaryDirectory(prefix="corvane-dask-")
        cls.names = os.path.join(cls.work.name, "names.txt")
        lines = [bulk_name(i) for i in range(COUNT)]
        lines[7] = "nothere.bulk.corvane.test"
        lines[10] = bulk_name(10) + " AAAA"
        with open(cls.names, "w") as f:
            f.write("\n".join(lines) + "\n")
        cls.expected = [f"{bulk_name(i)}\tNOERROR\t{bulk_address(i)}" for i in range(COUNT)]
        cls.expected[7] = "nothere.bulk.corvane.test\tNXDOMAIN\t"
        cls.expected[10] = f"{bulk_name(10)}\tNOERROR\t2001:db8::a"

    @classmethod
    def tearDownClass(cls):
        cls.knot.stop()
        cls.work.cleanup()

    def run_example(self, *options):
        # Blocks of 8 KiB: the file's 60-odd KiB are some eight partitions, shared by the two
        # workers.
        done = subprocess.run(
            [sys.executable, EXAMPLE, "--server", "127.0.0.1", "--port", str(self.knot.port),
             "--timeout", "5", "--blocksize", "8KiB", *options, self.names],
            capture_output=True, text=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("workers: 2", done.stderr)
        self.stderr = done.stderr
        return done.stdout

    def test_every_name_in_input_order_back_at_the_client(self):
        self.assertEqual(self.run_example().splitlines(), self.expected)
        self.assertRegex(self.stderr, r"partitions: \d+ on 2\b")

    def test_each_worker_writes_its_own_parts(self):
        output = os.path.join(self.work.name, "results")
        self.assertEqual(self.run_example("--output", output), "")
        parts = sorted(os.listdir(output), key=lambda p: int(p.split("-")[1].split(".")[0]))
        self.assertGreater(len(parts), 2)
        lines = []
        for part in parts:
            with open(os.path.join(output, part)) as f:
                lines += f.read().splitlines()
        self.assertEqual(lines, self.expected)


if __name__ == "__main__":
    unittest.main()
