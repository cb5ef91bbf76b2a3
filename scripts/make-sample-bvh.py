#!/usr/bin/env python3
"""Writes the demo's sample motion: a small humanoid that steps forward and waves its right arm.

The file is generated rather than captured so the demo ships only data we made ourselves.
Usage: scripts/make-sample-bvh.py > data/motions/wave.bvh
"""
import math

FPS = 30
SECONDS = 2.0

# name, parent, offset (centimetres)
JOINTS = [
    ("Hips", None, (0.0, 95.0, 0.0)),
    ("Spine", "Hips", (0.0, 10.0, 0.0)),
    ("Chest", "Spine", (0.0, 20.0, 0.0)),
    ("Neck", "Chest", (0.0, 20.0, 0.0)),
    ("Head", "Neck", (0.0, 10.0, 0.0)),
    ("LeftShoulder", "Chest", (15.0, 15.0, 0.0)),
    ("LeftElbow", "LeftShoulder", (28.0, 0.0, 0.0)),
    ("LeftWrist", "LeftElbow", (25.0, 0.0, 0.0)),
    ("RightShoulder", "Chest", (-15.0, 15.0, 0.0)),
    ("RightElbow", "RightShoulder", (-28.0, 0.0, 0.0)),
    ("RightWrist", "RightElbow", (-25.0, 0.0, 0.0)),
    ("LeftHip", "Hips", (9.0, -5.0, 0.0)),
    ("LeftKnee", "LeftHip", (0.0, -42.0, 0.0)),
    ("LeftAnkle", "LeftKnee", (0.0, -42.0, 0.0)),
    ("RightHip", "Hips", (-9.0, -5.0, 0.0)),
    ("RightKnee", "RightHip", (0.0, -42.0, 0.0)),
    ("RightAnkle", "RightKnee", (0.0, -42.0, 0.0)),
]
END_SITES = {"Head": (0.0, 12.0, 0.0), "LeftWrist": (8.0, 0.0, 0.0), "RightWrist": (-8.0, 0.0, 0.0),
             "LeftAnkle": (0.0, -5.0, 12.0), "RightAnkle": (0.0, -5.0, 12.0)}


def children(name):
    return [j for j in JOINTS if j[1] == name]


def write_joint(joint, depth, out):
    name, parent, offset = joint
    pad = "  " * depth
    out.append(f"{pad}{'ROOT' if parent is None else 'JOINT'} {name}")
    out.append(f"{pad}{{")
    out.append(f"{pad}  OFFSET {offset[0]:.2f} {offset[1]:.2f} {offset[2]:.2f}")
    if parent is None:
        out.append(f"{pad}  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation")
    else:
        out.append(f"{pad}  CHANNELS 3 Zrotation Xrotation Yrotation")
    for child in children(name):
        write_joint(child, depth + 1, out)
    if name in END_SITES:
        e = END_SITES[name]
        out.append(f"{pad}  End Site")
        out.append(f"{pad}  {{")
        out.append(f"{pad}    OFFSET {e[0]:.2f} {e[1]:.2f} {e[2]:.2f}")
        out.append(f"{pad}  }}")
    out.append(f"{pad}}}")


def pose(t):
    """Channel values (degrees, centimetres) per joint at time t."""
    step = 2.0 * math.pi * t  # one stride cycle per second
    wave = 2.0 * math.pi * 1.5 * t
    values = {name: [0.0, 0.0, 0.0] for name, _, _ in JOINTS}  # Z, X, Y rotation
    root = [0.0, 95.0 + 1.5 * math.cos(2 * step), 40.0 * t]
    values["Hips"] = [0.0, 0.0, 5.0 * math.sin(step)]
    values["Spine"] = [0.0, 3.0, -3.0 * math.sin(step)]
    values["Head"] = [0.0, -5.0 + 3.0 * math.sin(step), 10.0 * math.sin(0.5 * step)]
    values["LeftShoulder"] = [-70.0, 10.0 * math.sin(step), 0.0]
    values["LeftElbow"] = [0.0, 0.0, -10.0]
    values["RightShoulder"] = [-60.0 - 20.0 * math.sin(wave), 0.0, -20.0]
    values["RightElbow"] = [0.0, 0.0, 60.0 + 30.0 * math.sin(wave + 1.0)]
    values["RightWrist"] = [15.0 * math.sin(wave), 0.0, 0.0]
    values["LeftHip"] = [0.0, -25.0 * math.sin(step), 0.0]
    values["LeftKnee"] = [0.0, 25.0 * max(0.0, math.sin(step + 1.2)), 0.0]
    values["RightHip"] = [0.0, 25.0 * math.sin(step), 0.0]
    values["RightKnee"] = [0.0, 25.0 * max(0.0, -math.sin(step + 1.2)), 0.0]
    return root, values


def write_bvh(pose_at, frames):
    """Prints the skeleton and `frames` frames at FPS, pose_at(t) giving each frame's root
    position and joint values as pose() does."""
    out = ["HIERARCHY"]
    write_joint(JOINTS[0], 0, out)
    out.append("MOTION")
    out.append(f"Frames: {frames}")
    out.append(f"Frame Time: {1.0 / FPS:.6f}")
    order = []

    def walk(name):
        order.append(name)
        for child in children(name):
            walk(child[0])

    walk("Hips")
    for f in range(frames):
        root, values = pose_at(f / FPS)
        row = [f"{v:.4f}" for v in root]
        for name in order:
            row += [f"{v:.4f}" for v in values[name]]
        out.append(" ".join(row))
    print("\n".join(out))


def main():
    write_bvh(pose, int(SECONDS * FPS) + 1)


if __name__ == "__main__":
    main()
