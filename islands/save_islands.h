#pragma once
// Progress through the three islands: the current island and the trip step,
// live in DataSaveIslands and saved as "SaveIslands".
#include <cstdint>
#include <map>
#include <memory>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"

struct ConstSaveIslands {
  static constexpr int32_t maxIslands = 2;
  // The level every house must stand at for the island to be complete; no
  // house reaches island 2's.
  static const std::map<int32_t, int32_t>& dictToNewIslands() {
    static const std::map<int32_t, int32_t> t{{0, 5}, {1, 10}, {2, 18}};
    return t;
  }
  static constexpr int32_t Clamp(int32_t island) {
    return island < 0 ? 0 : (island > maxIslands ? maxIslands : island);
  }
};

struct DataSaveIslands {
  static inline std::unique_ptr<DataSaveIslands> inst;

  // 0 no trip; 1 the boat leaves; 2 the trip to island 1; 103 to island 2; 104 arrived.
  int32_t stepToNewIsland = 0;

  int32_t CurIslands() const { return curIslands; }
  void CurIslands(int32_t value) { curIslands = ConstSaveIslands::Clamp(value); }

  void Setup() {}
  void ResetData() {
    CurIslands(0);
    stepToNewIsland = 0;
  }

 private:
  int32_t curIslands = 0;
};

struct SaveIslands : ISave {
  int32_t stepToNewIsland = 0;

  int32_t CurIslands() const { return curIslands; }
  void CurIslands(int32_t value) { curIslands = ConstSaveIslands::Clamp(value); }

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveIslands>& SaveSchema();

 private:
  int32_t curIslands = 0;  // on disk only as "CurIslands"
};
