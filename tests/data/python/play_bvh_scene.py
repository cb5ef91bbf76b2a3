# A scene built the way a user builds one: the motions and skeletons of a folder of BVH files,
# a character on one of those skeletons placed in the room, its motion shown frame by frame
# through the character's motion player by a per-frame script, the clock stepped by hand, and
# a few joints reported.
# Set before it runs: bvhFolder, motionName (a motion of that folder) and frames.

assets.loadAssetsFromPath(bvhFolder)
skeletonName = [name for name in assets.getSkeletonNames() if name.endswith(motionName + '.bvh')][0]
motion = assets.getMotion(motionName)
frameTime = motion.getDuration() / (motion.getNumFrames() - 1)

doctor = scene.createCharacter('doctor', 'human')
doctor.setSkeleton(scene.createSkeleton(skeletonName))
doctor.createStandardControllers()
doctor.setPosition(GmVec(100, 0, -50))


class ShowMotion(AvScript):
    """Before the characters are evaluated, shows the motion's frame of the current time."""

    def beforeUpdate(self, time):
        scene.command('motionplayer doctor %s %f' % (motionName, time / frameTime))


scene.addScript('showMotion', ShowMotion())
scene.command('motionplayer doctor on')
for step in range(frames):
    sim.setTime(step * frameTime)
    scene.update()

# Where each joint is in the room: the translation row of its global matrix.
skeleton = doctor.getSkeleton()
for name in ('Hips', 'Head', 'LeftHand', 'RightFoot'):
    matrix = skeleton.getJointByName(name).getMatrixGlobal()
    print('joint %s %.4f %.4f %.4f' % ((name,) + tuple(matrix.getData(3, i) for i in range(3))))
