#pragma once
// Short-lived global notices: a mark is a tiny entity with one integer tag that
// lives about two frames; any part of the game can ask whether a mark with a
// tag exists. Flags of the second machine do the same with a lifetime in frames.
#include <cstdint>
#include <vector>

#include "engine/entity.h"
#include "engine/layer.h"

// Integer tags on entities.
struct ComponentTags {
  std::vector<int> tags;
};
struct Tags {
  static void Add(engine::Entity e, int tag);
  static bool Has(engine::Entity e, int tag);
};

struct TagMarks {
  static constexpr int Main = 0, Attack = 1, onLineProgressBarChange = 2, onEndAttack = 3;
};
struct TagFlags {
  static constexpr int Main = 0, Attack = 1, onLineProgressBarChange = 2, onEndAttack = 3, inputTryToEnable = 4;
};
struct Tag {};

struct ComponentMarks {
  int32_t stepLive = 0;     // ticks left
  bool onLongMark = false;  // never released by the processor
};

class ProcessorMarks : public engine::Processor {
 public:
  static inline ProcessorMarks* use = nullptr;
  ProcessorMarks();
  ~ProcessorMarks() override;
  void Tick() override;

  // Marks set since the last tick: they join the group at the next one, but
  // must be seen at once.
  std::vector<engine::Entity> fresh;
};

struct Check {
  // A new mark on the marks processor's layer, seen from now until the
  // processor's second tick after this call (long marks: for good).
  static engine::Entity SetGlobalMark(int tag, bool onLongMark = false);
  static bool ExistGlobalMark(int tag);
};

namespace Core {

struct TagFlags {
  static constexpr int Main = 0, Attack = 1, onLineProgressBarChange = 2, onEndAttack = 3, save = 4;
};

struct ComponentFlag {
  int32_t stepLive = 0;  // -1: never counted down
};

// One per layer that registers it; new flags go to the most recently
// registered one still alive, and unloading a layer drops only its own flags.
class ProcessorFlags : public engine::Processor {
 public:
  static inline ProcessorFlags* inst = nullptr;
  ProcessorFlags();
  ~ProcessorFlags() override;
  void Tick() override;

 private:
  static inline std::vector<ProcessorFlags*> live_;  // in registration order
};

struct HelpersFlags {
  static inline std::vector<engine::Entity> flags;
  // A flag living frameLive ticks (0 or 1: released at the first; -1: for good).
  static engine::Entity SetFlagNew(int tag, int32_t frameLive);
  static bool ExistFlagNew(int tag);
  static bool ExistFlagNew(int tag, engine::Entity& found);
};

}  // namespace Core

// The name without the namespace, as older code spells it.
using ComponentFlag = Core::ComponentFlag;
