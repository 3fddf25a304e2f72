#!/usr/bin/env python3
"""The size and stack report of the IA32 image.

  - The image's size, section by section (from its PE headers).
  - The largest stack frames, from the .su files that -fstack-usage writes
    beside each object; for code that link-time optimisation generated,
    which has none, what each function's prologue sets up.
  - The deepest call chain from _ModuleEntryPoint, from a walk of each
    function's disassembly (llvm-objdump of the objects): the stack depth is
    followed instruction by instruction (pushes, pops, adjustments of ESP,
    realignment, arguments that stdcall callees pop), and every call adds
    its return address and the callee's deepest chain. Calls through a
    pointer (PEI services, PPIs) leave the module: they count to the call,
    and the report adds, as a bound, the module's own deepest interface
    function (PPI member or notification) at the deepest such call.
The report is printed and written to --output. Goals are marked met or
missed; they do not fail the run. It fails when the inputs cannot be read.

Usage: stack_report.py --image TvxInitPeim.efi --map TvxInitPeim.map --objects objects.txt --output report.txt
"""

import argparse
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import atomic_file  # noqa: E402
import lldmap  # noqa: E402
import pecoff  # noqa: E402
import symbols  # noqa: E402

SIZE_GOAL = 64 * 1024
FRAME_GOAL = 4 * 1024
CHAIN_GOAL = 12 * 1024
RETURN_ADDRESS = 4
ENTRY_SYMBOL = "__ModuleEntryPoint"
REPOSITORY = Path(__file__).resolve().parents[2]


class ReportError(Exception):
    """The inputs of the report cannot be read."""


@dataclass
class Instruction:
    offset: int
    mnemonic: str
    operands: str
    relocation: str = None  # the symbol a relocation of this instruction names


@dataclass
class Site:
    kind: str  # "call", "tail", "indirect call", "indirect tail"
    depth: int  # stack depth at the instruction, from the function's entry
    callee: object = None  # Function, for direct calls


@dataclass
class Function:
    name: str  # symbol, as in the object
    origin: str  # object file
    instructions: list = field(default_factory=list)
    frame: int = None  # from -fstack-usage, else from the prologue (code generated at link time)
    frame_kind: str = ""
    location: str = ""
    pops: int = 0  # bytes of arguments its return pops (stdcall)
    deepest: int = 0  # deepest stack depth of its own code
    prologue: int = 0  # stack its prologue sets up: saved registers and locals
    sites: list = field(default_factory=list)
    unknown_depth: bool = False  # ESP set from a register: a dynamic frame


