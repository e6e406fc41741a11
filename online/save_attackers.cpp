/*
 * Saves the attacker lists when the app is disabled and brings them back when it is enabled. The
 * live lists are statics that outlast any one record, and a SaveAttackers object only carries them
 * to and from HelperSaving. The schemas tie each saved key to its field, so a renamed key no
 * longer matches older saves.
 */
#include "online/save_attackers.h"
#include "engine/game_statics.h"

using save::Field;

const save::Schema<User>& User::SaveSchema() {
  static const save::Schema<User> schema{
      Field("number", &User::number), Field("icon", &User::icon),   Field("name", &User::name),
      Field("gold", &User::gold),     Field("level", &User::level), Field("houses", &User::houses),
  };
  return schema;
}

const save::Schema<listAttackersParams>& listAttackersParams::SaveSchema() {
  static const save::Schema<listAttackersParams> schema{
      Field("onRevengeAttack", &listAttackersParams::onRevengeAttack),
      Field("onRook", &listAttackersParams::onRook),
      Field("stealGold", &listAttackersParams::stealGold),
  };
  return schema;
}

const save::Schema<SaveAttackers>& SaveAttackers::SaveSchema() {
  static const save::Schema<SaveAttackers> schema{
      Field("listRandomUsersEnemyOriginal", &SaveAttackers::listRandomUsersEnemyOriginal),
      Field("listAlreadyAttacked", &SaveAttackers::listAlreadyAttacked),
  };
  return schema;
}

// The atomic is loaded once, so the test and the copy see the same list even if the database
// thread publishes another meanwhile.
void SaveAttackers::DisableApp() {
  // A list that does not exist yet leaves the record's copy as it was.
  if (const auto attackers = SaveAttackers_static::listAttackers.load()) listRandomUsersEnemyOriginal = *attackers;
  if (SaveAttackers_static::listAlreadyAttacked) listAlreadyAttacked = SaveAttackers_static::listAlreadyAttacked;
  HelperSaving::Save(*this, "SaveAttackers");
}

// Reads into a local record, so a failed load touches nothing. A list absent from the save becomes
// empty, not null, which marks it as loaded.
void SaveAttackers::EnableApp() {
  SaveAttackers loaded;
  if (!HelperSaving::Load(loaded, "SaveAttackers")) return;  // both lists stay as they are
  SaveAttackers_static::listAttackers.store(std::make_shared<const SaveAttackers_static::Users>(
      loaded.listRandomUsersEnemyOriginal.value_or(SaveAttackers_static::Users{})));
  SaveAttackers_static::listAlreadyAttacked = loaded.listAlreadyAttacked.value_or(std::vector<listAttackersParams>{});
}

namespace {
// The comma expression registers the reset during static initialisation; the bool exists only to
// carry it.
const bool staticsReset = (engine::GameStatics::OnReset([] {
                             SaveAttackers_static::listAttackers.store(nullptr);
                             SaveAttackers_static::listAlreadyAttacked.reset();
                           }),
                           true);
}  // namespace
