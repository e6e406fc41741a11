/*
 * Keeps a queue of cooldowns per id, in which only the head runs down. The timer behaviour charges
 * heads with frame time, and the online behaviour charges them with an absence once offlineSeconds
 * is above zero. A repeating head that runs out is dequeued and its id's action is run, which may
 * queue the next one; a head marked onlyOneCooldown stays in place at the end of its time. The
 * queues are shared static data, so pointers to a head are good only until its queue changes.
 */
#include "app/cooldowns.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "engine/log.h"
#include "engine/scene.h"

TARVELLE_REGISTER_COMPONENT(ActorCooldowns);

using engine::NextFrame;

// ---- queues ----------------------------------------------------------------

namespace {

std::vector<Cooldown>* Queue(IDcooldowns id) {
  auto& map = SaveTimings_static::cooldowns;
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

// Null for an unknown id and for an empty queue alike, so callers need a single check.
Cooldown* Head(IDcooldowns id) {
  std::vector<Cooldown>* q = Queue(id);
  return q && !q->empty() ? &q->front() : nullptr;
}

}  // namespace

const char* ToString(IDcooldowns id) {
  for (const auto& [value, name] : save::EnumMembers<IDcooldowns>::list)
    if (value == id) return name.data();
  return "?";
}

int32_t SaveTimingsQueues::Count(IDcooldowns id) {
  std::vector<Cooldown>* q = Queue(id);
  return q ? static_cast<int32_t>(q->size()) : 0;
}

void SaveTimingsQueues::Enqueue(IDcooldowns id, const Cooldown& insert) {
  // The index operator creates the queue on first use; the lookups above use find, so that merely
  // asking never adds an id.
  SaveTimings_static::cooldowns[id].push_back(insert);
}

Cooldown* SaveTimingsQueues::Peek(IDcooldowns id) {
  Cooldown* head = Head(id);
  if (!head) engine::Log().error("SaveTimings_static.Peek: no cooldown queued for {}", ToString(id));
  return head;
}

std::optional<Cooldown> SaveTimingsQueues::Dequeue(IDcooldowns id) {
  std::vector<Cooldown>* q = Queue(id);
  if (!q || q->empty()) {
    engine::Log().error("SaveTimings_static.Dequeue: no cooldown queued for {}", ToString(id));
    return std::nullopt;
  }
  // Copied out before the erase, which shifts the later entries down and would leave a reference
  // showing the next cooldown.
  Cooldown head = q->front();
  q->erase(q->begin());
  return head;
}

// ---- helpers ---------------------------------------------------------------

double HelperData::GetOfflineSeconds(save::DateTime dateTime) { return save::AbsenceSeconds(dateTime); }

float HelperData::GetOfflineSecondsFloat(save::DateTime dateTime) {
  return static_cast<float>(GetOfflineSeconds(dateTime));
}

// Charges one head at most. The time is passed by reference, so the caller can see what
// DecreaseTimer did to it.
void HelperData::SetSystemTimeToCooldown(IDcooldowns id, float& time) {
  Cooldown* head = Head(id);
  if (!head) return;
  head->DecreaseTimer(time);
  if (head->timer <= 0.0f && !head->onlyOneCooldown) {
    // Dequeued before the action runs, so the action finds the next cooldown at the head or an
    // empty queue.
    SaveTimingsQueues::Dequeue(id);
    CooldownsCallback::Run(id);
  }
}

float HelperData::GetTimeCooldownToObserver(IDcooldowns id) {
  Cooldown* head = Head(id);
  return head ? head->timer : 0.0f;
}

bool HelperData::CooldownExist(IDcooldowns id) { return Head(id) != nullptr; }

// No cooldown counts as finished. An expired one-shot still in its queue is finished too, though
// CooldownExist reports it as present.
bool HelperData::CooldownFinish(IDcooldowns id) {
  Cooldown* head = Head(id);
  return !head || head->timer <= 0.0f;
}

void HelperData::SetNewCooldown(IDcooldowns id, const Cooldown& cooldown) { SaveTimingsQueues::Enqueue(id, cooldown); }

void HelperData::SetTimeToFirstCooldown(IDcooldowns id, const Cooldown& cooldown) {
  Cooldown* head = Head(id);
  if (!head) {
    SaveTimingsQueues::Enqueue(id, cooldown);
    return;
  }
  engine::Log().info(" SaveTimings_static.cooldowns[iDcooldowns].Peek().timer  {0} |||||  cooldown.timer  {1}   ",
                     head->timer, cooldown.timer);
  // Extends what is left instead of replacing it: 30 s remaining plus 60 s gives 90 s. The two
  // flags are taken from the new cooldown.
  head->timer += cooldown.timer;
  head->offlineLive = cooldown.offlineLive;
  head->onlyOneCooldown = cooldown.onlyOneCooldown;
}

std::string HelperTime::DisplayTime(float value) {
  // A damaged or absurd value shows as zero or as the largest span, never as garbage.
  double v = std::isfinite(value) ? static_cast<double>(value) : 0.0;
  // Below 2 to the power 53, so whole seconds stay exact in a double and the casts to long long
  // cannot overflow.
  constexpr double kMax = 9.0e15;
  if (v > kMax) v = kMax;
  if (v < -kMax) v = -kMax;
  const long long hours = static_cast<long long>(std::trunc(v)) / 3600;
  const long long rest = static_cast<long long>(std::trunc(std::fmod(v, 3600.0)));
  const long long minutes = rest / 60;
  const long long seconds = rest % 60;
  // Pads to two digits and puts the sign on each part: 3725 shows as 01:02:05, and -65 as
  // 00:-01:-05.
  auto two = [](long long n) {
    std::string digits = std::to_string(std::llabs(n));
    if (digits.size() < 2) digits.insert(0, "0");
    return n < 0 ? "-" + digits : digits;
  };
  return two(hours) + ":" + two(minutes) + ":" + two(seconds);
}

std::string HelperTime::DisplayCountdown(float value) {
  const double v = std::isfinite(value) ? static_cast<double>(value) : 0.0;
  // Spans of an hour or more go to the long form: 125.9 shows as 02:05, but 3600 as 01:00:00.
  if (std::fabs(v) >= 3600.0) return DisplayTime(value);
  const long long whole = static_cast<long long>(std::trunc(std::fabs(v)));
  const std::string text = fmt::format("{:02}:{:02}", whole / 60, whole % 60);
  // The minus needs at least one whole second, so -0.5 shows as 00:00.
  return v < 0 && whole > 0 ? "-" + text : text;
}

// ---- countdown and catch-up ------------------------------------------------

void TickCooldowns(float deltaTime) {
  for (auto& [id, queue] : SaveTimings_static::cooldowns) {
    // Passes over expired one-shots, which stay queued with nothing left to count; the negated
    // test also skips a timer that is not a number.
    if (queue.empty() || !(queue.front().timer > 0.0f)) continue;
    float t = deltaTime;
    Cooldown& head = queue.front();
    head.DecreaseTimer(t);
    if (head.timer <= 0.0f && !head.onlyOneCooldown) {
      // The head reference is dead from here on. The next cooldown in this queue starts counting
      // at the next tick.
      SaveTimingsQueues::Dequeue(id);
      CooldownsCallback::Run(id);
    }
  }
}

void ChargeOfflineCooldowns() {
  const float offline = SaveTimings_static::offlineSeconds;
  auto& map = SaveTimings_static::cooldowns;
  engine::Log().info("SaveTimings_static.offlineSeconds {0} SaveTimings_static.cooldowns.Count {1}", offline,
                     map.size());
  // Callbacks only append to their own queue, so the walk over the map stays valid;
  // heads are looked up again after each one because an append may move the list.
  for (auto& [id, queue] : map) {
    if (queue.empty()) continue;
    if (!queue.front().offlineLive) {
      // A head without offlineLive ends at once, however short the absence, and its action is not
      // run here.
      queue.front().timer = 0.0f;
    } else if (!queue.front().onlyOneCooldown) {
      // Each queue starts from the full absence. With 100 s away and two 60 s cooldowns queued,
      // the first expires and the remaining 40 s bring the second down to 20 s. An entry appended
      // by an action is charged from that remainder too.
      float t = offline;
      while (t > 0.0f && !queue.empty()) {
        Cooldown& head = queue.front();
        // The game never mixes kinds in one queue; should a one-shot or a paused
        // head turn up here, the pass stops at it rather than charging it forever.
        if (head.onlyOneCooldown || !head.offlineLive) break;
        head.DecreaseTimer(t);
        if (head.timer <= 0.0f) {
          SaveTimingsQueues::Dequeue(id);
          CooldownsCallback::Run(id);
        }
      }
    } else if (queue.front().timer > 0.0f) {
      Cooldown& head = queue.front();
      engine::Log().info("time{0} Key={1}  Peek{2} SaveTimings_static.cooldowns.Count {3}", offline, ToString(id),
                         head.timer, map.size());
      float t = offline;
      head.DecreaseTimer(t);
      // A one-shot stops at zero and stays queued, with no action run.
      if (head.timer < 0.0f) head.timer = 0.0f;
    }
  }
  // Cleared so that OnlineTrigger, which waits for a value above zero, does not start the catch-up
  // again for the same absence.
  SaveTimings_static::offlineSeconds = 0.0f;
}

// ---- the actor -------------------------------------------------------------

namespace {

engine::Routine Starter() { co_await NextFrame{}; }

engine::Routine TimerTrigger(Entity e, EnumAI name) {
  co_await NextFrame{};
  UtilsProcessor::EnableBehaviour(e, name);
}

// Never ends by itself; the state's kill rule stops it for the catch-up.
engine::Routine Countdown(engine::Layer* layer) {
  for (;;) {
    TickCooldowns(layer->DeltaTime());
    co_await NextFrame{};
  }
}

engine::Routine OnlineTrigger(Entity e, EnumAI name) {
  while (!(SaveTimings_static::offlineSeconds > 0.0f)) co_await NextFrame{};
  UtilsProcessor::EnableBehaviour(e, name);
  co_await NextFrame{};
}

engine::Routine CatchUp() {
  ChargeOfflineCooldowns();
  co_await NextFrame{};
}

}  // namespace

void ActorCooldowns::Setup() {
  ParentActorAI::Setup();
  single = this;
  // Copied to a local so that the countdown's lambda holds the layer and not this actor.
  engine::Layer* l = layer;
  UtilsProcessor::AddBehaviour(
      *cAI, MakeBehaviour(EnumAI::Starter, [](Entity, Entity, BehAction) { return Starter(); }, {}, true));
  UtilsProcessor::AddBehaviour(
      *cAI, MakeBehaviour(
                EnumAI::timer, [l](Entity, Entity, BehAction) { return Countdown(l); },
                [](Entity e, EnumAI name) { return TimerTrigger(e, name); }, false,
                [](Entity e) {
                  // Countdown loops for good, so it needs this explicit stop; the other two
                  // behaviours end by themselves and have no such rule.
                  UtilsProcessor::StopThisBehOld(e);
                  return true;
                }));
  UtilsProcessor::AddBehaviour(
      *cAI, MakeBehaviour(EnumAI::online, [](Entity, Entity, BehAction) { return CatchUp(); },
                          [](Entity e, EnumAI name) { return OnlineTrigger(e, name); }));
}

// ---- expiry actions --------------------------------------------------------

CooldownsCallback::Table& CooldownsCallback::Held() {
  // Built on first use, so Set also works from the initialisers of globals in other files,
  // whatever order they run in.
  static Table table;
  return table;
}

const CooldownsCallback::Table& CooldownsCallback::cooldownsCallback() { return Held(); }

// A second action for the same id replaces the first. The constant true lets a global's
// initialiser do the registering.
bool CooldownsCallback::Set(IDcooldowns id, std::function<void()> action) {
  Held()[id] = std::move(action);
  return true;
}

void CooldownsCallback::Run(IDcooldowns id) {
  const Table& table = cooldownsCallback();
  auto it = table.find(id);
  if (it == table.end()) {
    engine::Log().error("CooldownsCallback: no action for cooldown id {}", static_cast<int32_t>(id));
    return;
  }
  // An id registered with an empty function passes the lookup, and this call would then throw
  // std::bad_function_call, so Set needs a real action.
  it->second();
}
