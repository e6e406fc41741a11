/*
 * Runs Box2D as a contact detector for colliders and as a mover for rigid bodies. Each step first
 * places collider bodies where their objects are, then advances the world, then writes rigid body
 * positions back to their objects, and last hands out the contacts found. Bodies exist only while
 * their components are in use, and each registers itself with the shared world so the step can
 * reach it. Contacts wait in a queue during the step because Box2D locks its world then, and
 * receivers may want to change bodies.
 */
#include "engine/physics.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/physics_layers.h"

namespace engine {

namespace {

// Lengths are divided by 100 on the way into Box2D and multiplied back on the way out, so 250
// units become 2.5 metres.
constexpr float kToMetres = 1.0f / Physics::kUnitsPerMetre;
constexpr float kMinHalf = 0.001f;  // a zero-sized box still needs an area

BoxCollider2D* ColliderOf(b2Fixture* f) { return reinterpret_cast<BoxCollider2D*>(f->GetUserData().pointer); }

// Box2D filters have 16 category bits, one per layer: layer 3 gives 8. Higher numbers wrap, so 16
// shares the bit of layer 0.
uint16_t CategoryOf(int layer) { return static_cast<uint16_t>(1u << (layer & 15)); }

// Two fixtures meet only if each one's mask holds the other's category. Since layers collide only
// with themselves, layer 3 gets the mask 8, and a number outside 0 to 15 gets an empty mask.
uint16_t MaskOf(int layer) {
  uint16_t mask = 0;
  for (int other = 0; other < 16; ++other)
    if (Physics::LayersCollide(layer, other)) mask = static_cast<uint16_t>(mask | CategoryOf(other));
  return mask;
}

}  // namespace

// Points on the edge count as inside. Boxes from WorldBounds have no depth, so a point tested
// against them needs a z of exactly 0.
bool Bounds::Contains(Vec3 p) const {
  return std::fabs(p.x - center.x) <= extents.x && std::fabs(p.y - center.y) <= extents.y &&
         std::fabs(p.z - center.z) <= extents.z;
}

class PhysicsContactListener : public b2ContactListener {
 public:
  // Box2D calls this from inside its step, when bodies may not be created or destroyed, so the
  // pair is only queued. One sensor is enough to make it a trigger contact.
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    BoxCollider2D* a = ColliderOf(fa);
    BoxCollider2D* b = ColliderOf(fb);
    if (a && b) Physics::Get().Queue(a, b, fa->IsSensor() || fb->IsSensor());
  }
};

// ---- collider -----------------------------------------------------------------

BoxCollider2D::~BoxCollider2D() { DestroyBody(); }

// Keys that are absent leave the present values alone, as does a size or offset that is not an
// array of at least two entries.
void BoxCollider2D::Configure(const nlohmann::json& j) {
  if (auto it = j.find("size"); it != j.end() && it->is_array() && it->size() >= 2)
    size = {it->at(0).get<float>(), it->at(1).get<float>()};
  if (auto it = j.find("offset"); it != j.end() && it->is_array() && it->size() >= 2)
    offset = {it->at(0).get<float>(), it->at(1).get<float>()};
  isTrigger = j.value("isTrigger", isTrigger);
  dynamic = j.value("dynamic", dynamic);
  colliderEnabled_ = j.value("enabled", colliderEnabled_);
}

void BoxCollider2D::OnEnable() { Refresh(); }
void BoxCollider2D::OnDisable() { DestroyBody(); }
void BoxCollider2D::OnDestroy() { DestroyBody(); }

void BoxCollider2D::SetEnabled(bool on) {
  colliderEnabled_ = on;
  Refresh();
}

int BoxCollider2D::CollisionLayer() const {
  if (layer_ >= 0) return layer_;
  int l = gameObject ? PhysicsLayers::NameToLayer(gameObject->physicsLayer) : -1;
  return l < 0 ? 0 : l;
}

void BoxCollider2D::SetCollisionLayer(int layer) {
  layer_ = layer;
  // A standing body gets its new filter at once instead of at the next step.
  if (body_ && builtLayer_ != CollisionLayer()) Sync();
}

Vec2 BoxCollider2D::ScaledSize() const {
  Vec3 s = gameObject ? gameObject->LossyScale() : Vec3{1, 1, 1};
  // Mirrored objects have a negative scale, but a box needs positive sides.
  return {std::fabs(size.x * s.x), std::fabs(size.y * s.y)};
}

Bounds BoxCollider2D::WorldBounds() const {
  if (!gameObject) return {};
  Vec3 p = gameObject->Position();
  Vec3 s = gameObject->LossyScale();
  Vec2 sz = ScaledSize();
  return {{p.x + offset.x * s.x, p.y + offset.y * s.y, 0}, {sz.x / 2, sz.y / 2, 0}};
}

