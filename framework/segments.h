#pragma once
// UI animation segments: one record animates one property of one object. The
// simple kinds are driven by a tween entity and apply from + w * (to - from)
// each frame; when the tween ends they write the exact end value, run their
// callback once and are dropped. A segment whose target is gone is dropped
// without its callback. All nine pools live on the root layer.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "engine/layer.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/view.h"
#include "framework/easing.h"
#include "framework/random.h"
#include "framework/view_holders.h"

using SegmentCallback = std::function<void()>;

struct SegmentResizeObj {
  SegmentCallback callback;
  GoRef tr;
  engine::Vec3 val_from, val_to;
  engine::Entity entTween;
  bool Handle(float dt);
};

struct SegmentChangeColor {
  SegmentCallback callback;
  engine::Ref<engine::Sprite> renderer;
  engine::Color val_from, val_to;
  engine::Entity entTween;
  bool Handle(float dt);
};

struct SegmentChangeColorTxt {
  SegmentCallback callback;
  engine::Ref<engine::TextMesh> text;
  engine::Color val_from, val_to;
  engine::Entity entTween;
  bool Handle(float dt);
};

// Counts a number text; halves round to the even integer.
struct SegmentNumAccumulation {
  SegmentCallback callback;
  engine::Ref<engine::TextMesh> tmp;
  float val_from = 0, val_to = 0;
  engine::Entity entTween;
  bool Handle(float dt);
};

struct SegmentProgressBarChange {
  SegmentCallback callback;
  engine::Ref<engine::Sprite> imageBar;
  float valFrom = 0, valTo = 0;  // fill fractions
  engine::Entity entTween;
  bool Handle(float dt);
};

struct SegmentFloatValueChange {
  SegmentCallback callback;
  engine::Ref<MonoFloatValueChange> monoFloatValueChange;
  float val_from = 0, val_to = 0;
  engine::Entity entTween;
  bool Handle(float dt);
};

// The record is held weakly: its owner may drop it while the segment runs.
struct SegmentValueChange {
  SegmentCallback callback;
  std::weak_ptr<ValueChange> valueChange;
  float val_from = 0, val_to = 0;
  engine::Entity entTween;
  bool Handle(float dt);
};

// Scale back and forth between A and B, one tween per leg, for fullTimeWork s.
struct SegmentPulsationScaleGo {
  SegmentCallback callback;
  GoRef tr;
  std::array<engine::Vec3, 2> curAB{};
  engine::Vec3 valA, valB;
  float time_AtoB = 0;
  float fullTimeWork = 0;
  engine::Entity entTween;
  TypeTween tween = TypeTween::Linear;
  float tempTime_AtoB = 0;
  bool sizePlus = false;
  bool Handle(float dt);
};

// Short random local moves around the anchor, then back to it.
struct SegmentAnimPrecessionGo {
  SegmentCallback callback;
  GoRef tr;
  engine::Vec2 radiusPrecession;  // min, max
  engine::Vec2 timePrecession;    // min, max leg duration
  float fullTimeWork = std::numeric_limits<float>::infinity();
  TypeTween tween = TypeTween::Linear;
  engine::Vec3 posAnchor;
  bool onPrecession = false;
  engine::Entity e;  // carries the current leg's straight move
  bool Handle(float dt);
  void NewMove(engine::Vec3 from, engine::Vec3 to);
};

class ProcessorBuffers : public engine::Processor {
 public:
  static inline ProcessorBuffers* use = nullptr;
  ProcessorBuffers();
  ~ProcessorBuffers() override;
  void Tick() override;
};

struct HelperBuffers {
  // Creates the nine pools on the layer, in the order the root layer lists them.
  static void RegisterPools(engine::Layer& layer);

  static uint32_t AddResize(engine::GameObject* tr, engine::Vec3 val_to, float timeTo,
                            TypeTween tween = TypeTween::Linear, SegmentCallback callback = {});
  static uint32_t AddChangeColor(engine::Sprite* renderer, engine::Color val_to, float timeTo,
                                 TypeTween tween = TypeTween::Linear, SegmentCallback callback = {});
  static uint32_t AddChangeColorTxt(engine::TextMesh* text, engine::Color val_to, float timeTo,
                                    TypeTween tween = TypeTween::Linear, SegmentCallback callback = {});
  static uint32_t AddNumAccumulation(engine::TextMesh* tmp, float val_from, float val_to, float timeTo,
                                     TypeTween tween = TypeTween::Linear, SegmentCallback callback = {});
  // Animates only while a mark onLineProgressBarChange exists; otherwise sets
  // the fill at once, creates nothing, never calls back and returns 0. A
  // maximum of 0 gives an empty bar for a value of 0 or less, a full one above.
  static uint32_t AddSegmentProgressBarChange(engine::Sprite* imageBar, float valTo, float valMaxBar, float timeTo,
                                              TypeTween tween = TypeTween::Linear, SegmentCallback callback = {});
  static uint32_t AddSegmentFloatValueChange(MonoFloatValueChange* monoFloatValueChange,
                                             TypeTween tween = TypeTween::Linear, SegmentCallback callback = {});
  static uint32_t AddSegmentValueChange(const std::shared_ptr<ValueChange>& valueChange,
                                        TypeTween tween = TypeTween::Linear, SegmentCallback callback = {});
  static uint32_t AddSegmentPulsationScaleGo(engine::GameObject* tr, engine::Vec3 SizeB, float valTime_AtoB,
                                             float fullTimeWork, TypeTween tween = TypeTween::Linear,
                                             SegmentCallback callback = {});
  // Children wobble in local space only: localMove false is refused (0).
  static uint32_t AddSegmentAnimPrecessionGo(engine::GameObject* tr, bool localMove, engine::Vec2 radiusPrecession,
                                             engine::Vec2 timePrecession,
                                             float fullTimeWork = std::numeric_limits<float>::infinity(),
                                             TypeTween tween = TypeTween::Linear, SegmentCallback callback = {});
};
