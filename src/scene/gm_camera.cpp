/*
 * Keeps a look-at view in plain members and mirrors most of it into named attributes, so that
 * scripts can read and set it. A setter writes its member and then the attribute through mirror; a
 * change made to an attribute comes back through notify, which calls the same setter. The view and
 * perspective matrices are built from the members on each call, and picking and panning work from
 * those matrices. The constructors define the attributes before init runs, because mirror passes
 * over a name it cannot find.
 */
#include "scene/gm_camera.h"

#include <cmath>
#include <sstream>

#include "gm/double_attribute.h"
#include "gm/gm.h"
#include "gm/gm_box.h"
#include "gm/gm_input.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"
#include "gm/gm_plane.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"

namespace {

constexpr float kDefaultFovy = 1.0471976f;  // 60 degrees

// The index is the axis, so setEye, setCenter and notify can pair a name with a vector element in
// one loop.
const char* const kEye[3] = {"posX", "posY", "posZ"};
const char* const kCenter[3] = {"centerX", "centerY", "centerZ"};

}  // namespace

GmCamera::GmCamera() : AvPawn() {
  defineAttributes();
  init();
  setBoolAttribute("visible", false);
}

GmCamera::GmCamera(const char* name) : AvPawn(name) {
  defineAttributes();
  init();
  setBoolAttribute("visible", false);
}

// init has already given the default view, so a null other simply leaves that view in place.
GmCamera::GmCamera(const GmCamera* other) : AvPawn() {
  defineAttributes();
  init();
  setBoolAttribute("visible", false);
  if (other) copyCamera(other);
}

GmCamera::GmCamera(const GmVec& eye, const GmVec& center, const GmVec& up) : AvPawn() {
  defineAttributes();
  init();
  setBoolAttribute("visible", false);
  setEye(eye.x, eye.y, eye.z);
  setCenter(center.x, center.y, center.z);
  // Assigned after the setters, which have already turned the pawn using the old up vector; the
  // updateOrientation that follows gives the final turn.
  _up = up;
  updateOrientation();
}

GmCamera::~GmCamera() = default;

// Goes through the setters so that the pawn and the attributes follow the copied view. A null
// source or the camera itself changes nothing.
void GmCamera::copyCamera(const GmCamera* c) {
  if (!c || c == this) return;
  setEye(c->_eye.x, c->_eye.y, c->_eye.z);
  setCenter(c->_center.x, c->_center.y, c->_center.z);
  _up = c->_up;
  updateOrientation();
  setFov(c->_fovy);
  setNearPlane(c->_znear);
  setFarPlane(c->_zfar);
  setAspectRatio(c->_aspect);
  setScale(c->_scale);
}

GmMat& GmCamera::get_perspective_mat(GmMat& m) const {
  m.perspective(_fovy, _aspect, _znear, _zfar);
  return m;
}

