#include "render/avm_texture_manager.h"

#include "gm/gm_model.h"

namespace {

AvmTextureManager* g_manager = nullptr;

void loadForModel(int type, const std::string& name, const std::string& path) {
  AvmTextureManager::singleton().loadTexture(type, name, path);
}

}  // namespace

AvmTextureManager& AvmTextureManager::singleton() {
  if (!g_manager) g_manager = new AvmTextureManager;
  return *g_manager;
}

void AvmTextureManager::destroy_singleton() {
  delete g_manager;
  g_manager = nullptr;
}

void AvmTextureManager::loadTexture(int type, const std::string& name, const std::string& path) {
  Table& t = table(type);
  if (t.count(name)) return;
  auto texture = std::make_unique<AvmTexture>(name);
  // A texture whose image cannot be read is still registered, without pixels, so that a
  // viewer finds the name and draws the surface untextured.
  texture->loadImage(path);
  t.emplace(name, std::move(texture));
}

AvmTexture* AvmTextureManager::findTexture(int type, const std::string& name) const {
  const Table& t = table(type);
  auto it = t.find(name);
  return it == t.end() ? nullptr : it->second.get();
}

void AvmTextureManager::installAsModelTextureLoader() { GmModel::setTextureLoader(&loadForModel); }

void AvmTextureManager::updateTexture() {
  for (Table& t : _tables) {
    for (auto& entry : t) entry.second->buildTexture();
  }
}
