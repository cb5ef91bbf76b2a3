#!/usr/bin/env python3
"""Writes a walk or a run cycle of our own for the parameterized-animation tests.

One stride cycle (a left and a right step) on the sample motion's humanoid, looping: the last
frame is the first one moved one stride forward. Both cycles last the same time, so a blend of
the two travels at the mean of their speeds. Generated rather than captured, like the sample BVH.
Usage: scripts/make-locomotion-bvh.py walk > tests/data/synthesis/walk.bvh
       scripts/make-locomotion-bvh.py run > tests/data/synthesis/run.bvh
"""
import importlib
import math
import os
import sys

# The sample motion's humanoid and its BVH writer.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sample = importlib.import_module("make-sample-bvh")
JOINTS = sample.JOINTS
CYCLE = 1.0  # seconds per stride cycle

# speed (cm/s), leg swing, knee bend, arm swing, forward lean, bounce (cm), crouch (cm)
GAITS = {
    "walk": dict(speed=140.0, swing=25.0, knee=30.0, arm=15.0, lean=3.0, bounce=1.5, crouch=0.0),
    "run": dict(speed=320.0, swing=45.0, knee=80.0, arm=35.0, lean=12.0, bounce=4.0, crouch=6.0),
}


def pose(gait, t):
    """Channel values (degrees, centimetres) per joint at time t; periodic in CYCLE but for
    the forward travel."""
    g = GAITS[gait]
    step = 2.0 * math.pi * t / CYCLE
    values = {name: [0.0, 0.0, 0.0] for name, _, _ in JOINTS}  # Z, X, Y rotation
    # Two bounces per cycle, one per step; the hips sway their heading with the legs.
    root = [0.0, 95.0 - g["crouch"] + g["bounce"] * math.cos(2 * step), g["speed"] * t]
    values["Hips"] = [0.0, g["lean"], 5.0 * math.sin(step)]
    values["Spine"] = [0.0, 0.5 * g["lean"], -4.0 * math.sin(step)]
    values["Head"] = [0.0, -g["lean"], 0.0]
    values["LeftShoulder"] = [-70.0, g["arm"] * math.sin(step), 0.0]
    values["RightShoulder"] = [70.0, -g["arm"] * math.sin(step), 0.0]
    values["LeftElbow"] = [0.0, 0.0, -10.0 - 0.5 * g["arm"]]
    values["RightElbow"] = [0.0, 0.0, 10.0 + 0.5 * g["arm"]]
    values["LeftHip"] = [0.0, -g["swing"] * math.sin(step), 0.0]
    values["LeftKnee"] = [0.0, g["knee"] * max(0.0, math.sin(step + 1.2)), 0.0]
    values["RightHip"] = [0.0, g["swing"] * math.sin(step), 0.0]
    values["RightKnee"] = [0.0, g["knee"] * max(0.0, -math.sin(step + 1.2)), 0.0]
    return root, values


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in GAITS:
        sys.exit("usage: make-locomotion-bvh.py walk|run")
    gait = sys.argv[1]
    sample.write_bvh(lambda t: pose(gait, t), int(round(CYCLE * sample.FPS)) + 1)


if __name__ == "__main__":
    main()