namespace {

bool finite(const GmVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Takes the window point back into the scene with the inverse of view times projection, then
// extends the line from the eye through that point. Both ends are divided by the scale, so a scale
// of 0 is turned away before any matrix is inverted.
void GmCamera::get_ray(float x, float y, GmVec& p1, GmVec& p2) const {
  GmMat view, projection;
  get_view_mat(view);
  get_perspective_mat(projection);
  GmMat inverse;
  inverse.identity();
  GmMat viewProjection = view * projection;
  bool ok = _scale != 0.0f;
  if (ok) {
    // A singular matrix leaves the target as it was: a NaN marks it.
    inverse.set(0, std::nanf(""));
    viewProjection.inverse(inverse);
    // Element 0 is enough to tell: it still holds the NaN unless the inversion wrote a result.
    ok = std::isfinite(inverse[0]);
  }
  if (ok) {
    p1 = GmVec(x, y, _znear) * inverse;
    GmVec dir = p1 - _eye;
    dir.normalize();
    // With clip planes at 1 and 10000, p2 lies 9999 beyond p1, measured before the scale is
    // divided out.
    p2 = p1 + dir * (_zfar - _znear);
    p1 = p1 * (1.0f / _scale);
    p2 = p2 * (1.0f / _scale);
    ok = finite(p1) && finite(p2);
  }
  if (!ok) {
    LOG("WARNING: GmCamera::get_ray: camera '%s' has no picking ray (scale %g, degenerate view); "
        "using its line of sight.", getName().c_str(), double(_scale));
    // The fallback ray starts at the eye and is one unit long. When eye and center coincide, or
    // either is not finite, there is no line of sight to follow, so -z is used and normalize never
    // gets a zero vector.
    GmVec dir = _center - _eye;
    if (!finite(dir) || dir.norm2() == 0.0f) dir = GmVec(0.0f, 0.0f, -1.0f);
    dir.normalize();
    p1 = finite(_eye) ? _eye : GmVec(0.0f, 0.0f, 0.0f);
    p2 = p1 + dir;
  }
}

// Assigns the members directly, so the pawn and the attributes do not follow. The range test is
// written negated so that a NaN field of view is turned away too.
void GmCamera::view_all(const GmBox& box, float fovy) {
  // Beyond these the eye would be at an infinite or negative distance.
  if (!(fovy > 0.0f && fovy < float(M_PI))) {
    LOG("WARNING: GmCamera::view_all: camera '%s' cannot frame with a field of view of %g; it "
        "stays as it is.", getName().c_str(), double(fovy));
    return;
  }
  _fovy = fovy;
  _up = GmVec(0.0f, 1.0f, 0.0f);
  _center = box.center();
  const GmVec size = box.size();
  const float half = std::max(size.x, size.y) / 2.0f;
  _eye = _center;
  // The distance is counted from the b.z face, not from the center, so that the near side of the
  // box fits as well. For a box 2 wide and 4 high with b.z at 1 and a field of view of 90 degrees,
  // half is 2, the tangent is 1 and the eye lands at z = 3.
  _eye.z = box.b.z + half / std::tan(fovy / 2.0f);
  _scale = 1.0f;
}

void GmCamera::apply_translation_from_mouse_motion(float x0, float y0, float x1, float y1) {
  // The plane passes through the center and faces the eye, so a drag moves the view sideways and
  // not towards the target.
  GmPlane plane(_center, _eye - _center);
  GmVec a1, a2, b1, b2;
  get_ray(x0, y0, a1, a2);
  get_ray(x1, y1, b1, b2);
  // Old point minus new point: the camera moves against the drag, which makes the scene follow the
  // cursor.
  const GmVec move = (plane.intersect(a1, a2) - plane.intersect(b1, b2)) * _scale;
  // A degenerate camera would move by nothing sensible: it stays where it is.
  if (!finite(move)) return;
  // Eye and center shift by the same vector, which keeps the viewing direction and the distance.
  _eye += move;
  _center += move;
}

// Orbits the eye around the fixed center. The up vector turns with it, so the two keep their angle
// to each other.
GmCamera& GmCamera::operator*=(const GmQuat& q) {
  _eye = (_eye - _center) * q + _center;
  _up = _up * q;
  return *this;
}

GmCamera& GmCamera::operator+=(const GmVec& v) {
  _eye += v;
  _center += v;
  return *this;
}

GmCamera& GmCamera::operator-=(const GmVec& v) {
  _eye -= v;
  _center -= v;
  return *this;
}

// The labels are the keywords that read looks for, so a change to one needs the same change there.
void GmCamera::write(GmOutput& out) const {
  out << "eye    " << _eye << "\n";
  out << "center " << _center << "\n";
  out << "up     " << _up << "\n";
  out << "fovy   " << _fovy << "\n";
  out << "znear  " << _znear << "\n";
  out << "zfar   " << _zfar << "\n";
  out << "aspect " << _aspect << "\n";
  out << "scale  " << _scale << "\n";
}

bool GmCamera::read(GmInput& in) {
  auto number = [&](float& v) {
    const char* text = in.getn();
    double d;
    // The check is made after narrowing to float, so a number such as 1e300, finite as a double,
    // is refused.
    if (in.had_error() || !gm_parse_number(text, d) || !std::isfinite(float(d))) return false;
    v = float(d);
    return true;
  };
  GmString word;
  for (;;) {
    const GmInput::TokenType t = in.get_token(word);
    if (t == GmInput::TokEof) return true;
    // At most one of vec and value is set; both stay null for a word that is no keyword.
    GmVec* vec = gm_compare(word, "eye") == 0      ? &_eye
                 : gm_compare(word, "center") == 0 ? &_center
                 : gm_compare(word, "up") == 0     ? &_up
                                                   : nullptr;
    float* value = gm_compare(word, "fovy") == 0     ? &_fovy
                   : gm_compare(word, "znear") == 0  ? &_znear
                   : gm_compare(word, "zfar") == 0   ? &_zfar
                   : gm_compare(word, "aspect") == 0 ? &_aspect
                   : gm_compare(word, "scale") == 0  ? &_scale
                                                     : nullptr;
    if (t != GmInput::TokName || (!vec && !value)) {
      in.unget_token(word, t);
      return true;
    }
    // Numbers are parsed into temporaries, so a keyword with missing numbers leaves its own member
    // alone. Members read from earlier keywords keep their new values even when read returns
    // false.
    GmVec v;
    float f;
    const bool ok = vec ? number(v.x) && number(v.y) && number(v.z) : number(f);
    if (!ok) {
      LOG("ERROR: GmCamera: \"%s\" is not followed by its numbers.", (const char*)word);
      return false;
    }
    if (vec) {
      *vec = v;
    } else {
      *value = f;
    }
  }
}

// The starting value of 1.0 is only a placeholder that the setters called by init overwrite. The
// posX, posY and posZ attributes used for the eye are not created here.
void GmCamera::defineAttributes() {
  for (int i = 0; i < 3; ++i)
    createDoubleAttribute(kCenter[i], 1.0, true, "Basic", 200 + 10 * i, false, false, false, "");
  createVec3Attribute("up", 0.0f, 1.0f, 0.0f, true, "Basic", 230, false, false, false, "");
  const char* const names[5] = {"fov", "near", "far", "aspectRatio", "scale"};
  for (int i = 0; i < 5; ++i)
    createDoubleAttribute(names[i], 1.0, true, "Basic", 240 + 10 * i, false, false, false, "");
}

// Looked up by name: a script may replace an attribute (a saved scene re-creates them all).
void GmCamera::mirror(const char* attributeName, float value) {
  // An attribute that is missing or of another kind is passed over, and the member alone carries
  // the value.
  if (auto* attribute = dynamic_cast<DoubleAttribute*>(getAttribute(attributeName)))
    attribute->setValueFast(value);
}

// The member keeps the value as given, even where the attribute clamps its own copy.
void GmCamera::store(float& member, const char* attributeName, float value) {
  member = value;
  mirror(attributeName, value);
}

// During construction the first setters turn the pawn before _up has its value. The
// updateOrientation after _up is assigned replaces that result, so it must stay behind all three
// vectors.
void GmCamera::init() {
  setEye(0.0f, 0.0f, 2.0f);
  setCenter(0.0f, 0.0f, 0.0f);
  _up = GmVec(0.0f, 1.0f, 0.0f);
  updateOrientation();
  setFov(kDefaultFovy);
  setNearPlane(1.0f);
  setFarPlane(10000.0f);
  setAspectRatio(1.0f);
  setScale(1.0f);
}

void GmCamera::reset() {
  init();
  setEye(0.0f, 166.0f, 185.0f);
  setCenter(0.0f, 92.0f, 0.0f);
}

void GmCamera::print() const {
  std::ostringstream text;
  gm_classic_numbers(text);
  auto vec = [&](const char* label, const GmVec& v) {
    text << label << "(" << v.x << ", " << v.y << ", " << v.z << ")\n";
  };
  text << "   Camera Info \n";
  vec("-> eye position:\t", _eye);
  vec("-> center position:\t", _center);
  vec("-> up vector:\t\t", _up);
  text << "-> fovy:\t\t" << _fovy << "\n";
  text << "-> near plane:\t\t" << _znear << "\n";
  text << "-> far plane:\t\t" << _zfar << "\n";
  text << "-> aspect:\t\t" << _aspect << "\n";
  text << "-> scale:\t\t" << _scale << "\n";
  LOG("%s", text.str().c_str());
}

// The turn is worked out last because it depends on the new eye.
void GmCamera::setEye(float x, float y, float z) {
  _eye = GmVec(x, y, z);
  setPosition(_eye);
  for (int i = 0; i < 3; ++i) mirror(kEye[i], _eye[i]);
  updateOrientation();
}

void GmCamera::setCenter(float x, float y, float z) {
  _center = GmVec(x, y, z);
  for (int i = 0; i < 3; ++i) mirror(kCenter[i], _center[i]);
  updateOrientation();
}

void GmCamera::setUpVector(const GmVec& up) {
  _up = up;
  updateOrientation();
}

void GmCamera::setFov(float fovy) { store(_fovy, "fov", fovy); }

void GmCamera::setNearPlane(float znear) { store(_znear, "near", znear); }

void GmCamera::setFarPlane(float zfar) { store(_zfar, "far", zfar); }

void GmCamera::setAspectRatio(float aspect) { store(_aspect, "aspectRatio", aspect); }

void GmCamera::setScale(float scale) { store(_scale, "scale", scale); }

GmMat& GmCamera::get_view_mat(GmMat& m) const {
  m.look_at(_eye, _center, _up);
  return m;
}

void GmCamera::updateOrientation() {
  // The pawn turns as the camera's eye frame does: the view matrix's rotation, inverted.
  GmMat view;
  get_view_mat(view);
  // Elements 12 to 14 hold the translation; clearing them leaves the pure rotation that the
  // quaternion is made from.
  view[12] = view[13] = view[14] = 0.0f;
  GmQuat rotation(view.inverse());
  rotation.normalize();
  const qarn::euler_t e =
      qarn::quat_t(double(rotation.w), double(rotation.x), double(rotation.y), double(rotation.z))
          .euler();
  // The angles are handed over as y, x, z, since setHPR takes heading first, then pitch, then
  // roll.
  setHPR(GmVec(float(e.y), float(e.x), float(e.z)));
}

// The pawn handles the change first. After that only double attributes owned by this camera count,
// and names that match none of the camera's own are ignored. The setters mirror without notifying,
// so the call does not loop back here.
void GmCamera::notify(AvSubject* subject) {
  AvPawn::notify(subject);
  auto* attribute = dynamic_cast<DoubleAttribute*>(subject);
  if (!attribute || attribute->getObject() != this) return;
  const std::string& name = attribute->getName();
  const float value = float(attribute->getValue());
  for (int i = 0; i < 3; ++i) {
    if (name == kEye[i]) {
      // One attribute carries one axis, so the other two come from the current eye: posY set to 5
      // on an eye at (0, 0, 2) gives (0, 5, 2).
      GmVec eye = _eye;
      eye[i] = value;
      setEye(eye.x, eye.y, eye.z);
      return;
    }
    if (name == kCenter[i]) {
      GmVec center = _center;
      center[i] = value;
      setCenter(center.x, center.y, center.z);
      return;
    }
  }
  if (name == "fov") {
    setFov(value);
  } else if (name == "near") {
    setNearPlane(value);
  } else if (name == "far") {
    setFarPlane(value);
  } else if (name == "aspectRatio") {
    setAspectRatio(value);
  } else if (name == "scale") {
    setScale(value);
  }
}
