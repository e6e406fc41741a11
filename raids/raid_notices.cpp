// The raids' part of the notifications set at a pause: the raids on the home
// island are planned for the time away and saved, then each gets its warning.
#include "app/const_tooltips.h"
#include "app/layer_app_data.h"
#include "app/notifications.h"
#include "app/save_records.h"
#include "engine/log.h"
#include "raids/save_shield.h"

namespace {

// Plans and saves the raids when none are pending and the tutorial is done.
void PlanDefenses() {
  DataSaveShield* shield = DataSaveShield::inst.get();
  if (!shield || !shield->defenses.empty()) return;
  if (!DataSaveGame::inst || DataSaveGame::inst->tooltipStep < ConstTooltips::stepFullEndEndTolltips) return;
  if (!ActorMobileNotifications::planDefense) {
    engine::Log().warn("no raid planner: no raid planned at this pause");
    return;
  }
  shield->fullPriceRecovery = 0;
  ActorMobileNotifications::planDefense();
  if (LayerAppData::inst && LayerAppData::inst->saveShield) LayerAppData::inst->saveShield->SaveDefenses();
  else engine::Log().error("raid plan not saved: the shield record is not registered");
}

void RaidWarnings(ActorMobileNotifications& n, const ActorMobileNotifications::Texts& t) {
  PlanDefenses();
  if (DataSaveShield* shield = DataSaveShield::inst.get(); shield && shield->fullPriceRecovery == 0)
    for (const SetDefense& d : shield->defenses)
      n.CreateNotificationMinutes(t.head1to7, t.enemyAttack, ActorMobileNotifications::MinutesToAttackWarning(d.offlineSecondsAttack));
}

const bool installed = (ActorMobileNotifications::raidWarnings = &RaidWarnings, true);

}  // namespace
