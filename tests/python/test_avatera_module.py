"""The extension module Avatera under the stock interpreter, as a Python host uses it."""
import gc
import inspect
import os
import re
import subprocess
import sys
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
            # A script an editor saved with a byte-order mark runs the same.
            with open(os.path.join(folder, "marked.py"), "wb") as script:
                script.write(b"\xef\xbb\xbfimport builtins\nbuiltins.markedScriptRan = 1\n")
            self.scene.addAssetPath("script", folder)
            self.assertTrue(self.scene.run("made"))
            self.assertTrue(self.scene.run("marked"))
        import builtins
        self.assertTrue(getattr(builtins, "avateraScriptRan", False))
        self.assertEqual(getattr(builtins, "markedScriptRan", 0), 1)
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


def run_script(code):
    """Runs code in a fresh stock interpreter, which imports the module as a user's script does."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=60, env=os.environ)


class FirstHourTest(unittest.TestCase):
    """What a new user meets: failures that say so, and help that names what to pass."""

    def test_a_script_sees_warnings_and_errors_and_failures_say_so(self):
        result = run_script(
            "import Avatera\n"
            "scene = Avatera.getScene()\n"
            "print(scene.createCharacter('', 'human'), scene.command('chr bob init x'),\n"
            "      scene.command('char nobody frobnicate'), scene.command('seq nosuch begin'))\n"
            "Avatera.printlog('routine information')\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "None False False False\n")
        for line in ["A character needs a name", "no command 'chr'", "'nosuch' NOT FOUND",
                     "nobody"]:
            self.assertIn(line, result.stderr)
        self.assertNotIn("routine information", result.stderr)

    def test_console_logging_shows_every_line_once(self):
        result = run_script(
            "import Avatera\n"
            "scene = Avatera.getScene()\n"
            "scene.setBoolAttribute('enableConsoleLogging', True)\n"
            "Avatera.printlog('routine information')\n"
            "scene.command('chr')\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("routine information\n", result.stdout)
        self.assertEqual(result.stdout.count("no command 'chr'"), 1)
        self.assertNotIn("no command", result.stderr)

    def test_every_bound_parameter_has_a_name(self):
        unnamed = []
        for owner_name, owner in vars(Avatera).items():
            members = vars(owner).items() if inspect.isclass(owner) else [(owner_name, owner)]
            for name, member in members:
                # The list classes are pybind11's own (bind_vector), named as Python's lists.
                if owner_name.endswith("Vec") or not callable(member):
                    continue
                for line in (getattr(member, "__doc__", None) or "").splitlines():
                    if re.match(r"^(\d+\. )?" + re.escape(name) + r"\(", line) and \
                            re.search(r"\barg\d+\b", line):
                        unnamed.append("%s.%s: %s" % (owner_name, name, line))
        self.assertEqual(unnamed, [])
        self.assertIn("objectClass", Avatera.AvScene.createCharacter.__doc__)

    def test_recording_a_character_on_a_bvh_skeleton_keeps_its_channels(self):
        data = os.path.join(os.environ["AVATERA_TEST_DATA_DIR"], "skeleton", "assets")
        Avatera.reset()
        scene = Avatera.getScene()
        scene.addAssetPath("motion", data)
        scene.loadAssets()
        self.assertTrue(scene.command("char rec init walk.bvh human"))
        character = scene.getCharacter("rec")
        with tempfile.TemporaryDirectory(prefix="recorder_", dir=scratch_root()) as folder:
            character.startMotionRecord(30)
            simulation = scene.getSimulationManager()
            for step in range(10):
                simulation.setTime(step / 30.0)
                scene.update()
            target = os.path.join(folder, "recorded")
            character.stopMotionRecord(target)
            with open(target + ".skm") as written:
                text = written.read()
        channels = int(re.search(r"^channels (\d+)", text, re.M).group(1))
        self.assertGreater(channels, 0)
        self.assertGreaterEqual(len(re.findall(r"^kt ", text, re.M)), 9)
        Avatera.reset()


if __name__ == "__main__":
    unittest.main()
