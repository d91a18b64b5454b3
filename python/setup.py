# Installs the zwmot package: `pip install ./python` (offline, with the
# distribution's setuptools and wheel; no build isolation needed because
# there is no pyproject.toml to ask for one). The package is pure Python
# and loads libZwMotV2.so at run time; see zwmot/_library.py for where.
from setuptools import setup

setup(
    name="zwmot",
    version="2.0.2",
    description="ZwMotV2 tracker from numpy, MOT Challenge files and "
                "CLEAR MOT / Identity / HOTA scoring",
    packages=["zwmot"],
    python_requires=">=3.9",
    install_requires=["numpy", "scipy"],
)
