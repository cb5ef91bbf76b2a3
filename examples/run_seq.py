"""Plays examples/play_bvh.seq: loads the BVH folder, starts the command file with
"seq play_bvh begin" and runs the frame loop for two seconds, printing where a few joints of
the character the file made are every quarter second.

    PYTHONPATH=build/python /usr/bin/python3 examples/run_seq.py [BVH folder]
"""
import os
import sys

import Avatera

FOLDER = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/assimp/models/BVH"
JOINTS = ["Hips", "Head", "LeftHand"]
FPS = 60


def main():
    scene = Avatera.getScene()
    scene.addAssetPath("motion", FOLDER)
    scene.loadAssets()
    # "seq <name>" finds <name>.seq on the script paths.
    scene.addAssetPath("script", os.path.dirname(os.path.abspath(__file__)))
    if not scene.command("seq play_bvh begin"):
        sys.exit("play_bvh.seq could not be started")

    simulation = scene.getSimulationManager()
    for step in range(2 * FPS + 1):
        time = step / FPS
        simulation.setTime(time)
        scene.update()
        if step % (FPS // 4) == 0:
            character = scene.getCharacter("walker")
            if character is None:
                sys.exit("play_bvh.seq made no character 'walker' by %.2f s" % time)
            skeleton = character.getSkeleton()
            places = []
            for name in JOINTS:
                matrix = skeleton.getJointByName(name).getMatrixGlobal()
                places.append("%s (%.1f, %.1f, %.1f)" % (
                    name, matrix.getData(3, 0), matrix.getData(3, 1), matrix.getData(3, 2)))
            print("%4.2f s  %s" % (time, "  ".join(places)))
    print("play_bvh.seq animated walker: %d joints over 2.00 s"
          % scene.getCharacter("walker").getSkeleton().getNumJoints())


if __name__ == "__main__":
    main()
