import os
import tempfile
import unittest

import layers

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class LayeringTest(unittest.TestCase):
    def test_engine_and_kit_include_only_downward(self):
        self.assertEqual(layers.check(TOP), [])

    def test_every_folder_of_the_engine_has_a_row(self):
        engine = os.path.join(TOP, "engine")
        folders = {d for d in os.listdir(engine) if os.path.isdir(os.path.join(engine, d))}
        self.assertEqual(folders - set(layers.ALLOWED), set())

    def test_faults_are_found(self):
        cases = {
            "upward": ("engine/core/a.h", '#include "form/form1.h"\n', "reaches form"),
            "sideways": ("engine/sound/a.h", '#include "graphics/b.h"\n', "reaches graphics"),
            "platform past the door": ("engine/platform/qt/a.h", '#include "form/form1.h"\n',
                                       "reaches form"),
            "stale": ("engine/core/a.h", '#include "presentation/gone.h"\n', "not a file"),
            "qt in core": ("engine/core/a.h", "#include <QWidget>\n", "<QWidget>"),
            "jpeg in text": ("engine/text/a.cpp", "#include <jpeglib.h>\n", "<jpeglib.h>"),
            "kit above core": ("tools/kit/a.cpp", '#include "form/form1.h"\n', "not core"),
            "launcher into engine": ("launcher/a.cpp", '#include "form/form1.h"\n',
                                     "not the launcher's"),
            "kit into the explorer": ("tools/kit/check.cpp", '#include "routes/routes.h"\n',
                                      "not core"),
            "explorer on the platform": ("tools/kit/routes/a.cpp",
                                         '#include "platform/qt/qt_host.h"\n',
                                         "not below the platform"),
        }
        for name, (rel, text, expected) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write(root, "engine/form/form1.h", "")
                write(root, "engine/graphics/b.h", "")
                write(root, rel, text)
                faults = layers.check(root)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(expected, faults[0])

    def test_allowed_includes_pass(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "engine/core/a.h", '#include "core/b.h"\n#include <vector>\n')
            write(root, "engine/core/b.h", "")
            write(root, "engine/messages/c.cpp", '#include "c.h"\n#include "core/a.h"\n')
            write(root, "engine/messages/c.h", "")
            write(root, "engine/main.cpp", '#include "core/a.h"\n#include <QApplication>\n')
            write(root, "launcher/main.cpp", '#include "launcher/b.h"\n'
                  '#include "platform/qt/single_instance.h"\n#include <QApplication>\n')
            write(root, "tools/kit/routes/r.cpp", '#include "form/form1.h"\n#include "r.h"\n')
            write(root, "tools/kit/main.cpp", '#include "routes/r.h"\n#include "core/a.h"\n')
            self.assertEqual(layers.check(root), [])


if __name__ == "__main__":
    unittest.main()
