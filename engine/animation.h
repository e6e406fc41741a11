#pragma once
// Keyframed animation for placeholder art: an animator (states played by name
// from a normalised time, float parameters, clips with lengths) and an armature
// player (animations played by name with a play count, progress, playing and
// completed flags, a sorting order). Both animate the transform of their object
// (or named children) and its Sprite's alpha and fill, and drive themselves with
// a routine on their object's layer, so no processor has to be registered.
//
// Asset format, assets/data/animators/NAME.json (armatures read the same
// "clips" list from assets/data/armatures/NAME.json):
//   {"clips": [{"name": "open", "length": 0.5, "loop": false,
//               "tracks": [{"target": "child/name" (optional), "property": "y",
//                           "keys": [[0, 0], [0.5, 120]]}]}],
//    "states": [{"name": "open", "clip": "open", "speed": 1,
//                "speedParameter": "directionAnim" (optional)}],
//    "parameters": [{"name": "directionAnim", "value": 1}]}
// Properties: x, y (added to the rest position), scale, scaleX, scaleY (times
// the rest scale), rot (added, degrees), alpha (times the rest alpha of every
// Sprite and TextMesh on the target), fill (Sprite fill amount).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object.h"
#include "engine/routine.h"

namespace engine {

class Sprite;
class TextMesh;

struct AnimKey {
  float t = 0;
  float v = 0;
};

struct AnimTrack {
  std::string target;  // child path from the animated object, "" for itself
  std::string property;
  std::vector<AnimKey> keys;  // sorted by time
  // Linear between keys, held flat before the first and after the last.
  float Sample(float time) const;
};

struct AnimClip {
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<AnimTrack> tracks;
};

struct AnimState {
  std::string name;
  std::string clip;  // may name no clip: the state then plays and shows nothing
  float speed = 1;
  std::string speedParameter;  // a float parameter multiplying the speed
};

struct AnimParameter {
  std::string name;
  float value = 0;
};

// The clips, states and parameter defaults of one animator asset.
struct AnimatorController {
  std::string name;
  std::vector<AnimClip> animationClips;
  std::vector<AnimState> states;
  std::vector<AnimParameter> parameters;

  const AnimClip* FindClip(const std::string& clipName) const;
  const AnimState* FindState(const std::string& stateName) const;

  static AnimatorController FromJson(const std::string& name, const nlohmann::json& j);
  // Cached by folder and name; null (logged once) when the asset is missing or malformed.
  static std::shared_ptr<const AnimatorController> Load(const std::string& folder, const std::string& name);
};

// Writes sampled clip values onto an object tree, relative to its rest pose.
class AnimPose {
 public:
  void Bind(GameObject* root);
  void Apply(const AnimClip& clip, float time);
  // Back to the rest pose that Bind recorded.
  void Restore();
  bool Bound() const { return root_.lock() != nullptr; }

 private:
  struct Rest {
    std::weak_ptr<GameObject> obj;
    Transform transform;
    std::vector<std::pair<Ref<Sprite>, float>> spriteAlpha;
    std::vector<std::pair<Ref<Sprite>, float>> spriteFill;
    std::vector<std::pair<Ref<TextMesh>, float>> textAlpha;
  };
  Rest* RestOf(const std::string& target);
  std::weak_ptr<GameObject> root_;
  std::vector<std::pair<std::string, Rest>> rests_;
};

// The stand-in for the engine's animator component.
class Animator : public ObjComponent {
 public:
  std::string controllerName;
  float speed = 1;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Replaces the controller (also for animators made in code).
  void SetController(std::shared_ptr<const AnimatorController> c);
  const AnimatorController* runtimeAnimatorController() const { return controller_.get(); }

  bool HasParameter(const std::string& name) const;
  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;

  // Starts a state at a normalised time (0 its start, 1 its end); layer 0 is the
  // only layer. An unknown state is logged and ignored.
  void Play(const std::string& stateName, int layer = 0, float normalizedTime = 0);
  // One frame; the driving routine calls it with its layer's scaled time.
  void Update(float dt);

  const std::string& CurrentState() const { return state_; }
  float NormalizedTime() const { return normalized_; }
  // A non-looping state has reached its end (or its start, played backwards).
  bool StateFinished() const;

 private:
  float StateSpeed() const;
  std::shared_ptr<const AnimatorController> controller_;
  std::vector<AnimParameter> params_;
  std::string state_;
  const AnimClip* clip_ = nullptr;
  float normalized_ = 0;
  AnimPose pose_;
  RoutineHandle driver_;
};

// The stand-in for a skeletal animation player.
class ArmatureAnimation {
 public:
  float timeScale = 1;

  // playTimes 0 loops for good; n plays the animation n times. An unknown name
  // is logged and stops nothing. Restarts an animation that is already playing.
  void Play(const std::string& name, int playTimes = 0);
  // Jumps to a progress (0..1 of one play) and keeps playing from there.
  void GotoAndPlayByProgress(const std::string& name, float progress, int playTimes = 0);
  // Jumps to a progress and holds it.
  void GotoAndStopByProgress(const std::string& name, float progress);
  void Stop();

  bool isPlaying() const { return clip_ != nullptr && playing_ && !completed_; }
  bool isCompleted() const { return completed_; }
  const std::string& lastAnimationName() const { return name_; }
  // Progress through the current play, 0..1.
  float progress() const;
  int currentPlayTimes() const { return played_; }

  void Update(float dt);

 private:
  friend class Armature;
  const AnimClip* Find(const std::string& name) const;
  void Show();
  std::shared_ptr<const AnimatorController> data_;
  AnimPose* pose_ = nullptr;
  const AnimClip* clip_ = nullptr;
  std::string name_;
  float time_ = 0;
  int playTimes_ = 0;
  int played_ = 0;
  bool playing_ = false;
  bool completed_ = false;
};

// The stand-in for a skeletal armature on an object: its animations, its player
// and the sorting order of its parts.
class Armature : public ObjComponent {
 public:
  std::string skeletonName;
  ArmatureAnimation animation;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void SetSkeleton(std::shared_ptr<const AnimatorController> data);
  void Update(float dt) { animation.Update(dt); }
  // Every Sprite and TextMesh of the tree keeps its offset from the lowest order.
  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order);

 private:
  void CollectOrders();
  AnimPose pose_;
  RoutineHandle driver_;
  int sortingOrder_ = 0;
  bool ordersKnown_ = false;
  bool applyOrder_ = false;
  std::vector<std::pair<Ref<Sprite>, int>> spriteOrders_;
  std::vector<std::pair<Ref<TextMesh>, int>> textOrders_;
};

}  // namespace engine
