#pragma once
// The enemy cities of the map: the level needed to raid each one, its gold and
// the level of its houses. Built once, never changed.
#include <cstdint>
#include <map>
#include <vector>

#include "app/save/document.h"

struct enemyParams {
  int32_t level = 0;
  int32_t maxCoinInCity = 0;
  std::map<int, int32_t> houses;  // house kind -> level

  friend bool operator==(const enemyParams&, const enemyParams&) = default;
  static const save::Schema<enemyParams>& SaveSchema();
};

struct ConstMap {
  // Ten rows; row 0 has no houses.
  static const std::vector<enemyParams>& enemies();

  // The band the dragged map background stays in (heights of its centre).
  static constexpr float minInvertMapPosY = 2490.0f;
  static constexpr float maxInvertMapPosY = -1038.822f;
  // The height set by the last drag step; kept for the run, not saved.
  static float CurMapPosY() { return curMapPosY; }
  static void CurMapPosY(float value) {
    curMapPosY = value < maxInvertMapPosY ? maxInvertMapPosY : (value > minInvertMapPosY ? minInvertMapPosY : value);
  }

 private:
  static inline float curMapPosY = 0.0f;
};
