"""The wheel's version and platform. The version is the programs' (DUOGLANCE_VERSION, set by
build-wheel; 20.02 reads as 20.2 in Python's versions). A wheel that carries libduoglance.so.1
holds machine code: it is a platform wheel (its files in platlib), tagged py3-none-PLATFORM since
the module is ctypes and no extension, so any Python 3 of the platform loads it."""
import os
import pathlib

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel

CARRIES_LIBRARY = (pathlib.Path(__file__).parent / "duoglance" / "libduoglance.so.1").exists()


class LibraryDistribution(Distribution):
    def has_ext_modules(self):
        return CARRIES_LIBRARY or super().has_ext_modules()


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        python, abi, platform = super().get_tag()
        return ("py3", "none", platform) if CARRIES_LIBRARY else (python, abi, platform)


setup(version=os.environ.get("DUOGLANCE_VERSION", "20.02"), distclass=LibraryDistribution,
      cmdclass={"bdist_wheel": PlatformWheel})
