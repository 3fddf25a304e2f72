"""ffs_pack.py and ffs_read.py: files that read back, files broken one field
at a time (with their checksums made right again, so that each case shows
only its own fault), and inputs the packager refuses."""

import struct
import tempfile
import unittest
import uuid
from pathlib import Path

import support

FILE_GUID = "85CC8B8F-F2B6-11E1-B12E-3C4A92B21913"
PCD_PPI = "01F34D25-4DE2-23AD-3FF3-36353FF323F1"
TOPOLOGY_PPI = "EF7C8733-EA29-40F3-B7B2-3BBF637070F0"


def pe_image(alignment: int, size: int = 0x400) -> bytes:
    """The headers the packager and the reader look at: DOS header, PE
    signature, COFF header for i386, PE32 optional header with the section
    alignment; the rest is filler."""
    image = bytearray(size)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x80)
    image[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<H", image, 0x84, 0x14C)
    struct.pack_into("<HI", image, 0x98, 0x10B, 0)
    struct.pack_into("<I", image, 0x98 + 32, alignment)
    for offset in range(0x200, size):
        image[offset] = offset * 7 & 0xFF
    return bytes(image)


def fix_checksums(data: bytearray) -> bytearray:
    """Makes the header and file checksums right again (written here, apart
    from both scripts)."""
    data[16] = data[17] = 0
    state, data[23] = data[23], 0
    data[16] = -sum(data[:24]) & 0xFF
    data[17] = -sum(data[24:]) & 0xFF
    data[23] = state
    return data


def section_offsets(data: bytes) -> dict:
    """Section type -> offset of its header, for a file with a 24-byte header."""
    offsets = {}
    offset = 24
    while offset + 4 <= len(data):
        offsets[data[offset + 3]] = offset
        offset += int.from_bytes(data[offset:offset + 3], "little")
        offset += -offset % 4
    return offsets


class FfsTest(unittest.TestCase):
    def setUp(self):
        self.directory = Path(self.enterContext(tempfile.TemporaryDirectory()))

    def pack(self, image: bytes, *arguments):
        image_path = self.directory / "image.efi"
        image_path.write_bytes(image)
        output = self.directory / "image.ffs"
        result = support.run_script("ffs_pack.py", "--image", image_path, "--output", output, *arguments)
        return result, output

    def read(self, path, *arguments):
        return support.run_script("ffs_read.py", path, "--file-guid", FILE_GUID, *arguments)

    def test_packed_files_read_back_with_the_image_on_its_alignment(self):
        for alignment in (32, 4096):
            for ppis in ([], [PCD_PPI], [PCD_PPI, TOPOLOGY_PPI]):
                with self.subTest(alignment=alignment, ppis=len(ppis)):
                    image = pe_image(alignment)
                    depex = [f"--depex-ppi={ppi}" for ppi in ppis]
                    result, output = self.pack(image, f"--file-guid={FILE_GUID}", *depex)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    read = self.read(output, *depex)
                    self.assertEqual(read.returncode, 0, read.stdout + read.stderr)
                    for ppi in ppis:
                        self.assertIn(f"PUSH {ppi}", read.stdout)
                    data = output.read_bytes()
                    self.assertEqual(uuid.UUID(bytes_le=data[:16]), uuid.UUID(FILE_GUID))
                    self.assertEqual(data[18], 0x06, "type PEIM")
                    self.assertEqual(data[23], 0xF8, "committed, erase polarity 1")
                    self.assertEqual(int.from_bytes(data[20:23], "little"), len(data))
                    offset = data.index(image)
                    self.assertEqual((offset - 24) % alignment, 0, "the image starts on its alignment")
                    self.assertGreaterEqual([1, 16, 128, 512, 1024, 4096, 32768, 65536][data[19] >> 3 & 7],
                                            alignment, "the file asks for that alignment")

    def test_each_broken_field_is_reported(self):
        result, output = self.pack(pe_image(32), f"--file-guid={FILE_GUID}", f"--depex-ppi={PCD_PPI}")
        self.assertEqual(result.returncode, 0, result.stderr)
        good = output.read_bytes()
        sections = section_offsets(good)
        depex, pe32 = sections[0x1B], sections[0x10]

        def edit(offset, value, fix=True):
            data = bytearray(good)
            data[offset] = value
            return bytes(fix_checksums(data) if fix else data)

        cases = [
            ("header checksum", edit(16, good[16] ^ 1, fix=False), "header checksum"),
            ("file checksum", edit(len(good) - 1, good[-1] ^ 1, fix=False), "file checksum"),
            ("size field", edit(20, good[20] + 4), "the size field says"),
            ("cut short", good[:-64], "the size field says"),
            ("type", edit(18, 0x07), "is not PEIM"),
            ("state", edit(23, 0xFC), "not that of a committed file"),
            ("deleted", edit(23, 0xE8), "not that of a committed file"),
            ("depex end", edit(depex + 4 + 17, 0x06), "does not end with END"),
            ("depex opcode", edit(depex + 4 + 17, 0x01), "has no place in a PEI module"),
            ("section type", edit(pe32 + 3, 0x12), "0 PE32 sections"),
            ("section size", edit(pe32, good[pe32] + 8), "does not fit the file"),
        ]
        for name, data, reason in cases:
            with self.subTest(name):
                broken = self.directory / f"{name}.ffs"
                broken.write_bytes(data)
                read = self.read(broken, f"--depex-ppi={PCD_PPI}")
                self.assertEqual(read.returncode, 1, read.stdout)
                self.assertIn(reason, read.stderr)

        with self.subTest("another file name"):
            read = support.run_script("ffs_read.py", output, "--file-guid", PCD_PPI)
            self.assertEqual(read.returncode, 1)
            self.assertIn(f"not {PCD_PPI}", read.stderr)
        with self.subTest("another dependency"):
            read = self.read(output, f"--depex-ppi={TOPOLOGY_PPI}")
            self.assertEqual(read.returncode, 1)
            self.assertIn("rather than the AND of", read.stderr)

    def test_the_packager_refuses_bad_input_and_keeps_the_old_file(self):
        output = self.directory / "kept.ffs"
        output.write_bytes(b"the previous file")
        text = self.directory / "notes.txt"
        text.write_text("not an image")
        empty = self.directory / "empty.efi"
        empty.write_bytes(b"")
        image = self.directory / "image.efi"
        image.write_bytes(pe_image(32))
        cases = [
            ("missing image", ["--image", self.directory / "missing.efi", "--output", output], "not a regular file"),
            ("directory as image", ["--image", self.directory, "--output", output], "not a regular file"),
            ("empty image", ["--image", empty, "--output", output], "not a PE image"),
            ("text as image", ["--image", text, "--output", output], "not a PE image"),
            ("bad GUID", ["--image", image, "--output", output, "--file-guid", "85CC8B8F"], "is not a GUID"),
            ("bad depex GUID", ["--image", image, "--output", output, "--depex-ppi", "x"], "is not a GUID"),
            ("no such directory", ["--image", image, "--output", self.directory / "no" / "x.ffs"], "does not exist"),
            ("directory as output", ["--image", image, "--output", self.directory], "not a regular file"),
            ("output is the image", ["--image", image, "--output", image], "overwrite the image"),
            ("image alignment", ["--image", self.directory / "odd.efi", "--output", output], "section alignment 48"),
        ]
        (self.directory / "odd.efi").write_bytes(pe_image(48))
        for name, arguments, reason in cases:
            with self.subTest(name):
                if "--file-guid" not in arguments:
                    arguments = [*arguments, "--file-guid", FILE_GUID]
                result = support.run_script("ffs_pack.py", *arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertEqual(output.read_bytes(), b"the previous file")
                self.assertEqual(image.read_bytes(), pe_image(32))
        self.assertEqual(sorted(p.name for p in self.directory.iterdir()),
                         ["empty.efi", "image.efi", "kept.ffs", "notes.txt", "odd.efi"], "no temporary file is left")


if __name__ == "__main__":
    unittest.main()
