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
  ComponentSaveLayerCharacters loaded;
  if (!Core::HelperComponentSave::Load(loaded, kFileName)) {
    component.namePetSelectedPlayer = PetName(id_name_pets::id_name_dog);
    return false;
  }
  component.namePetSelectedPlayer = std::move(loaded.namePetSelectedPlayer);
  component.dictNamePetBuy = std::move(loaded.dictNamePetBuy);
  return true;
}
