"""The extension linefinder._core for pip, built by the project's CMake build.

Everything setuptools and CMake write goes under build-pip/ (or
LINEFINDER_PIP_BUILD), never build/, which ./run and ./test use, and never
next to the sources, so a pip install leaves the clone as it was.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD = Path(os.environ.get("LINEFINDER_PIP_BUILD", ROOT / "build-pip")).resolve()


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(\s*linefinder\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if found is None:
        raise RuntimeError("CMakeLists.txt: no project(linefinder VERSION ...) line")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures a release build of the module alone (no window, no tests)
    for the Python running pip, builds its one target and copies the
    extension where setuptools packs it."""

    def build_extension(self, ext: Extension) -> None:
        if shutil.which("cmake") is None:
            raise RuntimeError("building linefinder needs CMake 3.25 or later (Debian: apt-get install cmake)")
        cmake_dir = BUILD / "cmake"
        configure = [
            "cmake",
            "-S", str(ROOT),
            "-B", str(cmake_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DLINEFINDER_WITH_QT=OFF",
            "-DLINEFINDER_WITH_TESTS=OFF",
            "-DLINEFINDER_WITH_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if not (cmake_dir / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        build = ["cmake", "--build", str(cmake_dir), "--target", "linefinder_core"]
        if self.parallel:
            build += ["--parallel", str(self.parallel)]
        subprocess.run(build, check=True)
        built = sorted((cmake_dir / "python" / "linefinder").glob("_core*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {len(built)} extensions, not one")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


BUILD.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("linefinder._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={
        "build": {"build_base": str(BUILD / "setuptools")},
        "egg_info": {"egg_base": str(BUILD)},
    },
)
