"""Readable names for the symbols of the IA32 objects.

C++ names are in the Microsoft mangling ("?DebugPrint@@YAXIPBDZZ"); C names
carry the IA32 underscore ("__ModuleEntryPoint") and stdcall ones an "@N"
suffix. -fstack-usage names C functions without the underscore.
"""

import re
import shutil
import subprocess


def undecorated(name: str) -> str:
    """A C symbol without its IA32 underscore and stdcall suffix; C++ names unchanged."""
    if name.startswith("?"):
        return name
    return re.sub(r"@\d+$", "", name[1:] if name.startswith("_") else name)


def readable(names) -> dict:
    """Maps each name to a short readable form ("DebugPrint", "BasePrintLibFormat<char16_t, char16_t>")."""
    names = sorted(set(names))
    mangled = [name for name in names if name.startswith("?")]
    result = {name: undecorated(name) for name in names}
    tool = shutil.which("llvm-undname")
    if mangled and tool:
        output = subprocess.run([tool], input="\n".join(mangled) + "\n", capture_output=True, text=True,
                                check=False).stdout.splitlines()
        # llvm-undname echoes each name, then its demangled form, then an empty line.
        demangled = iter(line for line in output if line.strip())
        for line in demangled:
            if line in result:
                result[line] = _short(next(demangled, line))
    return result


def _short(demangled: str) -> str:
    """The qualified name of a demangled declaration, without its type or parameters."""
    text = demangled.replace("`anonymous namespace'::", "")
    # Positions outside template arguments and `quoted' scopes.
    depth = 0
    top = []
    for index, character in enumerate(text):
        if character in "<`":
            depth += 1
        elif character in ">'" and depth > 0:
            depth -= 1
        elif depth == 0:
            top.append(index)
    parenthesis = next((index for index in top if text[index] == "("), None)
    end = parenthesis if parenthesis is not None else len(text)
    # The name starts after the last top-level space before it (after the
    # return type and calling convention of a function, the type of a
    # variable).
    start = max((index + 1 for index in top if index < end and text[index] == " "), default=0)
    return text[start:end]
