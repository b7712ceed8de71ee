"""Builds the corvane Python package for pip with the project's CMake build: the extension, the
package's Python files, its type stubs and libcorvane.so, which travels inside the package.

    python3 -m venv --system-site-packages v && v/bin/pip install --no-build-isolation .
"""
import os
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(Corvane VERSION ([0-9.]+)", f.read()).group(1)


def pybind11_options():
    """Where pip's pybind11 keeps its CMake files, when the build has one (an isolated build
    environment); Debian's is found by CMake itself."""
    try:
        import pybind11
    except ImportError:
        return []
    return [f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"]


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        configure = [
            "cmake", "-S", ROOT, "-B", build,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DCORVANE_BUILD_TESTS=OFF", "-DCORVANE_BUILD_BENCH=OFF", "-DCORVANE_BUILD_CLI=OFF",
            "-DCORVANE_BUILD_PYTHON=ON", "-DCORVANE_PYTHON_BUNDLE_LIBRARY=ON",
            "-DCORVANE_PYTHON_INSTALL_DIR=.",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ] + pybind11_options()
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "--build", build, "--target", "corvane_python_package",
                        "--parallel", jobs], check=True)
        # The package directory as CMake installs it: corvane/ under the prefix.
        subprocess.run(["cmake", "--install", build, "--component", "python",
                        "--prefix", os.path.dirname(package)], check=True)


setup(
    version=project_version(),
    # Everything in the package comes from the CMake install above.
    packages=[],
    ext_modules=[Extension("corvane._corvane", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
