#pragma once
// Touch and contact detection. One shared physics world holds a box per
// enabled collider; bodies follow their objects (the world never moves
// anything) and a pair of colliders only meets when both sit on the same
// collision layer. Contacts are delivered after the step, so a receiver may
// disable or destroy colliders.
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/layer.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"

class b2Body;
class b2World;

namespace engine {

// World-space box: centre and half sizes. All zero means "none".
struct Bounds {
  Vec3 center, extents;
  bool Contains(Vec3 p) const;
  bool IsZero() const { return center == Vec3{} && extents == Vec3{}; }
};

// A component that wants the contacts of its object's colliders.
class ContactReceiver {
 public:
  virtual ~ContactReceiver() = default;
  // Either collider is a trigger.
  virtual void OnTriggerEnter2D(GameObject* /*other*/) {}
  // Two solid colliders.
  virtual void OnCollisionEnter2D(GameObject* /*other*/) {}
};

class BoxCollider2D : public ObjComponent {
 public:
  Vec2 size{100, 100};  // local units, scaled by the object's scale
  Vec2 offset;
  bool isTrigger = true;
  bool dynamic = false;  // moving things (projectiles, the touch sensor)

  ~BoxCollider2D() override;
  void Configure(const nlohmann::json& j) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  bool IsEnabled() const { return colliderEnabled_; }
  void SetEnabled(bool on);
  // The collision layer: set explicitly, else the object's named layer (0 when unknown).
  int CollisionLayer() const;
  void SetCollisionLayer(int layer);
  Bounds WorldBounds() const;
  // True while a body stands in the world.
  bool InWorld() const { return body_ != nullptr; }

  // Called by the world before each step.
  void Sync();

 private:
  void Refresh();
  void CreateBody();
  void DestroyBody();
  Vec2 ScaledSize() const;

  b2Body* body_ = nullptr;
  bool colliderEnabled_ = true;
  int layer_ = -1;
  Vec2 builtSize_;
  int builtLayer_ = -1;
};

// A body the physics world moves: gravity (scaled) and its velocity carry it,
// and after each step its object is put where the body went. It has no
// collider of its own; a BoxCollider2D beside it follows the object as usual.
class Rigidbody2D : public ObjComponent {
 public:
  float gravityScale = 1;

  ~Rigidbody2D() override;
  void Configure(const nlohmann::json& j) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // World units per second.
  Vec2 Velocity() const;
  void SetVelocity(Vec2 v);
  bool InWorld() const { return body_ != nullptr; }

  // Called by the world after each step.
  void PullObject();

 private:
  void CreateBody();
  void DestroyBody();
  // Steps the world in frames nobody else stepped it, late, after every tick.
  static engine::Routine KeepStepping(engine::Ref<Rigidbody2D> self);

  b2Body* body_ = nullptr;
  Vec2 pendingVelocity_;
  engine::RoutineHandle stepping_;
};

class Physics {
 public:
  static Physics& Get();
  // World units per physics metre: keeps screen-sized boxes in the engine's comfortable range.
  static constexpr float kUnitsPerMetre = 100.0f;

  // Moves every body to its object, steps, then delivers the new contacts.
  void Step(float dt);
  // The same at most once per engine frame, whoever asks first.
  void StepOncePerFrame(float dt);
  // How many frame steps have been taken (StepOncePerFrame calls that stepped).
  uint64_t FrameSteps() const { return frameSteps_; }
  static bool LayersCollide(int a, int b) { return a == b; }

  b2World& World();
  // Called by colliders.
  void Register(BoxCollider2D* c);
  void Unregister(BoxCollider2D* c);
  void Register(Rigidbody2D* r);
  void Unregister(Rigidbody2D* r);
  struct PendingContact {
    std::weak_ptr<GameObject> a, b;
    bool trigger = false;
  };
  void Queue(BoxCollider2D* a, BoxCollider2D* b, bool trigger);

 private:
  Physics();
  void Deliver();

  std::unique_ptr<b2World> world_;
  std::unique_ptr<class PhysicsContactListener> listener_;
  std::vector<BoxCollider2D*> colliders_;
  std::vector<Rigidbody2D*> bodies_;
  std::vector<PendingContact> pending_;
  uint64_t steppedFrame_ = UINT64_MAX;
  uint64_t frameSteps_ = 0;
};

// The frame's physics step on a layer whose colliders meet by themselves
// (cannon balls and houses), so contacts do not wait for a touch. Added after
// the layer's movers, it sees this frame's positions; the touch controller's
// own step then finds the frame already stepped.
class ProcessorPhysicsStep : public Processor {
 public:
  void Tick() override;
};

}  // namespace engine
