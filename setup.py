"""pip install .: the extension pirclean._pirclean is built by the project's
CMake build (target pirclean_python) for the interpreter that runs pip, in
a folder of setuptools' own build base (build-python/), and put beside the
package's Python files."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    """The one version the project sets, in CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(pirclean VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Builds each extension with CMake instead of setuptools' compiler."""

    def build_extension(self, ext):
        folder = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(folder), "-DCMAKE_BUILD_TYPE=Release",
                     "-DPIRCLEAN_PYTHON=ON", "-DPIRCLEAN_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "--build", str(folder), "--target", "pirclean_python", "-j", jobs], check=True)
        built = sorted((folder / "python" / "pirclean").glob("_pirclean*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {len(built)} modules in {folder}/python/pirclean")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    packages=["pirclean"],
    package_dir={"": "python"},
    package_data={"pirclean": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("pirclean._pirclean", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
