"""Builds velocity_profile._core with the project's CMake build, so that the
module is compiled from the same sources and with the same flags as the
program; nothing is fetched. `pip install --no-build-isolation ./python`
runs it from the repository (the project's root is this folder's parent)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


class cmake_build_ext(build_ext):
    def build_extension(self, extension):
        build = Path(os.environ.get("VP_PYTHON_BUILD_DIR", ROOT / "build" / "pip"))
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVP_PYTHON=ON", "-DVP_WINDOW=OFF", "-DVP_TESTS=OFF",
            "-DVP_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "velocity_profile_core", "-j", jobs], check=True)
        built = next((build / "python" / "velocity_profile").glob("_core*.so"))
        target = Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    ext_modules=[Extension("velocity_profile._core", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
)
