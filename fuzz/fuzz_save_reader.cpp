// Feeds arbitrary bytes to the save-file reader as every record type. Whatever
// the bytes, reading must neither crash nor overrun, and a record that was read
// must write a document that reads back whole, with every value in range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/save_one_time_flags.h"
#include "app/save_records.h"
#include "engine/log.h"
#include "islands/save_characters.h"
#include "islands/save_enemy.h"
#include "islands/save_islands.h"
#include "islands/save_records_world.h"
#include "online/save_attackers.h"
#include "raids/save_shield.h"
#include "shop/save_events.h"
#include "shop/save_promo.h"
#include "slots/slot_records.h"

namespace {

template <class R>
void ReadAs(std::span<const uint8_t> bytes) {
  R record{};
  save::ReadContext ctx("fuzz");
  std::string why;
  if (!save::Decode(bytes, record, ctx, why)) return;
  const std::vector<uint8_t> again = save::Encode(record);
  R reread{};
  save::ReadContext ctx2("fuzz");
  if (!save::Decode(again, reread, ctx2, why) || ctx2.Skipped() != 0 || ctx2.ClampedCount() != 0) __builtin_trap();
}

template <class... R>
void ReadAsEach(std::span<const uint8_t> bytes) {
  (ReadAs<R>(bytes), ...);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log().set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The sixteen registered records in their order, then the two files written beside them.
  ReadAsEach<SaveNewC, SaveTimings, SaveAttackers, SaveTime, SaveGame, SaveSlotMachine, SaveMachineGold,
             SaveSlotMachineAdd1, SaveWorld00, SaveEnemy00, SavePromo, SaveShield, SaveSpecial00, SaveIslands,
             EventSave00, SaveReserveGold, SaveFirebase, ComponentSaveLayerCharacters>(
      std::span<const uint8_t>(data, size));
  return 0;
}
