"""The package as pip installs it: an offline install from the repository root into a new venv,
then the tour run from inside the venv against the loopback servers, and the strict type check
of the tour with the stubs that came with the package."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
TOUR = os.path.join(ROOT, "python", "examples", "tour.py")
MODERN = os.path.join(ROOT, "python", "examples", "modern.py")
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import servers  # noqa: E402

# A build of the library and the module from scratch, then the tour.
PATIENCE = 1200


class VenvInstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="corvane-venv-")
        cls.venv = os.path.join(cls.work, "v")
        cls.python = os.path.join(cls.venv, "bin", "python")
        # Nothing of the caller's own module may be found instead of the installed one.
        cls.env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
        cls.env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", cls.venv],
                       check=True, env=cls.env, timeout=PATIENCE)
        cls.install = subprocess.run(
            [os.path.join(cls.venv, "bin", "pip"), "install", "--no-build-isolation",
             "--no-index", "."],
            cwd=ROOT, env=cls.env, capture_output=True, text=True, timeout=PATIENCE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_in_venv(self, *args):
        return subprocess.run([self.python, *args], cwd=self.work, env=self.env,
                              capture_output=True, text=True, timeout=PATIENCE)

    def test_the_package_lands_in_the_venv(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)
        p = self.run_in_venv("-c", "import corvane, os; print(os.path.dirname(corvane.__file__));"
                                   "print(sorted(os.listdir(os.path.dirname(corvane.__file__))))")
        self.assertEqual(p.returncode, 0, p.stderr)
        where, files = p.stdout.splitlines()
        self.assertTrue(where.startswith(os.path.join(self.venv, "lib")), where)
        for name in ("__init__.py", "__init__.pyi", "aio.py", "py.typed", "libcorvane.so.0"):
            self.assertIn(f"'{name}'", files)

    def test_the_tour_runs_inside_the_venv(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)
        knot = servers.knot_for_tests()
        whois, telnet = servers.WhoisPair(), servers.TelnetHost()
        try:
            p = self.run_in_venv(TOUR, str(knot.port), str(whois.port), str(telnet.port))
        finally:
            telnet.stop()
            whois.stop()
            knot.stop()
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual(lines[0], "NSLookup: 192.0.2.10,192.0.2.11,192.0.2.12")
        self.assertRegex(lines[1], r"^NSLookup: ns1\.corvane\.test -?\d+ status 0$")
        self.assertRegex(lines[2], r"^decode: \d+ bytes, ns1\.corvane\.test$")
        self.assertEqual(lines[3:], [
            "lookup_many: www.corvane.test NOERROR 192.0.2.1",
            "lookup_many: 192.0.2.25 NOERROR mail.corvane.test",
            "lookup_many: nothere.corvane.test NXDOMAIN ",
            "WhoIs: Registrant Email: demo@corvane.test",
            "Telnet: login: Welcome, guest.",
            "NS_RDATA_HINFO: b'\\x06PDP-11\\x04UNIX'",
            "corvane.Error: 1 Unsupported query type.",
        ])

    def test_the_modern_example_runs_inside_the_venv(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)
        knot = servers.knot_for_tests()
        try:
            p = self.run_in_venv(MODERN, str(knot.port))
        finally:
            knot.stop()
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.splitlines(), [
            "resolve: 10 mail.corvane.test. NOERROR",
            "NXDOMAIN: 3",
            "Resolver: corvane.test.\t\t3600\tIN\tSOA\tns1.corvane.test. hostmaster.corvane.test. "
            "2024052001 7200 900 1209600 300",
            "aio: 192.0.2.1 2001:db8::25",
        ])

    def test_the_tour_type_checks_with_the_installed_stubs(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)
        mypy = shutil.which("mypy")
        if mypy is None:
            if "CI" in os.environ:
                raise AssertionError("mypy is not installed; scripts/setup should have")
            self.skipTest("mypy is not installed")
        p = subprocess.run([mypy, "--strict", "--no-incremental", "--python-executable",
                            self.python, TOUR, MODERN], cwd=self.work, env=self.env,
                           capture_output=True, text=True, timeout=PATIENCE)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)


if __name__ == "__main__":
    unittest.main()
