# Installs the zwmot package: `pip install --no-index ./python` (offline,
# with the distribution's setuptools and wheel; no build isolation needed
# because there is no pyproject.toml to ask for one).
#
# The package carries its own copy of libZwMotV2.so, so that it works
# wherever it is installed with no variable set: installed from a checkout,
# it takes the checkout's build/libZwMotV2.so (what the README's build
# makes), or, when there is none, builds the library alone with CMake in a
# scratch folder. From a copy of python/ with only the CMakeLists.txt beside
# it (for the version), it carries none and finds the library as
# zwmot/_library.py describes.
# setuptools' own build and egg-info folders go to a scratch folder too, so
# that installing leaves the checkout as it was.
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent
CHECKOUT = HERE.parent
LIBRARY = "libZwMotV2.so"
SCRATCH = tempfile.mkdtemp(prefix="zwmot-setup.")


def project_version():
    """The version on the project() line of the CMakeLists.txt above this
    folder: the library, its packages and this one carry the same."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "CMakeLists.txt")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise SystemExit(f"setup.py: cannot read the version from {path}: {e.strerror} "
                         "(install from the source tree: pip install ./python)")
    found = re.search(r"^project\(ZwMotV2 VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )]", text, re.M)
    if not found:
        raise SystemExit(f"setup.py: {path}: no 'project(ZwMotV2 VERSION <x.y.z>' line")
    return found.group(1)


def _in_checkout():
    return (CHECKOUT / "include" / "ZwMotV2.h").is_file() and (CHECKOUT / "CMakeLists.txt").is_file()


def _built_library():
    """The library to carry, or None."""
    if not _in_checkout():
        return None
    built = CHECKOUT / "build" / LIBRARY
    if built.is_file():
        return built
    cmake = shutil.which("cmake")
    if cmake is None:
        print(f"zwmot: no {built} and no cmake to build one: the package carries no library",
              file=sys.stderr)
        return None
    build = pathlib.Path(SCRATCH) / "cmake"
    jobs = str(min(8, os.cpu_count() or 1))
    print(f"zwmot: no {built}; building the library with CMake in {build}", file=sys.stderr)
    subprocess.run([cmake, "-S", str(CHECKOUT), "-B", str(build), "-DZWMOT_BUILD_TESTS=OFF",
                    "-DZWMOT_BUILD_TOOLS=OFF", "-DZWMOT_INSTALL_PYTHON=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([cmake, "--build", str(build), "--target", "ZwMotV2", "-j", jobs],
                   check=True, stdout=subprocess.DEVNULL)
    return build / LIBRARY


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        library = _built_library()
        if library is not None:
            target = pathlib.Path(self.build_lib) / "zwmot" / LIBRARY
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(library, target)


try:
    setup(
        name="zwmot",
        version=project_version(),
        description="ZwMotV2 tracker from numpy, MOT Challenge files and "
                    "CLEAR MOT / Identity / HOTA scoring",
        packages=["zwmot"],
        python_requires=">=3.9",
        install_requires=["numpy", "scipy"],
        cmdclass={"build_py": BuildWithLibrary},
        options={"build": {"build_base": os.path.join(SCRATCH, "build")},
                 "egg_info": {"egg_base": SCRATCH}},
        zip_safe=False,
    )
finally:
    shutil.rmtree(SCRATCH, ignore_errors=True)
