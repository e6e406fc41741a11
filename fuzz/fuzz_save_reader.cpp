// Feeds arbitrary bytes to the save-file reader as every record type. Whatever
// the bytes, reading must neither crash nor overrun, and a record that was read
// must write a document that reads back.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/save_records.h"
#include "engine/log.h"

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
  if (!save::Decode(again, reread, ctx2, why) || ctx2.Skipped() != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log().set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  ReadAs<SaveNewC>(bytes);
  ReadAs<SaveTimings>(bytes);
  ReadAs<SaveTime>(bytes);
  ReadAs<SaveGame>(bytes);
  ReadAs<SaveSlotMachine>(bytes);
  ReadAs<SaveSlotMachineAdd1>(bytes);
  ReadAs<SaveReserveGold>(bytes);
  ReadAs<SaveMachineGold>(bytes);
  ReadAs<SaveFirebase>(bytes);
  return 0;
}
