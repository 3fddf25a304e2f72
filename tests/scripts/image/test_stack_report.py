"""stack_report.py on small images whose frames and chains are known."""

import re
import tempfile
import unittest
from pathlib import Path

import support

# The entry calls Middle (a 5000-byte buffer), which calls Leaf and Sink;
# Interface (6000 bytes) is reached only through a table of two pointers.
CHAIN = """
#define NOINLINE __attribute__ ((noinline))
extern "C" NOINLINE void Sink (volatile char *Buffer, int Length) {
  for (int Index = 0; Index < Length; Index += 64) Buffer[Index] = (char)Index;
}
extern "C" NOINLINE void Leaf (void) { volatile char Small[64]; Sink (Small, sizeof (Small)); }
extern "C" NOINLINE void Middle (void) { volatile char Large[5000]; Sink (Large, sizeof (Large)); Leaf (); }
extern "C" NOINLINE int Interface (int Value) { volatile char Buffer[6000]; Sink (Buffer, sizeof (Buffer)); return Value; }
extern "C" NOINLINE int Other (int Value) { return Value + 1; }
extern "C" int (*const Handlers[]) (int) = {Interface, Other};
extern "C" int _ModuleEntryPoint (void *, void *) {
  Middle ();
  volatile int Index = 0;
  return Handlers[Index] (1);
}
"""

RECURSION = """
extern "C" int Odd (int Count);
extern "C" __attribute__ ((noinline)) int Even (int Count) { return Count == 0 ? 1 : 3 * Odd (Count - 1); }
extern "C" __attribute__ ((noinline)) int Odd (int Count) { return Count == 0 ? 0 : 5 * Even (Count - 1); }
extern "C" int _ModuleEntryPoint (void *, void *PeiServices) { return Even ((int)(__SIZE_TYPE__)PeiServices); }
"""


class StackReportTest(unittest.TestCase):
    def setUp(self):
        self.directory = Path(self.enterContext(tempfile.TemporaryDirectory()))

    def report(self, source):
        objects = support.compile_sources(self.directory, [("fixture.cpp", source)])
        linked, image, map_file, listing = support.link(self.directory, objects)
        self.assertEqual(linked.returncode, 0, linked.stderr)
        output = self.directory / "report.txt"
        result = support.run_script("stack_report.py", "--image", image, "--map", map_file, "--objects", listing,
                                    "--output", output)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(output.read_text(), result.stdout, "the report printed is the report written")
        frames = {}
        for line in objects[0].with_suffix(".su").read_text().splitlines():
            location, size, _ = line.split("\t")
            frames[location.rsplit(":", 1)[1]] = int(size)
        return result.stdout, frames

    def test_frames_and_the_deepest_chain(self):
        text, frames = self.report(CHAIN)
        self.assertRegex(text, r"frames: goal at most 4096: MISSED")
        self.assertIn(f"above 4096 bytes: Middle ({frames['Middle']} bytes)", text)
        self.assertIn(f"above 4096 bytes: Interface ({frames['Interface']} bytes)", text)

        chain = text.split("Deepest call chain", 1)[1].split("\n\n", 1)[0].splitlines()
        total = int(re.match(r"\s+(\d+) bytes", chain[1]).group(1))
        steps = [re.match(r"\s+(\d+)\s+(\w+)", line).groups() for line in chain[2:]]
        self.assertEqual([name for _, name in steps], ["_ModuleEntryPoint", "Middle", "Leaf", "Sink"])
        depths = [int(depth) for depth, _ in steps]
        self.assertEqual(depths, sorted(depths))
        # Each function's frame lies between its entry and the next one's,
        # with at least the next one's return address on top.
        names = [name for _, name in steps]
        for index in range(len(steps) - 1):
            self.assertGreaterEqual(depths[index + 1] - depths[index], frames[names[index]] + 4, names[index])
        self.assertGreaterEqual(total, depths[-1] + frames["Sink"])
        self.assertLess(total, 5000 + 64 + 400, "no more than the buffers and some bookkeeping")

        # The call through the table lands, at worst, in Interface.
        self.assertIn("deepest interface function of the module", text)
        self.assertRegex(text, r"deepest interface function of the module: \d+ bytes, Interface -> Sink")
        bound = int(re.search(r"bound when that call lands there: (\d+) bytes", text).group(1))
        self.assertGreaterEqual(bound, frames["Interface"] + frames["Sink"] + 8)

    def test_recursion_is_named_and_counted_once(self):
        text, _ = self.report(RECURSION)
        self.assertRegex(text, r"recursion, counted once: _ModuleEntryPoint -> Even -> Odd -> Even")
        self.assertIn("goal at most 12288: met", text)

    def test_unusable_inputs_are_refused_in_one_line(self):
        missing = self.directory / "missing"
        result = support.run_script("stack_report.py", "--image", missing, "--map", missing, "--objects", missing,
                                    "--output", self.directory / "report.txt")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("not a regular file", result.stderr)
        self.assertFalse((self.directory / "report.txt").exists())


if __name__ == "__main__":
    unittest.main()
