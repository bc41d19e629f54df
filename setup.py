"""Builds the extension module `kestrimund` through CMake.

    /usr/bin/python3 -m pip install --no-build-isolation .

configures a CMake tree under build/python-package/ for the running
interpreter (only the `kestrimund` target is built) and puts the module into
the wheel beside the Python package `kestrimund_models` (python/), the
model scorers of learned clause selection. That package imports PyTorch,
which is not declared as a dependency: the module itself runs without it.
Environment:

- KESTRIMUND_CMAKE_BUILD_DIR: an already configured build tree (for instance
  build/release) whose `kestrimund` target is built and packaged as it is,
  without configuring it again. Its interpreter must be the one installing.
- KESTRIMUND_CMAKE_ARGS: more arguments for the configure step, such as
  "-DKESTRIMUND_TORCH=OFF".

The model scorers of learned clause selection (KESTRIMUND_TORCH) are built
when CMake finds libtorch (Debian's libtorch-dev); without it the tree is
configured again without them, and run_saturation then answers the model
encoders with "Failed to load model: ..." saying that this build lacks them.
A KESTRIMUND_TORCH in KESTRIMUND_CMAKE_ARGS decides alone.
"""
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        existing = os.environ.get("KESTRIMUND_CMAKE_BUILD_DIR")
        if existing:
            tree = pathlib.Path(existing).resolve()
            if not (tree / "CMakeCache.txt").exists():
                raise RuntimeError(f"KESTRIMUND_CMAKE_BUILD_DIR={existing} is not a configured CMake build tree")
        else:
            tree = ROOT / "build" / "python-package" / f"cmake-{sysconfig.get_config_var('SOABI')}"
            self.configure(tree)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(tree), "--target", "kestrimund", "--parallel", jobs], check=True)

        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        built = tree / "python" / f"{ext.name}{suffix}"
        if not built.exists():
            raise RuntimeError(f"{built} was not built: does the build tree use this interpreter ({sys.executable})?")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)

    def configure(self, tree):
        extra = shlex.split(os.environ.get("KESTRIMUND_CMAKE_ARGS", ""))
        if any(arg.startswith("-DKESTRIMUND_TORCH") for arg in extra):
            subprocess.run(self.configure_command(tree, extra), check=True)
            return
        with_torch = subprocess.run(self.configure_command(tree, ["-DKESTRIMUND_TORCH=ON", *extra]))
        if with_torch.returncode != 0:
            print("kestrimund: libtorch not found, building without learned clause selection", file=sys.stderr)
            subprocess.run(self.configure_command(tree, ["-DKESTRIMUND_TORCH=OFF", *extra]), check=True)

    @staticmethod
    def configure_command(tree, extra):
        args = [
            "cmake", "-S", str(ROOT), "-B", str(tree),
            f"-DPython3_EXECUTABLE={sys.executable}",
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKESTRIMUND_BENCH=OFF",
        ]
        if shutil.which("ninja") and not (tree / "CMakeCache.txt").exists():
            args += ["-G", "Ninja"]
        return args + extra


setup(
    name="kestrimund",
    version="0.1.0",
    description="Automated theorem prover for first-order logic with equality, for research on learned clause selection",
    python_requires=">=3.11",
    ext_modules=[CMakeExtension("kestrimund")],
    packages=["kestrimund_models"],
    package_dir={"kestrimund_models": "python/kestrimund_models"},
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build/python-package"}},
    zip_safe=False,
)
