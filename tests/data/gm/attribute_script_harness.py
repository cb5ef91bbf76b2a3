"""Runs attribute script text against stand-ins of the scripting classes.

Reads the text on standard input, executes it with stand-ins for obj, GmVec, GmMat and
StringVec, and prints one line per call made on obj or attr: the method name, then each
argument as s:<utf-8 hex> (text), b:<bool>, n:<repr of float(value)>, v:<x,y,z>,
m:<16 values> or l:<hex,hex,...>. A last line names every global the text left behind that a
saved attribute has no business creating.
"""
import sys


def fmt(value):
    if isinstance(value, bool):
        return "b:%s" % value
    if isinstance(value, str):
        return "s:" + value.encode("utf-8", "surrogateescape").hex()
    if isinstance(value, (int, float)):
        return "n:" + repr(float(value))
    if isinstance(value, GmVec):
        return "v:" + ",".join(repr(float(x)) for x in value.data)
    if isinstance(value, GmMat):
        return "m:" + ",".join(repr(float(x)) for x in value.data)
    if isinstance(value, StringVec):
        return "l:" + ",".join(fmt(x) for x in value)
    return "?:" + type(value).__name__


calls = []


class Recorder:
    def __getattr__(self, method):
        def record(*args):
            calls.append(method + " " + " ".join(fmt(a) for a in args))
            return attr
        return record


class GmVec:
    def __init__(self):
        self.data = [0.0, 0.0, 0.0]

    def setData(self, index, value):
        self.data[index] = value


class GmMat:
    def __init__(self):
        self.data = [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]

    def setData(self, row, column, value):
        self.data[4 * row + column] = value


class StringVec(list):
    pass


attr = Recorder()
expected = {"obj", "attr", "vec", "mat", "defMat", "validValues", "GmVec", "GmMat",
            "StringVec", "__builtins__"}
scope = {"obj": Recorder(), "GmVec": GmVec, "GmMat": GmMat, "StringVec": StringVec,
         "__builtins__": {"float": float}}
# Strictly UTF-8, as the interpreter reads a source file: text must be escaped to get in.
source = sys.stdin.buffer.read().decode("utf-8")
exec(compile(source, "<attribute script>", "exec"), scope)
for line in calls:
    print(line)
extra = sorted(set(scope) - expected)
print("globals " + " ".join(extra))
