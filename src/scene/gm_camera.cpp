#include "scene/gm_camera.h"

#include "gm/double_attribute.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"

namespace {

constexpr float kDefaultFovy = 1.0471976f;  // 60 degrees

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

GmCamera::~GmCamera() = default;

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
  if (auto* attribute = dynamic_cast<DoubleAttribute*>(getAttribute(attributeName)))
    attribute->setValueFast(value);
}

void GmCamera::store(float& member, const char* attributeName, float value) {
  member = value;
  mirror(attributeName, value);
}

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
  LOG("Camera %s: eye (%g, %g, %g), center (%g, %g, %g), up (%g, %g, %g)", getName().c_str(),
      _eye.x, _eye.y, _eye.z, _center.x, _center.y, _center.z, _up.x, _up.y, _up.z);
  LOG("Camera %s: fov %g, near %g, far %g, aspect ratio %g, scale %g", getName().c_str(), _fovy,
      _znear, _zfar, _aspect, _scale);
}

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
  view[12] = view[13] = view[14] = 0.0f;
  GmQuat rotation(view.inverse());
  rotation.normalize();
  const qarn::euler_t e =
      qarn::quat_t(double(rotation.w), double(rotation.x), double(rotation.y), double(rotation.z))
          .euler();
  setHPR(GmVec(float(e.y), float(e.x), float(e.z)));
}

void GmCamera::notify(AvSubject* subject) {
  AvPawn::notify(subject);
  auto* attribute = dynamic_cast<DoubleAttribute*>(subject);
  if (!attribute || attribute->getObject() != this) return;
  const std::string& name = attribute->getName();
  const float value = float(attribute->getValue());
  for (int i = 0; i < 3; ++i) {
    if (name == kEye[i]) {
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
