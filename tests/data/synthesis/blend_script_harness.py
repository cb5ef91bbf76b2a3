"""Runs saved blend and transition script text against stand-ins of the scripting classes.

Reads the text on standard input, executes it with stand-ins for scene, StringVec and
DoubleVec, and prints one line per call made on the blend manager, a blend, a transition or a
motion: the method name, then each argument as s:<utf-8 hex> (text), n:<repr of float(value)>
or l:<item,item,...>. A last line names every global the text left behind that a saved blend
or transition has no business creating.
"""
import sys


def fmt(value):
    if isinstance(value, str):
        return "s:" + value.encode("utf-8", "surrogateescape").hex()
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return "n:" + repr(float(value))
    if isinstance(value, list):
        return "l:" + ",".join(fmt(x) for x in value)
    return "?:" + type(value).__name__


calls = []


class Recorder:
    def __getattr__(self, method):
        def record(*args):
            calls.append(method + " " + " ".join(fmt(a) for a in args))
            return Recorder()
        return record


class StringVec(list):
    pass


class DoubleVec(list):
    pass


class Scene:
    def getBlendManager(self):
        return Recorder()

    def getMotion(self, name):
        calls.append("getMotion " + fmt(name))
        return Recorder()


allowed = ("blendManager", "motions", "para", "transition", "alignmotion", "i", "scene",
           "StringVec", "DoubleVec", "__builtins__")
scope = {"scene": Scene(), "StringVec": StringVec, "DoubleVec": DoubleVec,
         "__builtins__": {"range": range, "len": len, "float": float}}
source = sys.stdin.buffer.read().decode("utf-8", "surrogateescape")
exec(compile(source, "<blend script>", "exec"), scope)
for line in calls:
    print(line)
extra = sorted(name for name in scope
               if name not in allowed and not name.startswith(("params", "points"))
               and not name.endswith("State"))
print("globals " + " ".join(extra))
