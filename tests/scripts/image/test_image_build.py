"""The IA32 image's build knows each object's headers, so that a changed
header rebuilds every object that includes it (an image linked from stale
objects would boot code that no source holds any more)."""

import os
import subprocess
import unittest

# Objects of the image, each with a header it must depend on.
OBJECTS = {
    "firmware/BaseKit/BaseIoLib/IoLib.cpp.obj": "firmware/Include/Library/DebugLib.h",
    "firmware/Init/TvxInitPeim/EvDelete.cpp.obj": "firmware/Init/TvxInitPeim/EvStore.h",
}


class ImageBuildTest(unittest.TestCase):
    def test_every_object_depends_on_the_headers_it_includes(self):
        build = os.environ.get("TVX_IA32_IMAGE_DIR")
        self.assertTrue(build, "TVX_IA32_IMAGE_DIR names the image's build directory")
        for name, header in OBJECTS.items():
            with self.subTest(name):
                target = "CMakeFiles/TvxInitPeimObjects.dir/" + name
                deps = subprocess.run(["ninja", "-C", build, "-t", "deps", target], capture_output=True,
                                      text=True, check=True).stdout
                self.assertIn("(VALID)", deps)
                listed = [line.strip() for line in deps.splitlines()[1:]]
                self.assertTrue(any(path.endswith("/" + header) for path in listed), deps)


if __name__ == "__main__":
    unittest.main()
