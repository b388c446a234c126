"""tools/include_graph.py on a small tree of its own, and the tree of src/: no include circle
outside the two folders that still have one."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(os.environ.get("KARVO_SOURCE_ROOT", pathlib.Path(__file__).resolve().parents[2]))
TOOL = ROOT / "tools" / "include_graph.py"

# The connection and the statement runner of the data-access layer include each other.
KNOWN_CIRCLES = {"platform/db"}


def run(*args):
    return subprocess.run([sys.executable, str(TOOL), *args], capture_output=True, text=True, timeout=60)


def write(root, files):
    for name, includes in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f'#include "{i}"\n' for i in includes) + "#include <vector>\n")


class SmallTree(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = pathlib.Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_source_that_includes_back_closes_a_circle_of_units(self):
        write(self.src, {
            "a/Run.h": ["a/Check.h"],
            "a/Run.cpp": ["a/Run.h"],
            "a/Check.h": [],
            "a/Check.cpp": ["a/Check.h", "a/Run.h"],  # the check reaches back into the run
            "a/Free.h": [],
            "a/Free.cpp": ["a/Free.h", "a/Run.h"],  # a user of the run: no circle
        })
        out = run("--src", str(self.src), "--cycles")
        self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
        self.assertEqual(out.stdout.strip(), "circle: a/Check <-> a/Run")

        (self.src / "a/Check.cpp").write_text('#include "a/Check.h"\n')
        out = run("--src", str(self.src), "--cycles", "--folder", "a")
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertEqual(out.stdout.strip(), "no circle inside a")

    def test_a_private_header_belongs_to_its_unit(self):
        write(self.src, {
            "db/Query.h": [],
            "db/Query_p.h": ["db/Query.h"],
            "db/Query.cpp": ["db/Query.h", "db/Query_p.h"],
            "db/QueryFields.cpp": ["db/Query.h", "db/Query_p.h"],
        })
        out = run("--src", str(self.src))
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertEqual(out.stdout.split(), ["db/QueryFields", "->", "db/Query", "no", "circle"])

    def test_folders_that_include_each_other(self):
        write(self.src, {
            "ui/Dialog.h": [],
            "ui/Dialog.cpp": ["ui/Dialog.h", "db/Table.h"],
            "db/Table.h": [],
            "db/Table.cpp": ["db/Table.h"],
            "db/Report.cpp": ["ui/Dialog.h"],
        })
        out = run("--src", str(self.src), "--cycles")
        self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
        self.assertEqual(out.stdout.strip(), "folder circle: db <-> ui")


class ProjectTree(unittest.TestCase):
    def test_no_include_circle_outside_the_known_folders(self):
        out = run("--src", str(ROOT / "src"), "--cycles")
        self.assertIn(out.returncode, (0, 1), out.stderr)
        found = [line for line in out.stdout.splitlines() if line.strip() and line != "no circle"]
        for line in found:
            members = line.split(": ", 1)[1].split(" <-> ")
            folders = {m.rsplit("/", 1)[0] for m in members} if line.startswith("circle") else set(members)
            self.assertTrue(folders <= KNOWN_CIRCLES, line)


if __name__ == "__main__":
    unittest.main()
