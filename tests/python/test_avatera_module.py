"""The extension module Avatera under the stock interpreter, as a Python host uses it."""
import gc
import os
import tempfile
import unittest

import Avatera


def scratch_root():
    """Where the tests' folders go: $AVATERA_TEST_SCRATCH_DIR, else the build tree's scratch
    folder that CTest names in AVATERA_TEST_SCRATCH_ROOT."""
    root = os.environ.get("AVATERA_TEST_SCRATCH_DIR") or os.environ["AVATERA_TEST_SCRATCH_ROOT"]
    os.makedirs(root, exist_ok=True)
    return root


class SceneTest(unittest.TestCase):
    def setUp(self):
        Avatera.reset()
        self.scene = Avatera.getScene()

    def tearDown(self):
        self.scene = None
        Avatera.reset()

    def test_scene_is_one_object(self):
        self.assertIs(Avatera.getScene(), self.scene)
        self.assertIsNone(self.scene.getCharacter("nobody"))
        self.assertEqual(self.scene.getSimulationManager().getTime(), 0)

    def test_characters_and_stale_references(self):
        character = self.scene.createCharacter("bob", "")
        self.assertIsInstance(character, Avatera.AvCharacter)
        self.assertEqual(list(self.scene.getCharacterNames()), ["bob"])
        self.scene.removeCharacter("bob")
        with self.assertRaises(RuntimeError):
            character.getName()
        simulation = self.scene.getSimulationManager()
        Avatera.reset()
        with self.assertRaises(RuntimeError):
            simulation.getTime()
        with self.assertRaises(RuntimeError):
            self.scene.getNumPawns()
        self.assertEqual(Avatera.getScene().getNumPawns(), 0)

    def test_containers(self):
        names = Avatera.StringVec()
        names.extend(Avatera.StringVec(["a", "b", "c"]))
        self.assertEqual(list(names[1:]), ["b", "c"])
        self.assertIn("b", names)
        with self.assertRaises(TypeError):
            Avatera.StringAttribute().setValidValues(["a"])
        values = Avatera.VecMap()
        values["up"] = Avatera.GmVec(0, 1, 0)
        self.assertEqual(values["up"].getData(1), 1)
        with self.assertRaises(KeyError) as missing:
            values["down"]
        self.assertEqual(missing.exception.args, ("Key not found",))

    def test_value_types(self):
        self.assertEqual(Avatera.GmVec(3, 4, 0).len(), 5)
        with self.assertRaises(IndexError):
            Avatera.GmVec().getData(3)
        with self.assertRaises(TypeError):
            Avatera.GmVec([1, 2, 3])

    def test_scripts_run_every_frame(self):
        class Counter(Avatera.AvScript):
            def __init__(self):
                Avatera.AvScript.__init__(self)
                self.times = []

            def update(self, time):
                self.times.append(time)

        class Failing(Avatera.AvScript):
            def update(self, time):
                raise ValueError("failing on purpose")

        counter = Counter()
        self.scene.addScript("counter", counter)
        # A temporary is kept alive while the scene holds it.
        self.scene.addScript("failing", Failing())
        gc.collect()
        simulation = self.scene.getSimulationManager()
        for time in (0.25, 0.5):
            simulation.setTime(time)
            self.scene.update()
        self.assertEqual(counter.times, [0.25, 0.5])

    def test_statements_and_script_files(self):
        with tempfile.TemporaryDirectory(prefix="python_module_", dir=scratch_root()) as folder:
            with open(os.path.join(folder, "made.py"), "w") as script:
                script.write("import builtins\nbuiltins.avateraScriptRan = True\n")
            self.scene.addAssetPath("script", folder)
            self.assertTrue(self.scene.run("made"))
        import builtins
        self.assertTrue(getattr(builtins, "avateraScriptRan", False))
        self.assertTrue(self.scene.command("python import builtins; builtins.fromCommand = 1"))
        self.assertEqual(builtins.fromCommand, 1)
        self.assertFalse(self.scene.command("python 1/0"))

    def test_reset_inside_a_frame_waits_for_its_end(self):
        class Resetter(Avatera.AvScript):
            def update(self, time):
                Avatera.reset()
                self.pawns = Avatera.getScene().getNumPawns()

        resetter = Resetter()
        self.scene.addScript("resetter", resetter)
        self.scene.update()
        self.assertEqual(resetter.pawns, 0)
        with self.assertRaises(RuntimeError):
            self.scene.update()


if __name__ == "__main__":
    unittest.main()
