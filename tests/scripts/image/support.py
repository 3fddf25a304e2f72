"""Fixtures of the image script tests: small IA32 images built as the image is.

The compile and link flags are those of cmake/Ia32Toolchain.cmake and
cmake/Ia32Image.cmake, so that the checks meet what the real build makes.
"""

import shutil
import subprocess
import sys
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[3]
SCRIPTS = REPOSITORY / "scripts" / "image"
sys.path.insert(0, str(SCRIPTS))

COMPILE = ["--target=i686-pc-windows-msvc", "-std=c++20", "-ffreestanding", "-nostdinc", "-fno-exceptions",
           "-fno-rtti", "-fno-stack-protector", "-Os", "-mno-stack-arg-probe", "-ffunction-sections",
           "-fdata-sections", "-fstack-usage", "-Wall", "-Wextra", "-Werror",
           f"-I{REPOSITORY / 'firmware' / 'Include'}", f"-I{REPOSITORY / 'firmware'}"]
LINK = ["/nologo", "/machine:x86", "/subsystem:efi_boot_service_driver", "/entry:_ModuleEntryPoint",
        "/nodefaultlib", "/base:0", "/fixed:no", "/align:32", "/filealign:32", "/driver", "/opt:ref", "/Brepro"]


def tool(name: str) -> str:
    path = shutil.which(name)
    if path is None:
        raise RuntimeError(f"{name} is not installed (scripts/bootstrap installs it)")
    return path


def compile_sources(directory: Path, sources, extra=()) -> list:
    """Objects of the sources (paths, or (name, text) pairs written into directory), compiled with extra flags too."""
    objects = []
    for index, source in enumerate(sources):
        if isinstance(source, tuple):
            path = directory / source[0]
            path.write_text(source[1])
        else:
            path = Path(source)
        output = directory / f"{index:02d}_{path.stem}.obj"
        subprocess.run([tool("clang++"), *COMPILE, *extra, "-c", str(path), "-o", str(output)], check=True)
        objects.append(output)
    return objects


def link(directory: Path, objects, options=(), name="fixture"):
    """Links objects into directory/name.efi; returns the completed process and the image, map and object list."""
    image, map_file, listing = directory / f"{name}.efi", directory / f"{name}.map", directory / f"{name}.txt"
    listing.write_text("".join(f"{path}\n" for path in objects))
    result = subprocess.run([tool("lld-link"), *LINK, *options, f"/map:{map_file}", f"/out:{image}",
                             *map(str, objects)], capture_output=True, text=True, check=False)
    return result, image, map_file, listing


def run_script(script: str, *arguments):
    return subprocess.run([sys.executable, "-B", str(SCRIPTS / script), *map(str, arguments)], capture_output=True,
                          text=True, check=False)
