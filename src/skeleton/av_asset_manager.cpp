/*
 * Loads skeletons and motions from files, directories or memory and registers them by name, next
 * to shared meshes and four lists of search paths. The path-based loaders resolve a path, pick a
 * reader by extension and pass the result to registerSkeleton or registerMotion, which refuse a
 * taken name; addSkeleton and addMotion replace the entry instead. Skeletons are reference
 * counted: a loader holds one reference while reading and drops it after registration. Motions
 * have one owner at a time, so a loader deletes a motion that the registry refused. Directory
 * walks log a bad entry and go on.
 */
#include "skeleton/av_asset_manager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "gm/double_attribute.h"
#include "gm/gm_input.h"
#include "gm/kcom_log.h"
#include "skeleton/av_import_hook.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/gm_path_list.h"
#include "skeleton/parser_asf_amc.h"
#include "skeleton/parser_bvh.h"

namespace fs = std::filesystem;

namespace {

// Path pieces as the loaders name them, with "\" read as a separator.
struct PathParts {
  std::string fileName;   // last element
  std::string baseName;   // last element without its extension
  std::string extension;  // from the last "." of the last element, dot included
};

// Trailing slashes go first, so "data/walk/" has the file name "walk"; the size test keeps a lone
// "/", whose file name is then empty. "a\b\run.v2.bvh" splits into "run.v2.bvh", "run.v2" and
// ".bvh", because the last dot decides.
PathParts splitPath(const std::string& path) {
  std::string p = gm_path_slashes(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  PathParts parts;
  size_t slash = p.rfind('/');
  parts.fileName = slash == std::string::npos ? p : p.substr(slash + 1);
  size_t dot = parts.fileName.rfind('.');
  // ".." would otherwise split into "." and an extension. A name that starts with its one dot,
  // like ".svn", does split: the base name is empty and the extension is ".svn".
  if (dot == std::string::npos || parts.fileName == "..") {
    parts.baseName = parts.fileName;
  } else {
    parts.baseName = parts.fileName.substr(0, dot);
    parts.extension = parts.fileName.substr(dot);
  }
  return parts;
}

std::string lowerCase(std::string text) {
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool iequals(const std::string& a, const std::string& b) { return lowerCase(a) == lowerCase(b); }

// Lowers the extension but not the list, so the entries passed in must be lower case already.
bool isAnyOf(const std::string& extension, std::initializer_list<const char*> list) {
  const std::string lower = lowerCase(extension);
  for (const char* e : list)
    if (lower == e) return true;
  return false;
}

// Directory walks accept only the all-lower or all-upper form of an extension.
bool isExactly(const std::string& extension, const char* lower) {
  // The upper form is derived from the lower one, so ".bvh" matches ".bvh" and ".BVH" but not
  // ".Bvh".
  std::string upper = lower;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension == lower || extension == upper;
}

bool pathExists(const std::string& path) {
  // With an error code the query does not throw; a path that cannot be examined counts as absent.
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

// Rule of loadAsset: a path that names something from the working directory stays as it is.
std::string resolveExistingOrMedia(const std::string& path) {
  std::string p = gm_path_slashes(path);
  return pathExists(p) ? p : gm_path_join_media(p);
}

// Rule of the directory walks: only a path with a root directory stays as it is.
std::string resolveRootedOrMedia(const std::string& path) {
  std::string p = gm_path_slashes(path);
  return gm_path_has_root_directory(p) ? p : gm_path_prefix_media(p);
}

// Entries sorted by name, so that loading order is the same on every machine.
std::vector<std::string> sortedEntries(const std::string& directory) {
  // An unreadable directory gives an empty list, and an error partway keeps the names gathered so
  // far. Callers therefore see no difference between an empty and an unreadable directory.
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(directory), ec), end; !ec && it != end;
       it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  std::string prefix = directory;
  // "data" and "data/" both lead to entries like "data/walk.bvh", without a doubled separator.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

// The text is assigned after the file has opened, so a failure leaves the caller's string as it
// was. Binary mode keeps line endings unchanged, and an empty file is a success with empty text.
bool readWholeFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream buffer;
  buffer << file.rdbuf();
  text = buffer.str();
  return true;
}

// Returns the first .asf in name order, whatever the case of its extension. With several in one
// directory, every .amc there is paired with that same first one. The result is empty when there
// is none.
std::string findAsfBeside(const std::string& amcPath) {
  std::string p = gm_path_slashes(amcPath);
  size_t slash = p.rfind('/');
  // An AMC path without a directory looks beside the working directory's files.
  std::string directory = slash == std::string::npos ? "." : p.substr(0, slash);
  // For "/run.amc" the slash is at position 0 and the cut leaves nothing, though the file lies in
  // the root directory.
  if (directory.empty()) directory = "/";
  for (const std::string& entry : sortedEntries(directory)) {
    if (isDirectory(entry)) continue;
    if (lowerCase(splitPath(entry).extension) == ".asf") return entry;
  }
  return "";
}

// Takes the place of "ERROR: " for entries met during a directory walk, where a bad entry does not
// end the load.
const char* const kWarningPrefix = "WARNING: ";

// A file whose asset would take a name already registered is ignored with these lines.
void logTakenMotionName(const std::string& name, const std::string& path) {
  LOG("ERROR: Motion by name of \"%s\" already exists. Ignoring file '%s'.", name.c_str(),
      path.c_str());
}

void logTakenSkeletonName(const std::string& name, const std::string& path) {
  LOG("ERROR: Skeleton by name of \"%s\" already exists. Ignoring file '%s'.", name.c_str(),
      path.c_str());
}

// The pointers are sorted because unique drops adjacent repeats only. The destructor relies on
// this to release an asset once even when it sits under two keys.
template <class T>
std::vector<T*> distinctValues(const std::map<std::string, T*>& registry) {
  std::vector<T*> values;
  for (const auto& entry : registry) values.push_back(entry.second);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

}  // namespace

AvAssetManager::AvAssetManager()
    : _scriptPaths(new gmPathList),
      _motionPaths(new gmPathList),
      _audioPaths(new gmPathList),
      _meshPaths(new gmPathList) {
  // Both scales live as attributes rather than fields. The getters and setters find them by these
  // exact strings, so a name changed here must be changed there too.
  createDoubleAttribute("globalSkeletonScale", 1.0, true, "", 30, false, false, false,
                        "Multiplier when loading all skeletons. ");
  createDoubleAttribute("globalMotionScale", 1.0, true, "", 30, false, false, false,
                        "Multiplier when loading all motions.");
}

AvAssetManager::~AvAssetManager() {
  // An asset renamed and added again sits under two keys and is retired once; one still
  // playing goes with its last player.
  for (AvMotion* motion : distinctValues(_motions)) motion->retire();
  _motions.clear();
  // Registered skeletons go whatever their count: the registry is their owner.
  for (AvSkeleton* skeleton : distinctValues(_skeletons)) delete skeleton;
  _skeletons.clear();
  delete _scriptPaths;
  delete _motionPaths;
  delete _audioPaths;
  delete _meshPaths;
}

AvSkeleton* AvAssetManager::getSkeleton(const std::string& name) {
  auto it = _skeletons.find(name);
  return it == _skeletons.end() ? nullptr : it->second;
}

AvMotion* AvAssetManager::getMotion(const std::string& name) {
  auto it = _motions.find(name);
  return it == _motions.end() ? nullptr : it->second;
}

std::vector<std::string> AvAssetManager::getSkeletonNames() const {
  std::vector<std::string> names;
  for (const auto& entry : _skeletons) names.push_back(entry.first);
  return names;
}

std::vector<std::string> AvAssetManager::getMotionNames() const {
  std::vector<std::string> names;
  // A motion renamed after registration appears under its new name while its key stays the old
  // one, so getMotion may return null for a name from this list. A motion under two keys is listed
  // twice.
  for (const auto& entry : _motions) names.push_back(entry.second->getName());
  return names;
}

// Neither branch registers the result; a caller who wants it in the registry passes it to
// addSkeleton.
AvSkeleton* AvAssetManager::createSkeleton(const std::string& name) {
  if (AvSkeleton* registered = getSkeleton(name)) return new AvSkeleton(*registered);
  return new AvSkeleton(name);
}

AvSkeleton* AvAssetManager::addSkeletonDefinition(const std::string& name) {
  auto* skeleton = new AvSkeleton;
  skeleton->setName(name);
  skeleton->setFileName(name);
  registerSkeleton(name, skeleton);
  return skeleton;
}

void AvAssetManager::addSkeleton(AvSkeleton* skeleton) {
  if (!skeleton) return;
  // Indexing creates a null slot for a new name, so adding and replacing share the same code.
  AvSkeleton*& slot = _skeletons[skeleton->getName()];
  // Adding the same skeleton again under its name must not count a second reference for one entry.
  if (slot == skeleton) return;
  skeleton->ref();
  slot = skeleton;
}

AvMotion* AvAssetManager::addMotionDefinition(const std::string& name, double duration) {
  auto* motion = new AvMotion;
  // Two frames, one at time 0 and one at the end, give the motion its length: a duration of 2.5
  // puts them at 0 and 2.5. Zero or a negative duration leaves the motion without frames.
  if (duration > 0) {
    motion->insert_frame(0, 0.0f);
    motion->insert_frame(1, float(duration));
  }
  motion->setName(name);
  replaceMotion(name, motion);
  return motion;
}

void AvAssetManager::addMotion(AvMotion* motion) {
  if (!motion) return;
  replaceMotion(motion->getName(), motion);
}

void AvAssetManager::replaceMotion(const std::string& name, AvMotion* motion) {
  // A new name gives a null slot here, which later means that there is nothing to retire.
  AvMotion*& slot = _motions[name];
  AvMotion* replaced = slot;
  // The slot is overwritten before the search below, so the old motion can be found only under its
  // other keys.
  slot = motion;
  // Adding a motion again under its own key must not retire it, since the registry still holds it.
  if (!replaced || replaced == motion) return;
  // Renamed and added again, it still sits under another key, which keeps it.
  for (const auto& entry : _motions)
    if (entry.second == replaced) return;
  replaced->retire();
}

void AvAssetManager::removeMotion(AvMotion* motion) {
  if (!motion) return;
  // By pointer, not by name: a motion renamed after registration would otherwise stay in the
  // registry under its old key after it is deleted.
  for (auto it = _motions.begin(); it != _motions.end();) {
    // The loop goes on after a match because one motion can sit under several keys. Erasing
    // invalidates the iterator, so the walk continues from the one that erase returns.
    if (it->second == motion)
      it = _motions.erase(it);
    else
      ++it;
  }
  // Players that still hold it finish with it; it goes with the last of them.
  motion->retire();
}

// The result code is dropped, so a caller learns of a failure from the log alone.
void AvAssetManager::addMotions(const std::string& path, bool recurse) { load_motions(path, recurse); }

void AvAssetManager::addDeformableMesh(const std::string& name, std::shared_ptr<DeformableMesh> mesh) {
  _deformableMeshes[name] = std::move(mesh);
}

void AvAssetManager::removeDeformableMesh(const std::string& name) { _deformableMeshes.erase(name); }

std::shared_ptr<DeformableMesh> AvAssetManager::getDeformableMesh(const std::string& name) {
  auto it = _deformableMeshes.find(name);
  return it == _deformableMeshes.end() ? nullptr : it->second;
}

double AvAssetManager::getGlobalSkeletonScale() const { return getDoubleAttribute("globalSkeletonScale"); }

double AvAssetManager::getGlobalMotionScale() const { return getDoubleAttribute("globalMotionScale"); }

// The value is read when a load starts, so it applies to later loads; nothing here rescales
// skeletons already registered. If the attribute is missing or of another type, the cast gives
// null and the call changes nothing.
void AvAssetManager::setGlobalSkeletonScale(double scale) {
  if (!dynamic_cast<DoubleAttribute*>(getAttribute("globalSkeletonScale"))) {
    LOG("Warning, Double Attribute %s does not exist.", "globalSkeletonScale");
    return;
  }
  setDoubleAttribute("globalSkeletonScale", scale);
}

void AvAssetManager::setGlobalMotionScale(double scale) {
  if (!dynamic_cast<DoubleAttribute*>(getAttribute("globalMotionScale"))) {
    LOG("Warning, Double Attribute %s does not exist.", "globalMotionScale");
    return;
  }
  setDoubleAttribute("globalMotionScale", scale);
}

// The match is case sensitive: "ME" is listed but "Motion" gives null. Synonyms return the same
// list, so a path added as "me" is found again as "motion".
gmPathList* AvAssetManager::pathListOf(const std::string& kind) {
  if (kind == "seq" || kind == "script") return _scriptPaths;
  if (kind == "me" || kind == "ME" || kind == "motion") return _motionPaths;
  if (kind == "audio") return _audioPaths;
  if (kind == "mesh") return _meshPaths;
  return nullptr;
}

void AvAssetManager::addAssetPath(const std::string& kind, const std::string& path) {
  gmPathList* list = pathListOf(kind);
  if (!list) {
    LOG("Input type %s not recognized!", kind.c_str());
    return;
  }
  list->insert(path);
}

void AvAssetManager::removeAssetPath(const std::string& kind, const std::string& path) {
  gmPathList* list = pathListOf(kind);
  if (!list) {
    LOG("Input type %s not recognized!", kind.c_str());
    return;
  }
  list->remove(path);
}

void AvAssetManager::removeAllAssetPaths(const std::string& kind) {
  gmPathList* list = pathListOf(kind);
  if (!list) {
    LOG("Input type %s not recognized!", kind.c_str());
    return;
  }
  list->remove_all();
}

std::vector<std::string> AvAssetManager::getAssetPaths(const std::string& kind) {
  std::vector<std::string> paths;
  gmPathList* list = pathListOf(kind);
  if (!list) {
    LOG("Unknown path type: %s", kind.c_str());
    return paths;
  }
  // The list has one read position, shared with the file searches. It is set back before the loop
  // so that the first path is not missed, and again afterwards for the next reader.
  list->reset();
  for (int i = 0; i < list->size(); i++) paths.push_back(list->next_path(true));
  list->reset();
  return paths;
}

std::vector<std::string> AvAssetManager::getLocalAssetPaths(const std::string& kind) {
  gmPathList* list = pathListOf(kind);
  if (!list) {
    LOG("Unknown path type: %s", kind.c_str());
    return {};
  }
  return list->paths();
}

std::string AvAssetManager::findFileName(const std::string& kind, const std::string& fileName) {
  // The short words "seq" and "me" are refused here although the path methods take them. The four
  // accepted words are all known to pathListOf, so the list below cannot be null.
  if (kind != "script" && kind != "motion" && kind != "mesh" && kind != "audio") {
    LOG("findFileName(): type name needs to be 'script', 'motion', 'mesh' or 'audio'");
    return "";
  }
  gmPathList* list = pathListOf(kind);
  list->reset();
  // The list joins the file name to each path in turn and ends with an empty string. Earlier paths
  // win, and a candidate that cannot be opened is passed over.
  for (std::string candidate = list->next_filename(fileName.c_str()); !candidate.empty();
       candidate = list->next_filename(fileName.c_str())) {
    if (FILE* file = std::fopen(candidate.c_str(), "r")) {
      std::fclose(file);
      return candidate;
    }
  }
  return "";
}

FILE* AvAssetManager::open_sequence_file(const char* name, std::string& fullName) {
  // A null name becomes an empty one, because building a string from a null pointer is undefined.
  std::string fileName = name ? name : "";
  // The search covers the whole name, not its end: "walk" becomes "walk.seq", while "walk.seq.old"
  // stays as it is.
  if (fileName.find(".seq") == std::string::npos) fileName += ".seq";
  _scriptPaths->reset();
  for (std::string candidate = _scriptPaths->next_filename(fileName.c_str()); !candidate.empty();
       candidate = _scriptPaths->next_filename(fileName.c_str())) {
    if (FILE* file = std::fopen(candidate.c_str(), "r")) {
      fullName = candidate;
      return file;
    }
  }
  return nullptr;
}

bool AvAssetManager::registerSkeleton(const std::string& name, AvSkeleton* skeleton) {
  if (_skeletons.count(name)) return false;
  // Counted after the name test, so a refused skeleton keeps the count it came with. A loader can
  // then drop its own reference in the same way after success or refusal.
  skeleton->ref();
  _skeletons[name] = skeleton;
  return true;
}

// Motions carry no count here: true hands the motion to the registry, false leaves it with the
// caller, who must delete it.
bool AvAssetManager::registerMotion(const std::string& name, AvMotion* motion) {
  if (_motions.count(name)) return false;
  _motions[name] = motion;
  return true;
}

void AvAssetManager::loadAsset(const std::string& path) {
  const std::string resolved = resolveExistingOrMedia(path);
  std::ifstream stream(resolved);
  // Some platforms let a directory open as a stream, so the open test alone is not enough.
  if (!stream || isDirectory(resolved)) {
    LOG("File %s cannot be read, asset will not be loaded.", resolved.c_str());
    return;
  }
  const PathParts parts = splitPath(resolved);
  // Lowering the extension lets ".Bvh" load here, though the directory loaders' isExactly test
  // refuses it. An extension without a branch below, .asf and .amc among them, loads nothing and
  // logs nothing.
  const std::string extension = lowerCase(parts.extension);

  if (extension == ".skm") {
    stream.close();
    auto* motion = new AvMotion;
    GmInput in(resolved.c_str(), "rt", 0);
    if (!in.valid() || !motion->load(in, 1.0)) {
      delete motion;
      return;
    }
    motion->filename(resolved);
    if (!registerMotion(motion->getName(), motion)) {
      logTakenMotionName(motion->getName(), resolved);
      delete motion;
    }
  } else if (extension == ".bvh") {
    auto* skeleton = new AvSkeleton;
    // This reference belongs to the loader; each way out of the branch gives it back.
    skeleton->ref();
    auto* motion = new AvMotion;
    if (!ParserBVH::parse(*skeleton, *motion, resolved, stream, 1.0f, -1, 2000000)) {
      delete motion;
      skeleton->unref();
      return;
    }
    skeleton->update();
    // The BVH text names no motion; the file's base name keeps BVH motions apart.
    if (motion->getName().empty()) motion->setName(parts.baseName);
    motion->filename(resolved);
    // Both or neither: a skeleton without its motion (or the reverse) is half a file.
    bool duplicate = false;
    if (_motions.count(motion->getName())) {
      logTakenMotionName(motion->getName(), resolved);
      duplicate = true;
    } else if (_skeletons.count(skeleton->getName())) {
      logTakenSkeletonName(skeleton->getName(), resolved);
      duplicate = true;
    }
    if (duplicate) {
      delete motion;
      skeleton->unref();
      return;
    }
    // Both names were found free just above, so neither call can refuse and the results need no
    // test.
    registerMotion(motion->getName(), motion);
    registerSkeleton(skeleton->getName(), skeleton);
    skeleton->unref();
  } else if (extension == ".sk") {
    stream.close();
    auto* skeleton = new AvSkeleton;
    skeleton->ref();
    GmInput in(resolved.c_str(), "rt", 0);
    if (!in.valid() || !skeleton->loadSk(in, 1.0)) {
      LOG("Problem loading skeleton from file '%s'.", resolved.c_str());
      skeleton->unref();
      return;
    }
    skeleton->update();
    // The name keeps its extension: "data/hero.sk" is registered as "hero.sk", not "hero".
    skeleton->setFileName(parts.fileName);
    skeleton->setName(parts.fileName);
    if (!registerSkeleton(parts.fileName, skeleton)) logTakenSkeletonName(parts.fileName, resolved);
    skeleton->unref();
  } else if (extension == ".dae" || extension == ".xml") {
    stream.close();
    auto* skeleton = new AvSkeleton;
    skeleton->ref();
    bool read = false;
    if (extension == ".dae") {
      // The reader needs a motion to fill, but only the skeleton is kept, so a .dae loaded this
      // way registers no motion.
      AvMotion unused;
      read = avReadCollada(*skeleton, unused, resolved, 1.0f, true, false);
    } else {
      std::vector<AvMotion*> unused;
      read = avReadOgreSkeleton(*skeleton, unused, resolved, 1.0f, true, false);
      // Motions that the reader put in the list belong to this function, even when the read
      // failed.
      for (AvMotion* m : unused) delete m;
    }
    if (!read) {
      LOG("Problem loading skeleton from file '%s'.", resolved.c_str());
      skeleton->unref();
      return;
    }
    if (_skeletons.count(parts.fileName)) {
      logTakenSkeletonName(parts.fileName, resolved);
      skeleton->unref();
      return;
    }
    skeleton->setFileName(resolved);
    skeleton->setName(parts.fileName);
    registerSkeleton(parts.fileName, skeleton);
    skeleton->unref();
  }
}

void AvAssetManager::loadAssets() {
  // The loop runs over its own copy, so a change to the path list during loading cannot disturb
  // it.
  const std::vector<std::string> paths = _motionPaths->paths();
  for (const std::string& path : paths) {
    // Motions and skeletons are separate passes: a .bvh, .dae or .xml file is read twice, once for
    // each. The result codes are dropped, so a missing path does not keep the later ones from
    // loading.
    load_motions(path, true);
    load_skeletons(path, getGlobalSkeletonScale());
  }
}

void AvAssetManager::loadAssetsFromPath(const std::string& path) {
  load_motions(path, true);
  load_skeletons(path, getGlobalSkeletonScale());
}

// Gives -1 when the path does not exist or a single file fails. A directory gives 0 even if files
// inside it failed.
int AvAssetManager::load_motions(const std::string& path, bool recurse) {
  const double scale = getGlobalMotionScale();
  return load_motion_path(resolveRootedOrMedia(path), recurse, "ERROR: ", scale);
}

int AvAssetManager::load_skeletons(const std::string& path, double scale) {
  return load_skeleton_path(resolveRootedOrMedia(path), true, "ERROR: ", scale);
}

int AvAssetManager::load_motion_path(const std::string& path, bool recurse, const char* prefix,
                                     double scale) {
  if (!pathExists(path)) {
    LOG("%s Motion path \"%s\" not found.", prefix, path.c_str());
    return -1;
  }
  const PathParts parts = splitPath(path);
  if (isDirectory(path)) {
    // Hidden directories (.svn, .git) hold no motions; "." and ".." are not hidden.
    if (parts.fileName.size() > 1 && parts.fileName[0] == '.' && parts.fileName != "..")
      return 0;
    LOG("Attempting to load motions from path '%s'...", path.c_str());
    // Each accepted entry comes back through this same function and its result is dropped, so a
    // broken file is logged and the walk continues.
    for (const std::string& entry : sortedEntries(path)) {
      if (isDirectory(entry)) {
        if (recurse) load_motion_path(entry, recurse, kWarningPrefix, scale);
      } else if (isAnyOf(splitPath(entry).extension, {".skm", ".bvh", ".dae", ".xml", ".amc"})) {
        load_motion_path(entry, recurse, kWarningPrefix, scale);
      }
    }
    return 0;
  }

  const std::string& ext = parts.extension;
  auto* motion = new AvMotion;
  // Both single-motion and multi-motion formats end up in this list, which lets the failure
  // cleanup and the storing below treat them alike. A reader of one motion fills "motion", which
  // is appended afterwards.
  std::vector<AvMotion*> fileMotions;
  bool read = false;
  if (isExactly(ext, ".skm")) {
    std::string text;
    if (readWholeFile(path, text)) {
      GmInput in(text.c_str(), 0);
      in.filename(path.c_str());
      read = motion->load(in, scale);
    } else {
      LOG("%s Motion file \"%s\" cannot be read.", prefix, path.c_str());
    }
  } else if (isExactly(ext, ".bvh")) {
    std::ifstream stream(path);
    // The parser builds a skeleton along with the motion. This one is dropped at the end of the
    // branch; load_skeletons reads the file again to register it.
    AvSkeleton skeleton;
    read = ParserBVH::parse(skeleton, *motion, path, stream, float(scale), -1, 2000000);
  } else if (isExactly(ext, ".dae")) {
    AvSkeleton skeleton;
    read = avReadCollada(skeleton, *motion, path, float(scale), true, true);
    const int trimFrames = AvSceneServices::get()->getColladaTrimFrames();
    // Trimming applies to .dae motions alone, and a setting of zero or less leaves them whole.
    if (read && trimFrames > 0) motion->trim(trimFrames, 0);
  } else if (isExactly(ext, ".xml")) {
    AvSkeleton skeleton;
    read = avReadOgreSkeleton(skeleton, fileMotions, path, float(scale), true, true);
    // The .xml reader makes its own motions. The prepared one is deleted and set to null, or it
    // would be stored beside them as an empty motion.
    delete motion;
    motion = nullptr;
  } else if (isExactly(ext, ".amc")) {
    // An .amc file holds joint values but not the bones they belong to; those come from the .asf.
    // When none is found the path is empty and the stream handed to the parser is a failed one.
    const std::string asfPath = findAsfBeside(path);
    std::ifstream asf(asfPath);
    std::ifstream amc(path);
    AvSkeleton skeleton;
    read = ParserASFAMC::parse(amc, skeleton, *motion, asf, float(scale));
    if (read) motion->setName(parts.baseName);
  }
  if (motion) fileMotions.push_back(motion);
  if (!read) {
    LOG("Problem loading motion from file '%s'.", path.c_str());
    // A failed reader may already have added motions, so the whole list is deleted, not just the
    // prepared motion.
    for (AvMotion* m : fileMotions) delete m;
    return -1;
  }
  return storeMotionsOfFile(fileMotions, path) ? 0 : -1;
}

// Takes over every motion in the list, on failure too. Motions stored before a name clash stay
// registered: if the second of three is refused, the first remains, the other two are deleted and
// the result is false.
bool AvAssetManager::storeMotionsOfFile(std::vector<AvMotion*>& motions, const std::string& path) {
  const PathParts parts = splitPath(path);
  for (size_t i = 0; i < motions.size(); i++) {
    AvMotion* motion = motions[i];
    motion->filename(path);
    // A format that names no motion (BVH) takes the file's name without a word.
    if (!motion->getName().empty() && !iequals(motion->getName(), parts.baseName)) {
      LOG("WARNING: Motion name \"%s\" does not equal base of filename '%s'. Using '%s' in "
          "posture map.",
          motion->getName().c_str(), path.c_str(), parts.baseName.c_str());
    }
    // Readers that name no motion (BVH) would all meet under ""; the file's base name keeps
    // them apart. Named motions keep their own names, so a file of several animations stays
    // whole.
    if (motion->getName().empty()) motion->setName(parts.baseName);
    if (!registerMotion(motion->getName(), motion)) {
      logTakenMotionName(motion->getName(), path);
      // Starts at i because the refused motion still belongs to this function; those before it
      // belong to the registry.
      for (size_t j = i; j < motions.size(); j++) delete motions[j];
      return false;
    }
  }
  return true;
}

int AvAssetManager::load_skeleton_path(const std::string& path, bool recurse, const char* prefix,
                                       double scale) {
  if (!pathExists(path)) {
    LOG("%s Skeleton path \"%s\" not found.", prefix, path.c_str());
    return -1;
  }
  if (isDirectory(path)) {
    // As with motions, entry results are dropped and the directory itself gives 0.
    for (const std::string& entry : sortedEntries(path)) {
      if (isDirectory(entry)) {
        if (recurse) load_skeleton_path(entry, recurse, kWarningPrefix, scale);
      } else if (isAnyOf(splitPath(entry).extension, {".sk", ".bvh", ".dae", ".asf", ".xml"})) {
        load_skeleton_path(entry, recurse, kWarningPrefix, scale);
      }
    }
    return 0;
  }

  const PathParts parts = splitPath(path);
  const std::string& ext = parts.extension;
  const bool isSk = ext == ".sk";
  // A file of another kind is nothing to do rather than an error and gives 0, whereas
  // load_motion_path gives -1 for an extension it does not read.
  if (!isSk && !isExactly(ext, ".bvh") && !isExactly(ext, ".asf") && !isExactly(ext, ".dae") &&
      !isExactly(ext, ".xml"))
    return 0;

  auto* skeleton = new AvSkeleton;
  skeleton->ref();
  bool read = false;
  if (isSk) {
    GmInput in(path.c_str(), "rt", 0);
    if (!in.valid()) {
      skeleton->unref();
      return 0;
    }
    read = skeleton->loadSk(in, scale);
  } else {
    // These kinds are named before reading, with the last path element as both name and file name.
    skeleton->setFileName(parts.fileName);
    skeleton->setName(parts.fileName);
    if (isExactly(ext, ".bvh")) {
      std::ifstream stream(path);
      AvMotion motion;
      read = ParserBVH::parse(*skeleton, motion, parts.baseName, stream, float(scale), -1, 2000000);
    } else if (isExactly(ext, ".asf")) {
      std::ifstream asf(path);
      // Opened on no file, so the reader sees a failed stream and reads the skeleton alone.
      std::ifstream amc("");
      AvMotion motion;
      read = ParserASFAMC::parse(amc, *skeleton, motion, asf, float(scale));
    } else if (isExactly(ext, ".dae")) {
      AvMotion motion;
      read = avReadCollada(*skeleton, motion, path, float(scale), true, false);
    } else {
      std::vector<AvMotion*> motions;
      read = avReadOgreSkeleton(*skeleton, motions, path, float(scale), true, false);
      // The skeleton alone is wanted here, so motions handed back by the reader are deleted at
      // once.
      for (AvMotion* m : motions) delete m;
    }
  }
  if (!read) {
    LOG("Problem loading skeleton from file '%s'.", path.c_str());
    skeleton->unref();
    return -1;
  }
  skeleton->update();
  // A .sk skeleton is named after reading, and its file name is the whole path rather than the
  // last element.
  if (isSk) {
    skeleton->setName(parts.fileName);
    skeleton->setFileName(path);
  }
  // The key is the file name with its extension, so "hero.sk" and "hero.bvh" can both be
  // registered. Of "a/hero.sk" and "b/hero.sk" the first one loaded wins.
  const bool registered = registerSkeleton(parts.fileName, skeleton);
  if (!registered) logTakenSkeletonName(parts.fileName, path);
  skeleton->unref();
  // A .sk file under a taken name is skipped like a file of another kind, not failed.
  return registered || isSk ? 0 : -1;
}

namespace {

// Where an asset given as bytes came from, for the log: there is no file to name.
std::string memorySource(const std::string& name) {
  return name.empty() ? std::string("from memory") : "'" + name + "' from memory";
}

}  // namespace

int AvAssetManager::load_skeleton(const void* data, int size, const std::string& name) {
  std::string text;
  // The bytes need not end in a zero, so they are copied into a string that does. Null data or a
  // size of zero or less leaves the text empty, and the reader then decides whether that is a
  // failure.
  if (data && size > 0) text.assign(static_cast<const char*>(data), size_t(size));
  GmInput in(text.c_str(), 0);
  in.filename(name.c_str());
  auto* skeleton = new AvSkeleton;
  skeleton->ref();
  if (!skeleton->loadSk(in, getGlobalSkeletonScale())) {
    LOG("Problem loading skeleton %s.", memorySource(name).c_str());
    in.close();
    skeleton->unref();
    return -1;
  }
  skeleton->update();
  skeleton->setName(name);
  skeleton->setFileName(name);
  if (!registerSkeleton(name, skeleton)) {
    logTakenSkeletonName(name, name);
    skeleton->unref();
    return -1;
  }
  // The registry key stays the full name given, while the skeleton's own name is cut to its last
  // element: "chars/hero.sk" is looked up by that whole string, but getName gives "hero.sk".
  skeleton->setName(splitPath(name).fileName);
  skeleton->unref();
  return 0;
}

int AvAssetManager::load_motion(const void* data, int size, const std::string& name) {
  std::string text;
  if (data && size > 0) text.assign(static_cast<const char*>(data), size_t(size));
  GmInput in(text.c_str(), 0);
  in.filename(name.c_str());
  auto* motion = new AvMotion;
  if (!motion->load(in, getGlobalSkeletonScale())) {
    LOG("Problem loading motion %s.", memorySource(name).c_str());
    delete motion;
    return -1;
  }
  const std::string baseName = splitPath(name).baseName;
  // Unlike a motion from a file, one from memory is renamed to the base name: "walks/run.skm"
  // gives "run". A difference in case alone does not count, so a motion calling itself "Run" keeps
  // that name under the key "run".
  if (!iequals(motion->getName(), baseName)) {
    LOG("WARNING: Motion name \"%s\" does not equal base of filename '%s'. Using '%s' in posture "
        "map.",
        motion->getName().c_str(), name.c_str(), baseName.c_str());
    motion->setName(baseName);
  }
  motion->filename(name);
  if (!registerMotion(baseName, motion)) {
    logTakenMotionName(baseName, name);
    // The registry refused the motion, so it still belongs to this function.
    delete motion;
    return -1;
  }
  return 0;
}
