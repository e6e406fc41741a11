#pragma once
// Sprite sequences: ordered frames under integer keys, the game's one table of
// them (pointer idle, coin spin both ways) and `draw`, which orders an animated
// entity to play one. The game has no artwork: a frame is a placeholder picture
// read by name from assets/data/sprite_frames.json (shape, size, colour, label,
// optional scale), written onto an engine::Sprite when shown.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/entity.h"
#include "engine/math.h"
#include "engine/view.h"

// One frame of a sequence.
struct SpriteFrame {
  std::string name;  // its resource path, e.g. "Content/Anim/coinanim1"
  engine::Sprite::Shape shape = engine::Sprite::Shape::Rect;
  engine::Vec2 size{100, 100};
  engine::Color color{1, 1, 1, 1};
  std::string label;
  // When set, the local scale of the object carrying the Sprite (a coin's face
  // turning edge-on narrows its x). Put such a Sprite on a child object, so the
  // frame and whoever sizes the whole object do not fight over one transform.
  std::optional<engine::Vec2> scale;

  // Writes the frame onto a sprite (null is ignored).
  void ShowOn(engine::Sprite* sprite) const;
};

// The framework's cached loader of frames by resource path.
struct SpriteFrames {
  // Never null: a path the frame file does not hold gives a magenta stand-in
  // (logged once), so a missing frame shows instead of crashing.
  static const SpriteFrame* Load(const std::string& path);
};

struct sequence {
  std::vector<const SpriteFrame*> sprites;
  int32_t animation_next = 0;  // key of the follow-up, 0 for none

  // The frame at an index (the caller keeps it in range).
  const SpriteFrame*& operator[](int32_t frame) { return sprites[static_cast<size_t>(frame)]; }
  const SpriteFrame* const& operator[](int32_t frame) const { return sprites[static_cast<size_t>(frame)]; }
  int32_t Count() const { return static_cast<int32_t>(sprites.size()); }
};

// A keyed list of sequences.
class sequences {
 public:
  sequences();
  std::vector<sequence> elements;  // room, `length` of them in use
  std::vector<int32_t> keys;       // parallel to elements
  int32_t length = 0;

  // Appends the pair; a repeated key is not tested (the first one wins at lookup).
  void Add(int32_t key, sequence value);
  // The first element with this key; element 0 when there is none (an empty
  // list answers an empty sequence).
  sequence& operator[](int32_t key);
  const sequence& operator[](int32_t key) const;

  // The empty table a new animator starts with.
  static const sequences& Empty();
};

struct collectAnim {
  static inline const std::string path_spr = "Content/Anim/";
  static constexpr float time_between_frames = 0.5f;
  static inline sequences animations_pawn_shovel;

  // Fills the table: 1 the pointer idle, 4 the coin spin, 5 the coin spin the
  // other way. Start-up runs it once; running it again rebuilds the same table.
  static void setup();
};

// A per-coin size that the coin fountain draws and reads.
struct ComponentAnimCoinParams {
  float size = 0;
};

struct draw {
  static constexpr int32_t kEndless = std::numeric_limits<int32_t>::max();

  // Orders the entity's animator to play a sequence of its map; returns the time
  // the order takes (meaningless for endless play). frame -1 starts at a random
  // frame. The same key again only resets the play count.
  static float animation(engine::Entity entity, int32_t animation_id, int32_t animPlayСount = kEndless,
                         float animSpeedMulti = 1, int32_t frame = 0);
  // Ends a draw order in force; otherwise nothing.
  static void animationReset(engine::Entity entity);
};
