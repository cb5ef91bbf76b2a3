#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_service.h"
#include "world/ode_collision_space.h"

class AvGeomObject;
class AvScene;

// The scene service "collision": the registry of named collision shapes (every pawn's
// "<pawn>_BV" among them, which it owns), collision capsules for characters (one upright per
// character, or one per bone), a collision space proposing candidate pairs, and after every
// frame "collision" events for the pairs that touch, pushing overlapping characters apart on
// request. A character's capsules go with the character.
class AVATERA_API AvCollisionManager : public AvService, public AvPawnCollision {
 public:
  AvCollisionManager();
  ~AvCollisionManager() override;

  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

  void notify(AvSubject* subject) override;
  void setEnable(bool enable) override;
  void start() override;
  void afterUpdate(double time) override;
  void onPawnDelete(AvPawn* pawn) override;
  void onCharacterDelete(AvCharacter* character) override;
  virtual bool getJointCollisionMode() const { return _singleCapsule; }

  AvGeomObject* createCollisionObject(const std::string& name, const std::string& type,
                                      const GmVec& size, const GmVec& from, const GmVec& to);
  AvGeomObject* getCollisionObject(const std::string& name) const;
  bool removeCollisionObject(const std::string& name);
  bool addObjectToCollisionSpace(const std::string& name);
  bool removeObjectFromCollisionSpace(const std::string& name);
  AvCollisionSpace* getCollisionSpace() const { return _space.get(); }
  const std::map<std::string, std::unique_ptr<AvGeomObject>>& getAllCollisionObjects() const {
    return _objects;
  }

  // A "collision" event with the parameters, handled by the scene's event manager at the time.
  static void raiseCollisionEvent(const std::string& parameters, double time);
  // At most one contact of the two shapes where they are now.
  static std::vector<ContactPoint> collideGeomObjects(AvGeomObject* a, AvGeomObject* b);

  // AvPawnCollision
  AvGeomObject* createGeometry(const std::string& name, const std::string& type, const GmVec& size,
                               const GmVec& from, const GmVec& to) override;
  AvGeomObject* getGeometry(const std::string& name) override { return getCollisionObject(name); }
  void removeGeometry(const std::string& name) override { removeCollisionObject(name); }
  bool renameGeometry(const std::string& from, const std::string& to) override;
  std::string getGeometryType(AvGeomObject* geometry) override;
  void setGeometrySize(AvGeomObject* geometry, const GmVec& size) override;
  void attachGeometry(AvGeomObject* geometry, AvTransformObjInterface* owner) override;
  bool computeContactPose(AvGeomObject* geometry, const GmQuat& hand, GmVec& position,
                          GmQuat& rotation, float offset) override;
  bool segmentHits(AvGeomObject* geometry, const GmVec& from, const GmVec& to,
                   float tolerance) override;

 private:
  void buildCharacterCapsules(const std::string& name);
  void removeJointCapsules(const std::string& geometryName);
  void resolve(const std::string& a, const std::string& b, const ContactPoint& contact);
  // The "a/b" event of a touching pair, built in a buffer of the manager's.
  void raisePairEvent(const std::string& a, const std::string& b, double time);

  std::map<std::string, std::unique_ptr<AvGeomObject>> _objects;
  std::unique_ptr<ODECollisionSpace> _space;
  std::map<std::string, GmVec> _positions;
  std::map<std::string, GmVec> _velocities;
  float _characterRadius = 0.0f;
  int _iterationLimit = 5;
  bool _singleCapsule = false;
  float _lengthRadiusRatio = 4.0f;
  std::string _eventText;
};
