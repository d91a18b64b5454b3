# Installs the zwmot package: `pip install ./python` (offline, with the
# distribution's setuptools and wheel; no build isolation needed because
# there is no pyproject.toml to ask for one). The package is pure Python
# and loads libZwMotV2.so at run time; see zwmot/_library.py for where.
import os
import re

from setuptools import setup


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


setup(
    name="zwmot",
    version=project_version(),
    description="ZwMotV2 tracker from numpy, MOT Challenge files and "
                "CLEAR MOT / Identity / HOTA scoring",
    packages=["zwmot"],
    python_requires=">=3.9",
    install_requires=["numpy", "scipy"],
)
