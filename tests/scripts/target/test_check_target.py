"""scripts/check-target against small source trees that break one rule each."""

import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[3] / "scripts" / "check-target"

# Constant data and code only: what every firmware source must be.
CLEAN = """
extern "C" const int Table[] = {1, 2, 3};
extern "C" int Pick (int Index) { return Table[Index]; }
"""

# A global the code writes: an ordinary writable section.
GLOBAL = """
int Counter;
extern "C" int Next (void) { return ++Counter; }
"""

# Initialised data in a section of its own name: still writable.
NAMED_SECTION = """
__attribute__ ((section (".tvxdat"))) int Tagged = 1;
extern "C" int Read (void) { return Tagged; }
"""

# A static that is only ever written: the optimiser folds it away, so only
# the unoptimised build shows it.
FOLDED = """
static int Written;
extern "C" void Touch (void) { Written = 1; }
"""

# Platform/Host is the host build's own binding and is not checked.
HOST_ONLY = {"Platform/Host/Binding.cpp": GLOBAL, "Clean.cpp": CLEAN}


def check(files):
    """Runs the script over a tree of the given sources; (status, output)."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        run = subprocess.run([str(SCRIPT), root], capture_output=True, text=True, check=False)
        return run.returncode, (run.stdout + run.stderr).replace(root + "/", "")


class CheckTargetTest(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        for files in ({"Clean.cpp": CLEAN}, HOST_ONLY):
            status, output = check(files)
            self.assertEqual(status, 0, output)
            self.assertIn("with no writable data", output)

    def test_writable_data_is_named_with_its_section_and_symbol(self):
        cases = [
            ("global", GLOBAL, ".bss", "Counter", ["-O1", "-O0"]),
            ("named section", NAMED_SECTION, ".tvxdat", "Tagged", ["-O1", "-O0"]),
            ("folded away at -O1", FOLDED, ".bss", "Written", ["-O0"]),
        ]
        for label, text, section, symbol, levels in cases:
            with self.subTest(label):
                status, output = check({"Clean.cpp": CLEAN, "Bad.cpp": text})
                self.assertEqual(status, 1, output)
                found = [line for line in output.splitlines() if line.startswith("check-target: Bad.cpp")]
                self.assertEqual(len(found), len(levels), output)
                for line, level in zip(sorted(found), sorted(levels)):
                    self.assertIn(f"writable data in {section} ({level})", line)
                    self.assertIn(symbol, line)
                self.assertNotIn("Clean.cpp", output)


if __name__ == "__main__":
    unittest.main()
