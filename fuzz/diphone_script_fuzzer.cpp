// Diphone sets made from the input (set, phoneme and viseme names of any bytes, keys of any
// float) are saved as the scene's lip-syncing section, and the embedded interpreter runs that
// script in a fresh scene. Every statement must be one of the section's three calls with
// literal arguments, and the fresh scene must hold the same sets: names byte for byte, keys to
// the six digits the script keeps.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "python/av_python.h"
#include "scene/av_scene.h"
#include "scene_fuzz_support.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"

namespace {

// What a set holds, as the comparison needs it.
struct DiphoneCopy {
  std::string from, to;
  std::map<std::string, std::vector<float>> keys;
};
using SetsCopy = std::map<std::string, std::vector<DiphoneCopy>>;

// The sets that hold diphones: an empty one is made by any lookup and never saved.
SetsCopy copySets(AvDiphoneManager& manager) {
  SetsCopy sets;
  for (const std::string& name : manager.getDiphoneMapNames()) {
    if (manager.getNumDiphones(name) == 0) continue;
    for (const AvDiphone* diphone : manager.getDiphones(name))
      sets[name].push_back(
          {diphone->getFromPhonemeName(), diphone->getToPhonemeName(), diphone->visemeKeys()});
  }
  return sets;
}

// The script keeps six significant digits; infinities, NaN and the sign of zero exactly.
bool sameNumber(float expected, float actual) {
  if (std::isnan(expected) || std::isnan(actual)) return std::isnan(expected) && std::isnan(actual);
  if (std::isinf(expected) || std::isinf(actual)) return expected == actual;
  if (expected == 0.0f || actual == 0.0f)
    return expected == actual && std::signbit(expected) == std::signbit(actual);
  const double scale = std::max(std::fabs(double(expected)), std::fabs(double(actual)));
  return std::fabs(double(expected) - double(actual)) <= 1e-5 * scale;
}

std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
    out += hex;
  }
  return out;
}

// Empty when the two are the same, else what differs.
std::string difference(const SetsCopy& expected, const SetsCopy& actual) {
  if (expected.size() != actual.size())
    return std::to_string(expected.size()) + " sets, got " + std::to_string(actual.size());
  for (auto e = expected.begin(), a = actual.begin(); e != expected.end(); ++e, ++a) {
    const std::string set = "set \"" + printable(e->first) + "\"";
    if (e->first != a->first) return set + ", got set \"" + printable(a->first) + "\"";
    if (e->second.size() != a->second.size()) return set + ": another number of diphones";
    for (size_t d = 0; d < e->second.size(); ++d) {
      const DiphoneCopy& ed = e->second[d];
      const DiphoneCopy& ad = a->second[d];
      const std::string where = set + " diphone " + std::to_string(d);
      if (ed.from != ad.from || ed.to != ad.to) return where + ": other phonemes";
      if (ed.keys.size() != ad.keys.size()) return where + ": another number of visemes";
      for (auto ek = ed.keys.begin(), ak = ad.keys.begin(); ek != ed.keys.end(); ++ek, ++ak) {
        const std::string viseme = where + " viseme \"" + printable(ek->first) + "\"";
        if (ek->first != ak->first) return viseme + ": another viseme name";
        if (ek->second.size() != ak->second.size()) return viseme + ": another number of keys";
        for (size_t k = 0; k < ek->second.size(); ++k)
          if (!sameNumber(ek->second[k], ak->second[k]))
            return viseme + ": value " + std::to_string(k) + " is " +
                   std::to_string(ak->second[k]) + ", not " + std::to_string(ek->second[k]);
      }
    }
  }
  return std::string();
}

// Checks the script's statements, then runs it with only "scene" bound; answers "ok" or what
// went wrong. The source comes as hex so that the code handing it over is plain ASCII.
const char* const kRunner = R"(
def _lipSyncingRun(hexSource):
    import ast
    try:
        source = bytes.fromhex(hexSource).decode('utf-8')
        tree = ast.parse(source)
    except Exception as error:
        return 'the script does not parse: %r' % error
    def text(node):
        return isinstance(node, ast.Constant) and type(node.value) is str
    def number(node):
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            node = node.operand
        if isinstance(node, ast.Constant):
            return type(node.value) in (int, float)
        return (isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and
                node.func.id == 'float' and not node.keywords and len(node.args) == 1 and
                isinstance(node.args[0], ast.Constant) and
                node.args[0].value in ('nan', 'inf', '-inf'))
    def call(node, target, name, arguments):
        return (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and
                isinstance(node.func.value, ast.Name) and node.func.value.id == target and
                node.func.attr == name and not node.keywords and
                len(node.args) == len(arguments) and
                all(check(a) for check, a in zip(arguments, node.args)))
    def assigns(statement, name):
        return (isinstance(statement, ast.Assign) and len(statement.targets) == 1 and
                isinstance(statement.targets[0], ast.Name) and statement.targets[0].id == name)
    for i, statement in enumerate(tree.body):
        if i == 0:
            ok = (assigns(statement, 'diphoneMapManager') and
                  call(statement.value, 'scene', 'getDiphoneManager', []))
        elif assigns(statement, 'diphone'):
            ok = call(statement.value, 'diphoneMapManager', 'createDiphone', [text] * 3)
        else:
            ok = (isinstance(statement, ast.Expr) and
                  call(statement.value, 'diphone', 'addKey', [text, number, number]))
        if not ok:
            return 'statement %d is no lip-syncing call: %s' % (i + 1, ast.dump(statement))
    scope = {'scene': getScene()}
    try:
        exec(compile(tree, 'lip syncing', 'exec'), scope)
    except Exception as error:
        return 'the script raised %r' % error
    finally:
        scope.clear()
    return 'ok'
)";

std::string hexText(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char byte : text) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  initPython(AVATERA_FUZZ_PYTHON_LIB);
  if (!isPythonRunning()) fuzzFail("the interpreter does not start");
  if (!avPythonCommandVoid(kRunner)) fuzzFail("the script runner does not load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AvScene::destroyScene();
  AvDiphoneManager* made = AvScene::getScene()->getDiphoneManager();
  if (!made) fuzzFail("the scene has no diphone manager");
  FuzzFieldReader in(data, size, 31);
  for (int count = 0; count < 16 && in.more(); ++count) {
    const std::string set = in.text(), from = in.text(), to = in.text();
    AvDiphone* diphone = made->createDiphone(from, to, set);
    for (int keys = in.byte() % 8; keys > 0; --keys) {
      const std::string viseme = in.text();
      const float time = in.bits<float>();
      diphone->addKey(viseme, time, in.bits<float>());
    }
  }
  const SetsCopy expected = copySets(*made);
  const std::string script = AvScene::getScene()->exportScene({"lip syncing"}, false);

  AvScene::destroyScene();
  AvDiphoneManager* rebuilt = AvScene::getScene()->getDiphoneManager();
  const std::string outcome =
      avPythonCommandString("ret = _lipSyncingRun('" + hexText(script) + "')");
  if (outcome != "ok") fuzzFail("the saved section does not run as its calls", outcome + "\n" + script);
  const std::string different = difference(expected, copySets(*rebuilt));
  if (!different.empty())
    fuzzFail("the saved section does not rebuild the sets", different + "\n" + script);
  AvScene::destroyScene();
  return 0;
}
