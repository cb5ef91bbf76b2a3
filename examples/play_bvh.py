"""Plays a motion capture clip on a character and prints where its joints go.

Loads the BVH files that Debian's assimp-testmodels package installs (or the folder given as
the first argument), makes a character on the skeleton of 01_01.bvh with "char <name> init",
shows the clip's motion through the character's motion player, and prints the global position
of a few joints (getMatrixGlobal) every quarter second over two seconds.

    PYTHONPATH=build/python /usr/bin/python3 examples/play_bvh.py [BVH folder]
"""
import sys

import Avatera

FOLDER = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/assimp/models/BVH"
SKELETON = "01_01.bvh"  # skeletons are known by their file names
MOTION = "01_01"  # motions by their base names
JOINTS = ["Hips", "Head", "LeftHand", "RightFoot"]
FPS = 60


def main():
    scene = Avatera.getScene()
    scene.addAssetPath("motion", FOLDER)
    scene.loadAssets()
    motion = scene.getMotion(MOTION)
    if motion is None:
        sys.exit("no motion %s in %s (is assimp-testmodels installed?)" % (MOTION, FOLDER))

    # Every command returns False when it fails; the reason is on standard error.
    if not scene.command("char walker init %s human" % SKELETON):
        sys.exit("the character could not be made")
    if not scene.command("motionplayer walker on"):
        sys.exit("the character has no motion player")
    skeleton = scene.getCharacter("walker").getSkeleton()

    frames = motion.getNumFrames()
    frame_time = motion.getDuration() / max(frames - 1, 1)
    simulation = scene.getSimulationManager()
    print("walker plays %s: %d frames, %.2f s" % (MOTION, frames, motion.getDuration()))
    for step in range(2 * FPS + 1):
        time = step / FPS
        frame = min(time / frame_time, frames - 1)
        if not scene.command("motionplayer walker %s %.3f" % (MOTION, frame)):
            sys.exit("frame %.3f could not be shown" % frame)
        simulation.setTime(time)
        scene.update()
        if step % (FPS // 4) == 0:
            places = []
            for name in JOINTS:
                global_matrix = skeleton.getJointByName(name).getMatrixGlobal()
                # Row vectors: the translation is the bottom row.
                places.append("%s (%.1f, %.1f, %.1f)" % (
                    name, global_matrix.getData(3, 0), global_matrix.getData(3, 1),
                    global_matrix.getData(3, 2)))
            print("%4.2f s  frame %5.1f  %s" % (time, frame, "  ".join(places)))
    print("walker animated: %d joints over %.2f s" % (skeleton.getNumJoints(), 2.0))


if __name__ == "__main__":
    main()
