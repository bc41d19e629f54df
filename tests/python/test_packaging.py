"""The module installs the ordinary ways: pip (through setup.py and CMake)
and cmake --install. Both reuse the build tree the other tests load the
module from, so they only package what is already built."""
import importlib.util
import os
import pathlib
import subprocess
import sys
import sysconfig

import pytest

from conftest import BUILD_DIR, REPO, SIMPLE_PROOF

BUILT_MODULE = BUILD_DIR / "python" / ("kestrimund" + sysconfig.get_config_var("EXT_SUFFIX"))

needs_build_tree = pytest.mark.skipif(
    not (BUILD_DIR / "CMakeCache.txt").exists() or not BUILT_MODULE.exists(),
    reason="needs the configured build tree with the module built for this interpreter")


def has_modules(*names):
    return all(importlib.util.find_spec(name) is not None for name in names)


def prove_with_module_from(directory):
    script = (
        "import kestrimund, pathlib, sys\n"
        "state = kestrimund.ProofState()\n"
        f"state.add_clauses_from_tptp({SIMPLE_PROOF!r})\n"
        "print(pathlib.Path(kestrimund.__file__).parent)\n"
        "print(state.run_saturation()[1])\n")
    env = dict(os.environ, PYTHONPATH=str(directory))
    result = subprocess.run([sys.executable, "-c", script], env=env, cwd=directory, capture_output=True, text=True,
                            check=True)
    return result.stdout.split()


@needs_build_tree
@pytest.mark.skipif(not has_modules("pip", "setuptools", "wheel"), reason="pip, setuptools or wheel is missing")
def test_pip_install_without_downloads(tmp_path):
    target = tmp_path / "site"
    env = dict(os.environ, KESTRIMUND_CMAKE_BUILD_DIR=str(BUILD_DIR), PIP_DISABLE_PIP_VERSION_CHECK="1")
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-deps",
                    "--no-index", "--target", str(target), str(REPO)], env=env, check=True, capture_output=True)
    assert prove_with_module_from(target) == [str(target), "proof"]
    # The model scorers the learned-selection example imports ship beside
    # the module (compared by file, as importing them loads PyTorch).
    models = REPO / "python" / "kestrimund_models"
    installed = sorted(path.name for path in (target / "kestrimund_models").glob("*.py"))
    assert installed == sorted(path.name for path in models.glob("*.py"))


@needs_build_tree
def test_cmake_install_into_the_interpreters_site_directory(tmp_path):
    env = dict(os.environ, DESTDIR=str(tmp_path))
    subprocess.run(["cmake", "--install", str(BUILD_DIR)], env=env, check=True, capture_output=True)
    cache = (BUILD_DIR / "CMakeCache.txt").read_text()
    site = next(line.split("=", 1)[1] for line in cache.splitlines()
                if line.startswith("KESTRIMUND_PYTHON_INSTALL_DIR:"))
    installed = tmp_path / site.lstrip("/")
    assert (installed / BUILT_MODULE.name).is_file()
    assert prove_with_module_from(installed) == [str(installed), "proof"]