// Brings the body in line with the flags and can be called repeatedly: it acts only when the
// wanted state and the present one differ.
void BoxCollider2D::Refresh() {
  bool want = colliderEnabled_ && gameObject && !gameObject->Destroyed() && gameObject->ActiveInHierarchy();
  if (want && !body_) CreateBody();
  else if (!want && body_) DestroyBody();
}

void BoxCollider2D::CreateBody() {
  b2BodyDef def;
  def.type = dynamic ? b2_dynamicBody : b2_staticBody;
  def.gravityScale = 0;
  def.fixedRotation = true;
  def.awake = true;
  def.allowSleep = false;
  body_ = Physics::Get().World().CreateBody(&def);
  // No scaled size is negative, so this value forces Sync to build the first fixture.
  builtSize_ = {-1, -1};
  Physics::Get().Register(this);
  Sync();
}

void BoxCollider2D::DestroyBody() {
  if (!body_) return;
  Physics::Get().Unregister(this);
  Physics::Get().World().DestroyBody(body_);
  body_ = nullptr;
}

void BoxCollider2D::Sync() {
  if (!body_ || !gameObject) return;
  Vec2 sz = ScaledSize();
  int layer = CollisionLayer();
  // The fixture is rebuilt only for a new size or layer. Destroying it also ends its contacts, so
  // a pair that still overlaps afterwards is reported as a new contact.
  if (!(sz == builtSize_) || layer != builtLayer_ || !body_->GetFixtureList()) {
    if (b2Fixture* f = body_->GetFixtureList()) body_->DestroyFixture(f);
    b2PolygonShape shape;
    Vec3 s = gameObject->LossyScale();
    // SetAsBox takes half sizes: a side of 100 units becomes 0.5 metres.
    shape.SetAsBox(std::max(sz.x / 2 * kToMetres, kMinHalf), std::max(sz.y / 2 * kToMetres, kMinHalf),
                   b2Vec2(offset.x * s.x * kToMetres, offset.y * s.y * kToMetres), 0);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.isSensor = isTrigger;
    fd.density = 1;
    fd.filter.categoryBits = CategoryOf(layer);
    fd.filter.maskBits = MaskOf(layer);
    fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_->CreateFixture(&fd);
    builtSize_ = sz;
    builtLayer_ = layer;
  }
  Vec3 p = gameObject->Position();
  constexpr float kDegToRad = 3.14159265358979f / 180.0f;
  b2Vec2 at(p.x * kToMetres, p.y * kToMetres);
  float angle = gameObject->Rotation() * kDegToRad;
  if (!(body_->GetPosition() == at) || body_->GetAngle() != angle) body_->SetTransform(at, angle);
  // Stops the step from carrying the body away from its object, whatever velocity an earlier
  // collision left on it.
  body_->SetLinearVelocity(b2Vec2(0, 0));
  body_->SetAngularVelocity(0);
}

// ---- rigid bodies ------------------------------------------------------------------

Rigidbody2D::~Rigidbody2D() { DestroyBody(); }

void Rigidbody2D::Configure(const nlohmann::json& j) {
  gravityScale = j.value("gravityScale", gravityScale);
  if (j.contains("velocity")) pendingVelocity_ = {j["velocity"][0].get<float>(), j["velocity"][1].get<float>()};
}

void Rigidbody2D::OnEnable() {
  CreateBody();
  // Stopping the earlier routine first leaves a single one running per body.
  stepping_.Stop();
  if (Layer* l = GetLayer()) stepping_ = l->Run(KeepStepping(this));
}

void Rigidbody2D::OnDisable() {
  stepping_.Stop();
  DestroyBody();
}

void Rigidbody2D::OnDestroy() {
  stepping_.Stop();
  DestroyBody();
}

void Rigidbody2D::CreateBody() {
  if (body_ || !gameObject) return;
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.gravityScale = gravityScale;
  def.fixedRotation = true;
  def.allowSleep = false;
  const Vec3 p = gameObject->Position();
  // Starts at the object's place, because the first PullObject would otherwise move the object to
  // the world's origin.
  def.position.Set(p.x * kToMetres, p.y * kToMetres);
  def.linearVelocity.Set(pendingVelocity_.x * kToMetres, pendingVelocity_.y * kToMetres);
  body_ = Physics::Get().World().CreateBody(&def);
  // Without fixtures a body has no mass, and gravity acts through mass.
  b2MassData mass;
  mass.mass = 1;
  mass.center.SetZero();
  mass.I = 0;
  body_->SetMassData(&mass);
  Physics::Get().Register(this);
}

void Rigidbody2D::DestroyBody() {
  if (!body_) return;
  pendingVelocity_ = Velocity();  // a body switched on again goes on as it went
  Physics::Get().Unregister(this);
  Physics::Get().World().DestroyBody(body_);
  body_ = nullptr;
}

