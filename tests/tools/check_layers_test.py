#!/usr/bin/env python3
"""tools/check-layers on the tree as it stands, and on a temporary copy of the
tree with deliberate uses of a later folder added."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get('KR_SOURCE_DIR') or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(SOURCE, 'tools', 'check-layers')


def run(root):
    result = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout


class CheckLayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.copy = tempfile.mkdtemp(prefix='kr-layers-')
        ignore = shutil.ignore_patterns('build*', '.git')
        for name in os.listdir(SOURCE):
            if name.startswith('build') or name == '.git':
                continue
            source = os.path.join(SOURCE, name)
            target = os.path.join(cls.copy, name)
            if os.path.isdir(source):
                shutil.copytree(source, target, ignore=ignore, symlinks=True)
            else:
                shutil.copy2(source, target)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.copy)

    def setUp(self):
        self.added = []
        self.saved = {}

    def tearDown(self):
        for path in self.added:
            os.remove(path)
        for path, text in self.saved.items():
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)

    def add(self, rel, text):
        path = os.path.join(self.copy, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        self.added.append(path)

    def append(self, rel, text):
        path = os.path.join(self.copy, rel)
        with open(path, encoding='utf-8') as f:
            self.saved[path] = f.read()
        with open(path, 'a', encoding='utf-8') as f:
            f.write(text)

    def test_tree_as_it_stands_passes(self):
        code, out = run(SOURCE)
        self.assertEqual(code, 0, out)

    def test_copy_passes_before_anything_is_added(self):
        self.assertEqual(run(self.copy)[0], 0)

    def test_upward_include_fails(self):
        self.add('Utils/LayerProbe.cpp', '// probe\n#include "DB/DBInterface.h"\n')
        code, out = run(self.copy)
        self.assertEqual(code, 1)
        self.assertIn('Utils/LayerProbe.cpp:2: Utils includes DB/DBInterface.h of DB', out)

    def test_files_belong_to_their_longest_folder(self):
        # Edit/EditList comes before model, Edit after it.
        self.add('Edit/LayerProbe.cpp', '#include "model/KRObject.h"\n')
        self.assertEqual(run(self.copy)[0], 0)
        self.add('Edit/EditList/LayerProbe.h', '#pragma once\n#include "model/KRObject.h"\n')
        code, out = run(self.copy)
        self.assertEqual(code, 1)
        self.assertIn('Edit/EditList/LayerProbe.h:2: Edit/EditList includes model/KRObject.h of model', out)
        self.assertNotIn('Edit/LayerProbe.cpp', out)

    def test_upward_link_fails(self):
        self.append('Utils/CMakeLists.txt', '# model below\ntarget_link_libraries(Utils PRIVATE\n  model)\n')
        code, out = run(self.copy)
        self.assertEqual(code, 1)
        self.assertIn('Utils/CMakeLists.txt:', out)
        self.assertIn('Utils links model of model', out)

    def test_tests_may_use_everything(self):
        self.add('tests/Utils/LayerProbe.cpp', '#include "app/LayerProbe.h"\n')
        self.add('bench/Utils/LayerProbe.cpp', '#include "app/LayerProbe.h"\n')
        self.assertEqual(run(self.copy)[0], 0)


if __name__ == '__main__':
    unittest.main()