def run(tool: str, arguments) -> str:
    path = shutil.which(tool)
    if path is None:
        raise ReportError(f"{tool} is not installed (scripts/bootstrap installs llvm)")
    result = subprocess.run([path, *arguments], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise ReportError(f"{tool} failed: {result.stderr.strip()}")
    return result.stdout


_FILE = re.compile(r"^(\S.*):\s+file format ")
_LABEL = re.compile(r"^([0-9a-f]+) <(.+)>:$")
_INSTRUCTION = re.compile(r"^\s+([0-9a-f]+):\s+([a-z][a-z0-9.]*)(?:\s+(.*?))?\s*$")
_RELOCATION = re.compile(r"^\s+[0-9a-f]+:\s+IMAGE_REL_I386_\w+\s+(\S+)\s*$")
_TARGET = re.compile(r"<(.+?)(?:\+0x([0-9a-f]+))?>\s*$")
_IMMEDIATE = re.compile(r"^\$(-?(?:0x[0-9a-f]+|\d+)),\s*%esp$")


def disassemble(objects) -> list:
    """The functions of the objects with their instructions and relocations."""
    functions = []
    current_object = None
    function = None
    base = 0
    for line in run("llvm-objdump", ["-dr", "--no-show-raw-insn", *map(str, objects)]).splitlines():
        if match := _FILE.match(line):
            current_object = match.group(1)
            function = None
        elif match := _LABEL.match(line):
            function = Function(match.group(2), current_object)
            base = int(match.group(1), 16)
            functions.append(function)
        elif function is None:
            continue
        elif match := _RELOCATION.match(line):
            if function.instructions:
                function.instructions[-1].relocation = match.group(1)
        elif match := _INSTRUCTION.match(line):
            operands = (match.group(3) or "").split("#")[0].strip()
            function.instructions.append(Instruction(int(match.group(1), 16) - base, match.group(2), operands))
    return functions


def address_taken(objects) -> set:
    """Symbols whose address is stored as data or pushed by code (outside debug information)."""
    taken = set()
    section = ""
    for line in run("llvm-objdump", ["-r", *map(str, objects)]).splitlines():
        if line.startswith("RELOCATION RECORDS FOR ["):
            section = line[len("RELOCATION RECORDS FOR ["):].rstrip("]:")
        elif not section.startswith(".debug"):
            fields = line.split()
            if len(fields) == 3 and fields[1] == "IMAGE_REL_I386_DIR32":
                taken.add(fields[2])
    return taken


def read_stack_usage(objects) -> dict:
    """(object, function name) -> (bytes, qualifier, location), from the .su files."""
    usage = {}
    for object_path in objects:
        su = Path(object_path).with_suffix(".su")
        if not su.is_file():
            continue  # an object without functions has none; functions without a record are reported
        for line in su.read_text().splitlines():
            fields = line.split("\t")
            if len(fields) != 3 or ":" not in fields[0]:
                continue
            location, name = fields[0].rsplit(":", 1)
            path, _, line_number = location.rpartition(":")
            source = Path(path)
            if source.is_absolute() and source.is_relative_to(REPOSITORY):
                source = source.relative_to(REPOSITORY)
            usage[(str(object_path), name)] = (int(fields[1]), fields[2], f"{source}:{line_number}")
    return usage


def _immediate(text: str) -> int:
    return int(text, 16) if text.lstrip("-").startswith("0x") else int(text)


def walk(function: Function, resolve) -> None:
    """Follows the stack depth through the function's code and records its call sites."""
    targets = set()
    for instruction in function.instructions:
        if instruction.mnemonic.startswith("j") and instruction.relocation is None:
            match = _TARGET.search(instruction.operands)
            if match and match.group(1) == function.name:
                targets.add(int(match.group(2) or "0", 16))
    depth = 0
    frame_pointer = None
    body = None  # the depth every block after the prologue starts at
    after_terminator = False
    for instruction in function.instructions:
        mnemonic, operands = instruction.mnemonic, instruction.operands
        prologue = body is None and (
            (mnemonic == "pushl" and operands in ("%ebp", "%ebx", "%esi", "%edi"))
            or operands == "%esp, %ebp" or (mnemonic in ("subl", "andl") and operands.endswith(", %esp")))
        if body is None and not prologue:
            body = depth
            function.prologue = depth
        if body is not None and (after_terminator or instruction.offset in targets):
            depth = body
        after_terminator = False

        if mnemonic.startswith("push"):
            depth += 32 if mnemonic == "pushal" else 2 if mnemonic == "pushw" else 4
        elif mnemonic.startswith("pop"):
            depth -= 32 if mnemonic == "popal" else 2 if mnemonic == "popw" else 4
        elif operands == "%esp, %ebp" and mnemonic == "movl":
            frame_pointer = depth
        elif operands.endswith("%esp") and not mnemonic.startswith(("cmp", "test")):
            immediate = _IMMEDIATE.match(operands)
            lea = re.match(r"^(-?(?:0x[0-9a-f]+|\d+))?\((%ebp|%esp)\), %esp$", operands)
            if mnemonic == "subl" and immediate:
                depth += _immediate(immediate.group(1))
            elif mnemonic == "addl" and immediate:
                depth -= _immediate(immediate.group(1))
            elif mnemonic == "andl" and immediate:
                depth += -_immediate(immediate.group(1)) - 4  # at most this much realignment
            elif mnemonic == "movl" and operands == "%ebp, %esp" and frame_pointer is not None:
                depth = frame_pointer
            elif mnemonic == "leal" and lea and lea.group(2) == "%ebp" and frame_pointer is not None:
                depth = frame_pointer - _immediate(lea.group(1) or "0")
            elif mnemonic == "leal" and lea and lea.group(2) == "%esp":
                depth -= _immediate(lea.group(1) or "0")
            else:
                function.unknown_depth = True
        elif mnemonic == "calll":
            if operands.startswith("*"):
                function.sites.append(Site("indirect call", depth))
            else:
                callee = resolve(instruction.relocation or _target_name(operands), function)
                if callee is not None and callee is not function:
                    function.sites.append(Site("call", depth, callee))
                    depth -= callee.pops
        elif mnemonic.startswith("j"):
            tail = instruction.relocation or _target_name(operands)
            if mnemonic in ("jmp", "jmpl") and operands.startswith("*"):
                if instruction.relocation is None:  # not a jump table: a tail call through a pointer
                    function.sites.append(Site("indirect tail", depth))
            elif tail is not None and tail != function.name:
                callee = resolve(tail, function)
                if callee is not None:
                    function.sites.append(Site("tail", depth, callee))
            after_terminator = mnemonic in ("jmp", "jmpl")
        elif mnemonic.startswith("ret"):
            if operands.startswith("$"):
                function.pops = _immediate(operands[1:])
            after_terminator = True
        elif mnemonic in ("ud2", "hlt"):
            after_terminator = True
        function.deepest = max(function.deepest, depth)


def _target_name(operands: str):
    match = _TARGET.search(operands)
    return match.group(1) if match else None


@dataclass
class Chain:
    total: int
    steps: list  # (Function, bytes at its entry) from the outermost


class Analysis:
    """Deepest chains over the walked functions, with recursion cut and reported."""

    def __init__(self):
        self.direct = {}
        self.through_interface = {}
        self.recursion = []

    def deepest(self, function: Function, stack=()) -> Chain:
        """The deepest stack from the function's entry, counting calls through pointers as leaves."""
        if function.name in self.direct:
            return self.direct[function.name]
        best = Chain(function.deepest, [(function, 0)])
        for site in function.sites:
            if site.callee is None:
                total = site.depth + (RETURN_ADDRESS if site.kind == "indirect call" else 0)
                inner = []
            elif site.callee in stack or site.callee is function:
                self.recursion.append((*stack, function, site.callee))
                continue
            else:
                offset = site.depth + (RETURN_ADDRESS if site.kind == "call" else 0)
                chain = self.deepest(site.callee, (*stack, function))
                total = offset + chain.total
                inner = [(f, depth + offset) for f, depth in chain.steps]
            if total > best.total:
                best = Chain(total, [(function, 0), *inner])
        self.direct[function.name] = best
        return best

    def deepest_interface_call(self, function: Function, stack=()):
        """The deepest stack at a call through a pointer, from the function's entry, or None."""
        if function.name in self.through_interface:
            return self.through_interface[function.name]
        best = None
        for site in function.sites:
            if site.kind.startswith("indirect"):
                total = site.depth + (RETURN_ADDRESS if site.kind == "indirect call" else 0)
                chain = Chain(total, [(function, 0)])
            elif site.callee not in stack and site.callee is not function:
                inner = self.deepest_interface_call(site.callee, (*stack, function))
                if inner is None:
                    continue
                offset = site.depth + (RETURN_ADDRESS if site.kind == "call" else 0)
                chain = Chain(offset + inner.total, [(function, 0), *((f, d + offset) for f, d in inner.steps)])
            else:
                continue
            if best is None or chain.total > best.total:
                best = chain
        self.through_interface[function.name] = best
        return best


def goal(value: int, limit: int) -> str:
    return f"goal at most {limit}: {'met' if value <= limit else 'MISSED'}"


def report(image_path: Path, map_path: Path, objects_path: Path) -> str:
    for path, what in ((image_path, "image"), (map_path, "map file"), (objects_path, "object list")):
        if not path.is_file():
            raise ReportError(f"{path}: the {what} is not a regular file")
    try:
        image = pecoff.parse(image_path.read_bytes())
        link_map = lldmap.parse(map_path.read_text(errors="replace"))
    except (pecoff.PeError, lldmap.MapError) as error:
        raise ReportError(str(error)) from error
    objects = [line for line in objects_path.read_text().splitlines() if line.strip()]
    if not objects:
        raise ReportError(f"{objects_path}: no objects listed")

    usage = read_stack_usage(objects)
    functions = disassemble(objects)
    by_name = {}
    for function in functions:
        by_name.setdefault(function.name, []).append(function)
        for name in (function.name, symbols.undecorated(function.name)):
            if (function.origin, name) in usage:
                function.frame, function.frame_kind, function.location = usage[(function.origin, name)]
                break

    def resolve(name, caller):
        candidates = by_name.get(name, [])
        local = [f for f in candidates if f.origin == caller.origin]
        return (local or candidates or [None])[0]

    # stdcall callees first, so that their callers know what their returns pop.
    for function in functions:
        for instruction in function.instructions:
            if instruction.mnemonic.startswith("ret") and instruction.operands.startswith("$"):
                function.pops = _immediate(instruction.operands[1:])
    for function in functions:
        walk(function, resolve)
    # Code that link-time optimisation generated has no .su file: its frames
    # are what each prologue sets up.
    generated = {str(path) for path in objects if not Path(path).with_suffix(".su").is_file()}
    for function in functions:
        if function.frame is None and function.origin in generated:
            function.frame, function.frame_kind, function.location = function.prologue, "prologue", ""

    # Functions that landed in the image: those the map names (publics and statics).
    in_map = {(symbol.name, Path(symbol.origin).name) for symbol in link_map.symbols}
    linked = [f for f in functions if (f.name, Path(f.origin).name) in in_map]
    entries = by_name.get(ENTRY_SYMBOL, [])
    if len(entries) != 1:
        raise ReportError(f"{len(entries)} definitions of {ENTRY_SYMBOL} in the objects, not one")
    entry = entries[0]
    taken = address_taken(objects)
    interfaces = [f for f in linked if f.name in taken]

    names = symbols.readable(f.name for f in functions)
    lines = []
    total = image.file_size
    lines.append(f"{image_path.name}: {total} bytes ({goal(total, SIZE_GOAL)})")
    lines.append(f"  {'section':<10}{'address':>10}{'size':>9}{'in file':>9}  access")
    lines.append(f"  {'headers':<10}{0:>#10x}{image.size_of_headers:>9}{image.size_of_headers:>9}")
    for section in image.sections:
        lines.append(f"  {section.name:<10}{section.virtual_address:>#10x}{section.virtual_size:>9}"
                     f"{section.raw_size:>9}  {section.flags()}")

    framed = sorted((f for f in linked if f.frame is not None), key=lambda f: -f.frame)
    largest = framed[0].frame if framed else 0
    lines.append("")
    lines.append(f"Largest stack frames, from -fstack-usage or the prologue ({len(linked)} functions in the image; "
                 f"frames: {goal(largest, FRAME_GOAL)})")
    for function in framed[:12]:
        kind = "" if function.frame_kind == "static" else f" ({function.frame_kind})"
        lines.append(f"  {function.frame:>6}  {names[function.name]}{kind}  {function.location}".rstrip())
    over = [f for f in framed if f.frame > FRAME_GOAL]
    for function in over:
        lines.append(f"  above {FRAME_GOAL} bytes: {names[function.name]} ({function.frame} bytes)")
    missing = [f for f in linked if f.frame is None]
    if missing:
        lines.append(f"  no -fstack-usage record: {', '.join(sorted(names[f.name] for f in missing))}")

    analysis = Analysis()
    chain = analysis.deepest(entry)
    chain_total = chain.total + RETURN_ADDRESS
    lines.append("")
    lines.append("Deepest call chain from _ModuleEntryPoint, in bytes of stack below the PEI core's call "
                 "(return addresses, pushed arguments and realignment included)")
    lines.append(f"  {chain_total} bytes ({goal(chain_total, CHAIN_GOAL)}); each function with the stack at its entry:")
    for function, depth in chain.steps:
        frame = f"frame {function.frame}" if function.frame is not None else "frame unknown"
        lines.append(f"  {depth + RETURN_ADDRESS:>6}  {names[function.name]} ({frame})")

    interface_call = analysis.deepest_interface_call(entry)
    deepest_interface = max((analysis.deepest(f) for f in interfaces), key=lambda c: c.total, default=None)
    bound = chain_total
    lines.append("")
    indirect_sites = sum(1 for f in linked for s in f.sites if s.kind.startswith("indirect"))
    lines.append(f"Calls through pointers (PEI services, PPIs, the notification): {indirect_sites} call sites; "
                 f"{len(interfaces)} of the module's functions are reached so")
    if interface_call is not None:
        at = interface_call.total + RETURN_ADDRESS
        lines.append(f"  deepest such call from the entry: {at} bytes, in "
                     f"{' -> '.join(names[f.name] for f, _ in interface_call.steps)}")
        if deepest_interface is not None:
            bound = max(bound, at + deepest_interface.total)
            lines.append(f"  deepest interface function of the module: {deepest_interface.total} bytes, "
                         f"{' -> '.join(names[f.name] for f, _ in deepest_interface.steps)}")
            lines.append(f"  bound when that call lands there: {at + deepest_interface.total} bytes "
                         f"({goal(at + deepest_interface.total, CHAIN_GOAL)})")
    unknown = [names[f.name] for f in linked if f.unknown_depth or f.frame_kind.startswith("dynamic")]
    if unknown:
        lines.append(f"  dynamic frames (not bounded by this walk): {', '.join(sorted(unknown))}")
    for cycle in sorted({" -> ".join(names[f.name] for f in cycle) for cycle in analysis.recursion}):
        lines.append(f"  recursion, counted once: {cycle}")

    lines.append("")
    lines.append(f"Summary: image {total} bytes, largest frame {largest} bytes, deepest chain {chain_total} bytes "
                 f"(bound through interfaces {bound} bytes)")
    return "\n".join(lines) + "\n"


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", type=Path, required=True)
    parser.add_argument("--map", type=Path, required=True)
    parser.add_argument("--objects", type=Path, required=True, help="the image's object files, one per line")
    parser.add_argument("--output", type=Path, required=True)
    arguments = parser.parse_args(argv)
    try:
        if not arguments.output.parent.is_dir():
            raise ReportError(f"{arguments.output}: the output's directory does not exist")
        text = report(arguments.image, arguments.map, arguments.objects)
        atomic_file.write_atomically(arguments.output, text.encode())
    except ReportError as error:
        print(f"stack_report: {error}", file=sys.stderr)
        return 2
    except OSError as error:
        print(f"stack_report: {error.filename}: {error.strerror}", file=sys.stderr)
        return 2
    print(text, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
