"""Behaviour sets, behaviour descriptions and the sentence parser as scripts use them."""
import os
import unittest

import Avatera


class FreshScene(unittest.TestCase):
    """Each test on a scene of its own."""

    def setUp(self):
        Avatera.reset()
        self.scene = Avatera.getScene()

    def tearDown(self):
        self.scene = None
        Avatera.reset()


class BehaviorSetTest(FreshScene):
    def test_sets_are_kept_by_name_across_calls(self):
        manager = self.scene.getBehaviorSetManager()
        greet = manager.createBehaviorSet("greet")
        greet.setScript("greet.py")
        manager.createBehaviorSet("apple")
        again = self.scene.getBehaviorSetManager()
        self.assertEqual(again.getNumBehaviorSets(), 2)
        self.assertEqual(again.getBehaviorSet("greet").getScript(), "greet.py")
        self.assertEqual(list(again.getBehaviorSets().keys()), ["apple", "greet"])
        self.assertIsNone(again.getBehaviorSet("nothing"))
        # Replaced: the script's reference to the first set goes stale instead of reaching it.
        manager.createBehaviorSet("greet")
        with self.assertRaises(RuntimeError):
            greet.getScript()
        manager.removeAllBehaviorSets()
        self.assertEqual(manager.getNumBehaviorSets(), 0)

    def test_a_gaze_is_described_by_its_most_derived_class(self):
        data = os.path.join(os.environ["AVATERA_TEST_DATA_DIR"], "skeleton", "assets")
        self.scene.addAssetPath("motion", data)
        self.scene.loadAssets()
        self.assertTrue(self.scene.command("char bob init walk.bvh human"))
        cup = self.scene.createPawn("cup")
        bob = self.scene.getCharacter("bob")
        self.scene.getBmlProcessor().execBML("bob", '<gaze avm:handle="look" target="cup"/>')
        simulation = self.scene.getSimulationManager()
        for step in range(5):
            simulation.setTime(step / 30.0)
            self.scene.update()
        kinds = [bob.getBehavior(i) for i in range(bob.getNumBehaviors())]
        gazes = [b for b in kinds if b.getType() == "gaze"]
        self.assertEqual(len(gazes), 1)
        self.assertIsInstance(gazes[0], Avatera.GazeBehavior)
        self.assertEqual(gazes[0].getGazeTarget(), "cup")
        self.assertEqual(gazes[0].getHandle(), "look")
        self.assertFalse(gazes[0].isFadedOut())
        del cup


class ParserTest(FreshScene):
    def test_a_sentence_becomes_a_tree_of_words(self):
        parser = self.scene.getParser()
        self.assertIsNone(parser.parse("<s> too early </s>"))
        parser.initialize("", "models")
        self.assertTrue(parser.isInitialized())
        root = parser.parse("<s> the cat sat </s>")
        self.assertIsInstance(root, Avatera.AvParseNode)
        self.assertTrue(root.isTerminal())
        self.assertEqual(root.getTerm(), "S ")
        words = [root.getChild(i).getWord() for i in range(root.getNumChildren())]
        self.assertEqual(words, ["the", "cat", "sat"])
        self.assertFalse(root.getChild(0).isTerminal())
        self.assertIsNone(root.getChild(-1))
        self.assertIsNone(root.getChild(3))
        leaf = root.getChild(1)
        # A node inside it frees nothing; the tree is freed once, and its references go stale.
        parser.cleanUp(leaf)
        self.assertEqual(leaf.getWord(), "cat")
        parser.cleanUp(root)
        with self.assertRaises(RuntimeError):
            parser.cleanUp(root)
        parser.cleanUp(None)
        with self.assertRaises(RuntimeError):
            leaf.getWord()
        self.assertIsNone(parser.parse("the cat sat"))
        self.assertTrue(self.scene.getParser().isInitialized())


if __name__ == "__main__":
    unittest.main()
