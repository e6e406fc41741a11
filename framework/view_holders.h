#pragma once
// View holders: scene scripts that keep references to the visual parts of a
// screen or effect object, so actors reach "the second picture" by index.
// Their lists come from the scene or template data as object names, resolved
// when the object is set up: a child of that name first, then any object of the
// same scene; "" or "." names the holder's own object.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/layer.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/view.h"

// A weak reference to a scene object: null once it is destroyed.
class GoRef {
 public:
  GoRef() = default;
  GoRef(engine::GameObject* o);  // NOLINT: implicit on purpose
  engine::GameObject* Get() const;
  engine::GameObject* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  std::weak_ptr<engine::GameObject> obj_;
};

namespace viewholders {
// The names an editor list holds, from `key` of the component's data.
std::vector<std::string> Names(const nlohmann::json& j, const char* key);
engine::GameObject* Resolve(engine::GameObject* self, const std::string& name);
std::vector<GoRef> ResolveObjects(engine::GameObject* self, const std::vector<std::string>& names);
template <class T>
std::vector<engine::Ref<T>> ResolveComponents(engine::GameObject* self, const std::vector<std::string>& names) {
  std::vector<engine::Ref<T>> out;
  for (auto& n : names) {
    engine::GameObject* o = Resolve(self, n);
    out.emplace_back(o ? o->GetComponent<T>() : nullptr);
  }
  return out;
}
}  // namespace viewholders

class MonoTxt : public engine::ObjComponent {
 public:
  bool offOnSetup = false;
  std::vector<engine::Ref<engine::TextMesh>> headers, descriptions, txtButtons, numParam;

  void Show(bool on);
  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<std::string> names_[4];
};

class MonoPictures : public engine::ObjComponent {
 public:
  bool offOnSetup = false;
  std::vector<engine::Ref<engine::Sprite>> images, sprites, progressBarImages;

  void Show(bool on);
  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;

 private:
  std::vector<std::string> names_[3];
};

class MonoGo : public engine::ObjComponent {
 public:
  bool offOnSetup = false;
  std::vector<GoRef> goList, goList2;

  void ShowAll(bool on);
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::vector<std::string> names_[2];
};

// Slots of a holder that scene data may leave short: null for a missing holder
// or entry, never an out-of-range read.
inline engine::TextMesh* NumAt(const engine::Ref<MonoTxt>& txt, size_t i) {
  MonoTxt* t = txt.Get();
  return t && i < t->numParam.size() ? t->numParam[i].Get() : nullptr;
}
inline engine::Sprite* BarAt(const engine::Ref<MonoPictures>& pics, size_t i) {
  MonoPictures* p = pics.Get();
  return p && i < p->progressBarImages.size() ? p->progressBarImages[i].Get() : nullptr;
}
inline engine::GameObject* GoAt(const engine::Ref<MonoGo>& go, size_t i) {
  MonoGo* g = go.Get();
  return g && i < g->goList.size() ? g->goList[i].Get() : nullptr;
}

class MonoBarImages : public engine::ObjComponent {
 public:
  std::vector<engine::Ref<engine::Sprite>> progressBarImages;
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::vector<std::string> names_;
};

// Marks effect objects.
class MonoFX : public engine::ObjComponent {};

// Plays its sound each time the object is enabled. The sound system sets
// `play` (it turns the clip number into its own sound signal).
class MonoSound : public engine::ObjComponent {
 public:
  int nameClip = 0;  // 0: none
  static inline std::function<void(int nameClip)> play;
  void Configure(const nlohmann::json& j) override;
  void OnEnable() override;
};

// The click of a pressed button, handed down by the sound system.
struct ButtonSound {
  static inline void (*press)() = nullptr;
};

// A float that the float-value segment animates from val_from to val_to.
class MonoFloatValueChange : public engine::ObjComponent {
 public:
  float val_from = 0, val_to = 0, timeTo = 0, deltaFromTo = 0;
  void Configure(const nlohmann::json& j) override;
};

namespace Core {
class MonoDict_Go : public engine::ObjComponent {
 public:
  std::map<std::string, GoRef> dict;
  void SetActiveAllGo(bool on);
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::map<std::string, std::string> names_;
};

class MonoList_Picture : public engine::ObjComponent {
 public:
  std::vector<engine::Ref<engine::Sprite>> listSprite;
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::vector<std::string> names_;
};

class MonoList_Transform : public engine::ObjComponent {
 public:
  std::vector<GoRef> listTr;
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::vector<std::string> names_;
};

class MonoList_Txt : public engine::ObjComponent {
 public:
  std::vector<engine::Ref<engine::TextMesh>> listTxt;
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::vector<std::string> names_;
};
}  // namespace Core

// Three areas (objects whose sprite gives the size) for the random start,
// middle and end points of curved effect moves. Their sprites are hidden at
// set-up.
class MonoMoveBoundsPos : public engine::ObjComponent {
 public:
  GoRef boundsStart, boundsMiddle, boundsEnd;
  // World rectangle of area 0 (start), 1 (middle) or 2 (end); empty at the
  // origin when the area object is gone.
  engine::Rect Area(int which) const;
  void Configure(const nlohmann::json& j) override;
  void Awake() override;

 private:
  std::string names_[3];
};

struct StructSpriteRenderer {
  bool srEnabled = true;
  engine::Color color;
  int maskInteraction = 0;
};

// Gives a pooled object back the look it had when it was created.
class MonoPulledSetToDefaultOnDisable : public engine::ObjComponent {
 public:
  void Awake() override;
  void OnDisable() override;

 private:
  engine::Vec3 localScale_{1, 1, 1};
  engine::Ref<engine::Sprite> sr_;
  StructSpriteRenderer structSpriteRenderer_;
};

// Types its text one character at a time once something has written it.
class MonoTxtLetterByLetter : public engine::ObjComponent {
 public:
  engine::LayerRef<> layer;  // where the routine runs; the object's layer by default
  float timerDelayOutTxt = 0;
  float timerWaitChar = 0;
  engine::Ref<engine::TextMesh> txt;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool Typing() const { return routine_.IsRunning(); }

 private:
  engine::Routine Type();
  std::string txtName_;
  engine::RoutineHandle routine_;
};