Vec2 Rigidbody2D::Velocity() const {
  if (!body_) return pendingVelocity_;
  const b2Vec2 v = body_->GetLinearVelocity();
  return {v.x * Physics::kUnitsPerMetre, v.y * Physics::kUnitsPerMetre};
}

void Rigidbody2D::SetVelocity(Vec2 v) {
  pendingVelocity_ = v;
  if (body_) body_->SetLinearVelocity(b2Vec2(v.x * kToMetres, v.y * kToMetres));
}

// Copies back x and y only; the object keeps its own depth and rotation.
void Rigidbody2D::PullObject() {
  if (!body_ || !gameObject || gameObject->Destroyed()) return;
  const b2Vec2 at = body_->GetPosition();
  Vec3 p = gameObject->Position();
  p.x = at.x * Physics::kUnitsPerMetre;
  p.y = at.y * Physics::kUnitsPerMetre;
  gameObject->SetPosition(p);
}

Routine Rigidbody2D::KeepStepping(Ref<Rigidbody2D> self) {
  while (self.Get()) {
    co_await NextFrame{};
    // The component may have gone while the routine slept, so the reference is checked again
    // before stepping.
    if (!self.Get()) co_return;
    Physics::Get().StepOncePerFrame(Time::deltaTime);
  }
}

// ---- world ---------------------------------------------------------------------

Physics& Physics::Get() {
  // Never torn down: colliders of scenes destroyed at exit still unregister safely.
  static Physics* p = new Physics();
  return *p;
}

// Earth's gravity: colliders ignore it (they follow their objects), rigid bodies fall.
Physics::Physics()
    : world_(std::make_unique<b2World>(b2Vec2(0, -9.81f))), listener_(std::make_unique<PhysicsContactListener>()) {
  world_->SetContactListener(listener_.get());
}

b2World& Physics::World() { return *world_; }

void Physics::Register(BoxCollider2D* c) {
  if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}

void Physics::Unregister(BoxCollider2D* c) { std::erase(colliders_, c); }

void Physics::Register(Rigidbody2D* r) {
  if (std::find(bodies_.begin(), bodies_.end(), r) == bodies_.end()) bodies_.push_back(r);
}

void Physics::Unregister(Rigidbody2D* r) { std::erase(bodies_, r); }

// The contact holds the objects weakly, so one freed before delivery is simply skipped.
void Physics::Queue(BoxCollider2D* a, BoxCollider2D* b, bool trigger) {
  if (!a->gameObject || !b->gameObject) return;
  pending_.push_back({a->gameObject->weak_from_this(), b->gameObject->weak_from_this(), trigger});
}

void Physics::Step(float dt) {
  auto colliders = colliders_;
  // Colliders are placed before the step and rigid bodies read after it, so a collider beside a
  // Rigidbody2D takes up the moved position at the next step.
  for (BoxCollider2D* c : colliders) c->Sync();
  // A zero step only finds and reports contacts.
  world_->Step(dt > 0 ? dt : 0.0f, 1, 1);
  auto bodies = bodies_;
  for (Rigidbody2D* r : bodies) r->PullObject();
  Deliver();
}

void Physics::StepOncePerFrame(float dt) {
  if (steppedFrame_ == Time::frameCount) return;
  // Marked before stepping, so a receiver that asks for a step during delivery finds this frame
  // already done.
  steppedFrame_ = Time::frameCount;
  ++frameSteps_;
  Step(dt);
}

void ProcessorPhysicsStep::Tick() { Physics::Get().StepOncePerFrame(layer ? layer->DeltaTime() : Time::deltaTime); }

void Physics::Deliver() {
  // The queue is emptied first, so contacts from a step started by a receiver go into a fresh list
  // and do not disturb this loop.
  auto pending = std::move(pending_);
  pending_.clear();
  auto send = [](GameObject* self, GameObject* other, bool trigger) {
    if (self->Destroyed() || other->Destroyed()) return;
    // A copy, because a receiver may add components to its own object while the loop runs.
    auto comps = self->Components();
    for (auto& c : comps) {
      auto* r = dynamic_cast<ContactReceiver*>(c.get());
      if (!r || !c->Alive()) continue;
      if (trigger) r->OnTriggerEnter2D(other);
      else r->OnCollisionEnter2D(other);
    }
  };
  for (auto& p : pending) {
    auto a = p.a.lock();
    auto b = p.b.lock();
    if (!a || !b) continue;
    // Both sides are told, a first. The destroyed check runs again for the second call, since the
    // first may have destroyed either object.
    send(a.get(), b.get(), p.trigger);
    send(b.get(), a.get(), p.trigger);
  }
}

}  // namespace engine
