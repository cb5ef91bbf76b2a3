"""Runs attribute script text against stand-ins of the scripting classes.

Run as a program, reads the text on standard input; imported, run(source) takes it as bytes.
The text is compiled as python3 compiles a saved scene file (UTF-8 source) and executed with
stand-ins for obj, GmVec, GmMat and StringVec. The result is one line per call made on obj or
attr: the method name, then each argument as s:<utf-8 hex> (text), b:<bool>, n:<repr of
float(value)>, v:<x,y,z>, m:<16 values> or l:<hex,hex,...>. A last line names every global the
text left behind that a saved attribute has no business creating.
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


class Recorder:
    def __init__(self, calls):
        self.calls = calls

    def __getattr__(self, method):
        def record(*args):
            self.calls.append(method + " " + " ".join(fmt(a) for a in args))
            return self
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


EXPECTED_GLOBALS = {"obj", "attr", "vec", "mat", "defMat", "validValues", "GmVec", "GmMat",
                    "StringVec", "__builtins__"}


def run(source):
    calls = []
    scope = {"obj": Recorder(calls), "GmVec": GmVec, "GmMat": GmMat, "StringVec": StringVec,
             "__builtins__": {"float": float}}
    # Bytes compile strictly as UTF-8, as the interpreter reads a source file: text must be
    # escaped to get in.
    exec(compile(source, "<attribute script>", "exec"), scope)
    extra = sorted(set(scope) - EXPECTED_GLOBALS)
    return calls + ["globals " + " ".join(extra)]


if __name__ == "__main__":
    for line in run(sys.stdin.buffer.read()):
        print(line)
