"""The base kit's runtime helpers resolve exactly the calls that the
compiler emits on IA32 for 64-bit division and large copies and fills."""

import re
import subprocess
import tempfile
import unittest
from pathlib import Path

import support

NEEDS_HELPERS = """
typedef unsigned long long U64;
typedef long long S64;
struct Block { unsigned Words[100]; };
extern "C" U64 Quotient (U64 A, U64 B) { return A / B; }
extern "C" U64 Remainder (U64 A, U64 B) { return A % B; }
extern "C" S64 SignedQuotient (S64 A, S64 B) { return A / B; }
extern "C" S64 SignedRemainder (S64 A, S64 B) { return A % B; }
extern "C" void Copy (Block *To, const Block *From) { *To = *From; }
extern "C" void Clear (Block *To) { *To = Block {}; }
extern "C" int _ModuleEntryPoint (void *FileHandle, void *PeiServices) {
  Block *Area = (Block *)PeiServices;
  Copy (Area, Area + 1);
  Clear (Area + 2);
  U64 Handle = (U64)(__SIZE_TYPE__)FileHandle << 33;
  return (int)(Quotient (Handle, 7) + Remainder (Handle, 9) + SignedQuotient (-(S64)Handle, 3) +
               SignedRemainder (-(S64)Handle, 5));
}
"""

HELPERS = [support.REPOSITORY / "firmware" / path for path in (
    "BaseKit/CompilerRuntimeLib/Ia32/Math64Helpers.cpp", "BaseKit/CompilerRuntimeLib/Ia32/MemoryHelpers.cpp",
    "BaseKit/CompilerRuntimeLib/Math64.cpp", "BaseKit/BaseMemoryLib/CopyMem.cpp", "BaseKit/BaseMemoryLib/SetMem.cpp")]
CALLED = ["__aulldiv", "__aullrem", "__alldiv", "__allrem", "_memcpy", "_memset"]


class RuntimeHelpersTest(unittest.TestCase):
    def setUp(self):
        self.directory = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.fixture = support.compile_sources(self.directory, [("fixture.cpp", NEEDS_HELPERS)])

    def test_without_the_helpers_the_compiler_s_calls_stay_unresolved(self):
        linked, *_ = support.link(self.directory, self.fixture)
        self.assertNotEqual(linked.returncode, 0)
        for symbol in CALLED:
            self.assertRegex(linked.stderr, rf"undefined symbol: {re.escape(symbol)}\b")

    def test_the_helpers_resolve_them_and_pop_what_the_callers_push(self):
        helpers = support.compile_sources(self.directory, HELPERS)
        linked, image, map_file, _ = support.link(self.directory, self.fixture + helpers)
        self.assertEqual(linked.returncode, 0, linked.stderr)
        text = map_file.read_text()
        for symbol in CALLED:
            self.assertRegex(text, rf"\s{re.escape(symbol)}\s+[0-9a-f]+\s+\S*Helpers", f"{symbol} comes from the helpers")
        # The compiler's call sites leave the 16 bytes of arguments for the
        # division helpers to pop (stdcall); the helpers must do so.
        disassembly = subprocess.run([support.tool("llvm-objdump"), "-d", "--no-show-raw-insn", str(helpers[0])],
                                     capture_output=True, text=True, check=True).stdout
        for symbol in CALLED[:4]:
            body = disassembly.split(f"<{symbol}>:", 1)[1].split("\n\n", 1)[0]
            self.assertRegex(body, r"retl\s+\$16\s*$", symbol)


if __name__ == "__main__":
    unittest.main()
