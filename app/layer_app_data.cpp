#include "app/layer_app_data.h"

#include <bson/bson.h>

#include "app/actor_app.h"
#include "app/notifications.h"
#include "app/save/helper_saving.h"
#include "engine/file_commit.h"
#include "engine/scene.h"
#include "framework/moves.h"

TARVELLE_REGISTER_LAYER(LayerAppData);

namespace {

// Builds a record's JSON in one pass. The usual parser inserts each key of an
// ordered object by searching the keys before it, which made `state` quadratic
// in a record's entries; a written document holds each key once, so appending
// is enough.
class AppendingJson final : public nlohmann::ordered_json::json_sax_t {
 public:
  using Json = nlohmann::ordered_json;
  Json root;

  bool null() override { return Put(Json(nullptr)); }
  bool boolean(bool v) override { return Put(Json(v)); }
  bool number_integer(Json::number_integer_t v) override { return Put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) override { return Put(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) override { return Put(Json(v)); }
  bool string(Json::string_t& v) override { return Put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) override { return Put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool key(Json::string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  Json* Place(Json&& v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    auto& members = parent.get_ref<Json::object_t&>();
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }
  bool Put(Json&& v) {
    Place(std::move(v));
    return true;
  }
  // Only the innermost open container grows, so pointers to the open ones stay valid.
  bool Open(Json&& v) {
    open_.push_back(Place(std::move(v)));
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }

  std::vector<Json*> open_;
  Json::string_t key_;
};

}  // namespace

void LayerAppData::Setup() {
  inst = this;
  // The records and the data assets behind them, in their fixed order.
  if (registerRecords) registerRecords(*this);

  AddProcessor<ProcessorAI>();
  AddProcessor<ProcessorMoveBezierLine>();

  if (ActorApp* app = ActorApp::Instance()) {
    onEnable_ = app->enableApp.Subscribe([this] { EnableApp(); });
    onDisable_ = app->disableApp.Subscribe([this] { DisableApp(); });
  }
  EnableApp();
}

void LayerAppData::OnLayerDestroy() {
  if (inst == this) inst = nullptr;
}

void LayerAppData::EnableApp() {
  for (auto& e : listSave) e.record->EnableApp();
}

void LayerAppData::DisableApp() {
  if (ActorMobileNotifications* n = ActorMobileNotifications::inst.Get()) n->SetAllNotification();
  SaveRecords();
}

void LayerAppData::SaveRecords() {
  // Every record lands in one commit, whoever asks (a pause opens its own around this).
  engine::files::Batch commit;
  for (auto& e : listSave) e.record->DisableApp();
}

nlohmann::ordered_json LayerAppData::Snapshot() {
  save::detail::Capture captured;
  save::detail::BeginCapture(&captured);
  for (auto& e : listSave) e.record->DisableApp();
  save::detail::EndCapture();
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (auto& [name, bytes] : captured) {
    bson_t doc;
    if (!bson_init_static(&doc, bytes.data(), bytes.size())) continue;
    size_t len = 0;
    char* text = bson_as_relaxed_extended_json(&doc, &len);
    if (!text) continue;
    AppendingJson json;
    const bool parsed = nlohmann::ordered_json::sax_parse(text, text + len, &json);
    bson_free(text);
    if (parsed) out[name] = std::move(json.root);
  }
  return out;
}
