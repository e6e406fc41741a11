#pragma once
// Online player records as the game holds them, and the saved attackers of the
// home island ("SaveAttackers").
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/save/document.h"
#include "app/save/helper_saving.h"
#include "app/save/isave.h"

struct User {
  int64_t number = 0;
  std::string icon;  // Base64 JPEG
  std::string name;
  int64_t gold = 0;
  int64_t level = 0;
  std::optional<std::map<int, int32_t>> houses;  // house index -> value; absent until a read fills it

  User() = default;
  User(int64_t number, std::string icon, std::string name, int64_t gold, int64_t level)
      : number(number), icon(std::move(icon)), name(std::move(name)), gold(gold), level(level) {}

  friend bool operator==(const User&, const User&) = default;
  static const save::Schema<User>& SaveSchema();
};

struct listAttackersParams {
  bool onRevengeAttack = false;
  int32_t onRook = 0;
  int32_t stealGold = 0;

  friend bool operator==(const listAttackersParams&, const listAttackersParams&) = default;
  static const save::Schema<listAttackersParams>& SaveSchema();
};

struct SaveAttackers_static {
  using Users = std::vector<User>;
  // Published whole by the database thread and read by screens on the main
  // thread: always replaced, never changed in place. Null until loaded or filled.
  static inline std::atomic<std::shared_ptr<const Users>> listAttackers;
  // Main thread only; none until loaded or first extended.
  static inline std::optional<std::vector<listAttackersParams>> listAlreadyAttacked;
};

struct SaveAttackers : ISave {
  std::optional<std::vector<User>> listRandomUsersEnemyOriginal;
  std::optional<std::vector<listAttackersParams>> listAlreadyAttacked;

  void DisableApp() override;
  void EnableApp() override;
  static const save::Schema<SaveAttackers>& SaveSchema();
};
