#pragma once
// The island's two characters: the hero and the chosen pet. Each idles, now
// and then walks to a random point of the walkable area along a found path,
// and the hero yawns when tapped. Their looks are chosen each time the island
// is entered: the hero's by the city level, the pet's by the chosen pet.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/view.h"
#include "framework/actor_bases.h"
#include "islands/path_finder.h"
#include "islands/save_characters.h"

class MonoPictures;
class MonoMouseOnTriggerEnter;

enum class TypeMobs : int32_t { hero = 0, pet = 1 };

struct AnimPack {
  engine::GameObject* go = nullptr;
  engine::Armature* armature = nullptr;
  engine::ArmatureAnimation* animation = nullptr;
};

// One look: its clips in the fixed order idle, walk, yawn.
class MonoArmatures : public engine::ObjComponent {
 public:
  std::vector<engine::Ref<engine::Armature>> armatureList;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  // A pack for clip i; the clip's object is switched off first. Empty when i is outside the list.
  AnimPack GetAnimInArmatureList(int indexInArmatureList);

 private:
  std::vector<std::string> names_;
};

// The rules of the characters that need no scene.
struct MobRules {
  static constexpr int kHeroLooks = 21;
  static constexpr float kWalkCountdown = 10.0f;
  static constexpr float kWalkChance = 0.5f;
  static constexpr float kStep = 0.1f;
  // Bounds that keep a walk from hanging: new targets drawn while the path
  // finder reports errors, and the waits for the agent to arrive.
  static constexpr int kMaxTargetDraws = 30;
  static constexpr int kMaxWalkLoops = 40;
  static constexpr float kClipWaitBound = 10.0f;

  // The hero's look: one per five city levels, the last from level 100 on.
  static int HeroLook(int cityLevel);
  // The pet's look: the chosen name's place among the stored pets, 0 when it
  // is missing or beyond the looks there are.
  static int PetLook(const ComponentSaveLayerCharacters& c, int looks);
  // Draw order by height on the screen and by the other character.
  static int BaseOrder(float y);
  static int ArmatureOrder(float y, bool otherAlive, float otherY);
  // The canvas draws every layer by one order, so the bands are drawn in a
  // short run above the houses and below the HUD, keeping their sequence.
  static constexpr int kDrawnBase = -24;
  static int DrawnOrder(int order);
};

class ActorMobBase : public ParentActorAI<ActorMobBase> {
 public:
  TypeMobs typeMobs = TypeMobs::hero;
  engine::Ref<MonoPictures> monoPictures;
  std::vector<engine::Ref<MonoArmatures>> listMonoArmatures;
  engine::GameObject* goTarget = nullptr;
  PathSeeker seeker;
  engine::Ref<engine::BoxCollider2D> colliderOperator;
  PathAgent aIPath;
  bool onPathError = false;
  std::map<EnumAI, AnimPack> dictAnim;
  AnimPack curAnimation;
  int armatureSortingOrder = 0;
  bool onFlip = false;
  std::vector<engine::Ref<engine::Armature>> armatures;
  RoutineHandle rotinHandleAnimStop;
  int lookIndex = 0;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void OnDestroy() override;
  void Tick() override;

  AnimPack OnActivThisAnim(EnumAI enumAnim);
  void AnimationStop();
  // The look chosen by the starter: the hero's by the city level, the pet's by the chosen pet.
  int ChooseLook() const;
  // The walk target inside the walkable box.
  void PutTargetAtRandom();
  // The target back under the character: the agent stops where it stands.
  void StopWalk();
  bool ClipPlaying() const { return curAnimation.animation && curAnimation.animation->isPlaying(); }
  bool ClipCompleted() const { return !curAnimation.animation || curAnimation.animation->isCompleted(); }
  engine::Vec3 Position() const;
  // The clip shown now, by its state name ("" before the starter showed one).
  std::string ClipName() const;

 protected:
  virtual void Register() = 0;
  virtual ActorMobBase* Other() const = 0;

 private:
  void BuildGrid();
  void OnMoved();
  void ApplyOrder();
  std::vector<std::string> lookNames_;
  std::string targetName_, areaName_;
  std::vector<std::string> obstacleNames_;
  float speed_ = 220;
  engine::Vec2 footprint_{0, 0};  // for a character without its own box
  int handlerId_ = 0;
  float lastX_ = 0;
  engine::Vec3 lastPos_;
  bool watched_ = false;
};

class ActorMobPlayer : public ActorMobBase {
 public:
  engine::Ref<MonoMouseOnTriggerEnter> monoMouseOnTriggerEnter;
  void HandleEnable() override;

 protected:
  void Register() override;
  ActorMobBase* Other() const override;
};

class ActorMobDog : public ActorMobBase {
 protected:
  void Register() override;
  ActorMobBase* Other() const override;
};

// The body pieces of a hero art object, shown by the hero stage.
class MonoBodyArt : public engine::ObjComponent {
 public:
  int indexUp = 0;
  std::vector<engine::Ref<engine::Sprite>> heroArtMesh;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update();

 private:
  std::vector<std::string> names_;
  RoutineHandle tick_;
};
