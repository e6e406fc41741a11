/*
 * Ties the pet choice and the owned pets to their stored field names, and writes them to or reads
 * them from one named file.
 */
#include "islands/save_characters.h"

const save::Schema<ComponentSaveLayerCharacters>& ComponentSaveLayerCharacters::SaveSchema() {
  static const save::Schema<ComponentSaveLayerCharacters> schema{
      save::Field("namePetSelectedPlayer", &ComponentSaveLayerCharacters::namePetSelectedPlayer),
      save::Field("dictNamePetBuy", &ComponentSaveLayerCharacters::dictNamePetBuy),
  };
  return schema;
}

bool SaveLayerCharacters::Write(const ComponentSaveLayerCharacters& component) {
  return Core::HelperComponentSave::Save(component, kFileName);
}

bool SaveLayerCharacters::Read(ComponentSaveLayerCharacters& component) {
  // Loading into a scratch component keeps half-read values out of the live one. It starts from
  // the default pets, so a pet the file does not mention keeps its default entry.
  ComponentSaveLayerCharacters loaded;
  const save::LoadResult got = Core::HelperComponentSave::TryLoad(loaded, kFileName);
  if (got == save::LoadResult::NoAccess) return false;  // the file stays unread, and so do the live choices
  if (got != save::LoadResult::Loaded) {
    component.namePetSelectedPlayer = PetName(id_name_pets::id_name_dog);
    return false;
  }
  component.namePetSelectedPlayer = std::move(loaded.namePetSelectedPlayer);
  component.dictNamePetBuy = std::move(loaded.dictNamePetBuy);
  return true;
}
