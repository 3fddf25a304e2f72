"""pe_check.py against small images that break one rule each."""

import subprocess
import tempfile
import unittest
from pathlib import Path

import support

# Code only, with a constant table of pointers (so that the image has base
# relocations) and a second function that may be made the entry.
CLEAN = """
extern "C" int _ModuleEntryPoint (void *FileHandle, void *PeiServices);
extern "C" int OtherEntry (void *, void *) { return 1; }
extern "C" int (*const Handlers[]) (void *, void *) = {OtherEntry, _ModuleEntryPoint};
extern "C" int _ModuleEntryPoint (void *FileHandle, void *PeiServices) {
  volatile int Index = 0;
  return Handlers[Index] (FileHandle, PeiServices);
}
"""

# A global the entry writes: it lands in a writable section.
WRITABLE = """
namespace { int HiddenCounter; }
extern "C" int VisibleTotal = 3;
extern "C" int _ModuleEntryPoint (void *, void *) { VisibleTotal += 2; return ++HiddenCounter; }
"""


# A call into another image: it needs an import table.
IMPORTING = """
extern "C" __declspec (dllimport) int Foo (void);
extern "C" int _ModuleEntryPoint (void *, void *) { return Foo (); }
"""


class PeCheckTest(unittest.TestCase):
    def setUp(self):
        self.directory = Path(self.enterContext(tempfile.TemporaryDirectory()))

    def check(self, source, options=()):
        objects = support.compile_sources(self.directory, [("fixture.cpp", source)])
        linked, image, map_file, listing = support.link(self.directory, objects, options)
        self.assertEqual(linked.returncode, 0, linked.stderr)
        return support.run_script("pe_check.py", "--image", image, "--map", map_file, "--objects", listing)

    def test_a_clean_image_passes(self):
        result = self.check(CLEAN)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("PE32 for i386, EFI boot service driver, no imports", result.stdout)
        self.assertIn("entry _ModuleEntryPoint", result.stdout)
        self.assertIn("no writable data", result.stdout)

    def test_each_broken_rule_fails_with_its_reason(self):
        cases = [
            ("relocations stripped", ["/fixed"], "no base relocations"),
            ("file laid out for loading", ["/filealign:512", "/align:4096"], "file alignment 512 differs"),
            ("EFI application", ["/subsystem:efi_application"], "subsystem 10 is not EFI boot service driver"),
            ("another entry", ["/entry:OtherEntry", "/include:__ModuleEntryPoint"], "is not _ModuleEntryPoint"),
        ]
        for name, options, reason in cases:
            with self.subTest(name):
                result = self.check(CLEAN, options)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(reason, result.stderr)

    def test_an_import_fails(self):
        definition = self.directory / "foo.def"
        definition.write_text("LIBRARY foo\nEXPORTS\nFoo\n")
        library = self.directory / "foo.lib"
        subprocess.run([support.tool("llvm-dlltool"), "-m", "i386", "-d", str(definition), "-l", str(library)],
                       check=True)
        result = self.check(IMPORTING, [str(library)])
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("the image has an import table", result.stderr)

    def test_writable_data_fails_naming_its_symbols(self):
        result = self.check(WRITABLE)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("writable section", result.stderr)
        self.assertIn("HiddenCounter", result.stderr)
        self.assertIn("VisibleTotal", result.stderr)

    def test_unusable_inputs_are_refused_in_one_line(self):
        text = self.directory / "notes.txt"
        text.write_text("not an image")
        for name, image, reason in (("missing", self.directory / "missing.efi", "not a regular file"),
                                    ("a directory", self.directory, "not a regular file"),
                                    ("not an image", text, "no DOS header")):
            with self.subTest(name):
                result = support.run_script("pe_check.py", "--image", image, "--map", text)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(reason, result.stderr)


if __name__ == "__main__":
    unittest.main()
