# Runs a face-definition script read from standard input against a stand-in scene and prints
# one line per call it makes, every text argument hex-encoded ("s:<hex>"), then the names of
# the globals the script left besides the definition's variable.
import sys


def show(value):
    if isinstance(value, str):
        return "s:" + value.encode("utf-8", "surrogateescape").hex()
    return "%s:%r" % (type(value).__name__, value)


class Recorder:
    def __getattr__(self, name):
        def call(*args):
            print(" ".join([name] + [show(a) for a in args]))
            return self
        return call


scene = Recorder()
namespace = {"scene": scene}
exec(compile(sys.stdin.read(), "<face definition>", "exec"), namespace)
left = sorted(k for k in namespace if k not in ("scene", "__builtins__"))
print("globals " + " ".join(left))
