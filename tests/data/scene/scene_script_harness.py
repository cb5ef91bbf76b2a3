# Runs a saved scene script read from standard input against a stand-in scene and prints one
# line per call it makes, every text argument hex-encoded ("s:<hex>"), then the names of the
# globals the script left. Lookups of single objects answer None, as they do in a fresh scene,
# so the script's creation branches run; everything else answers another stand-in.
import sys

LOOKUPS = {"getCamera", "getPawn", "getCharacter", "getFaceDefinition", "getMotion",
           "getSkeleton"}


def show(value):
    if isinstance(value, str):
        return "s:" + value.encode("utf-8", "surrogateescape").hex()
    if isinstance(value, Value):
        return value.text
    return "%s:%r" % (type(value).__name__, value)


class Value:
    def __init__(self, kind, *args):
        self.text = kind + "(" + ",".join(show(a) for a in args) + ")"


def GmVec(*args):
    return Value("GmVec", *args) if args else Recorder("GmVec")


def GmQuat(w, x, y, z):
    return Value("GmQuat", w, x, y, z)


class Recorder:
    def __init__(self, name):
        self.name = name

    def __getattr__(self, method):
        def call(*args):
            print(" ".join([self.name + "." + method] + [show(a) for a in args]))
            if method in LOOKUPS:
                return None
            return Recorder(method)
        return call


class Vector(list):
    """The module's StringVec and DoubleVec: lists whose appends are recorded."""

    def append(self, value):
        print(type(self).__name__ + ".append " + show(value))
        list.append(self, value)


class StringVec(Vector):
    pass


class DoubleVec(Vector):
    pass


given = {"scene": Recorder("scene"), "GmVec": GmVec, "GmQuat": GmQuat,
         "GmMat": lambda: Recorder("GmMat"), "StringVec": StringVec, "DoubleVec": DoubleVec}
namespace = dict(given)
exec(compile(sys.stdin.read(), "<scene script>", "exec"), namespace)
left = sorted(k for k in namespace if k not in given and k != "__builtins__")
print("globals " + " ".join(left))
