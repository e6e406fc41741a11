#pragma once
// Localized texts: a term store filled from assets/terms/*.csv (one column per
// language: "Key,English,Russian"), a current language, and the remote text
// sheet's update event. The remote sheet is out of reach in this build, so the
// event only fires when something raises it.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"
#include "framework/actor_bases.h"

namespace localization {

class LanguageSource {
 public:
  using UpdateFn = std::function<void(LanguageSource& source, bool receivedNewData, const std::string& errorMsg)>;

  std::string name;
  std::vector<std::string> languages;
  std::map<std::string, std::vector<std::string>> terms;  // term -> one text per language

  // Adds the rows of a CSV text; the first row names the languages after the
  // key column. False (logged, nothing added) for a text without that row.
  bool AddCsv(const std::string& text);
  void SubscribeUpdateFromRemote(UpdateFn fn) { onUpdate_.push_back(std::move(fn)); }
  // The remote sheet answered (or failed).
  void RaiseUpdateFromRemote(bool receivedNewData, const std::string& errorMsg);

 private:
  std::vector<UpdateFn> onUpdate_;
};

class LocalizationPackage {
 public:
  // Loads assets/terms at first use.
  static LocalizationPackage& Get();

  // Null until a source has been loaded.
  const std::string* CurrentLanguage() const { return current_.empty() ? nullptr : &current_; }
  // False when no source knows the language.
  bool SetCurrentLanguage(const std::string& language);
  // The text of a term in the current language; nothing when the term or its
  // text in that language is missing.
  std::optional<std::string> GetTranslation(const std::string& term) const;
  std::vector<std::unique_ptr<LanguageSource>>& Sources() { return sources_; }

  // Every *.csv of a folder as one source; the current language becomes the
  // first column's when none is set. False when the folder holds none.
  bool LoadFolder(const std::filesystem::path& dir);
  LanguageSource& AddSource(const std::string& name);
  void Clear();

 private:
  std::vector<std::unique_ptr<LanguageSource>> sources_;
  std::string current_;
};

// Splits one CSV line into fields ("" quotes, "" inside quotes).
std::vector<std::string> SplitCsvLine(const std::string& line);

}  // namespace localization

class ActorLocalizationManager : public engine::Actor {
 public:
  static inline engine::Ref<ActorLocalizationManager> inst;
  bool onUpdateFromGoogle = false;

  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override {}
  // The package's callback when its source was updated from the remote sheet.
  void UpdateFromGoogle(localization::LanguageSource& source, bool receivedNewData, const std::string& errorMsg);

 private:
  engine::Routine CoWait();
  engine::RoutineHandle wait_;
};
