#include "platform/base/settings.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#ifndef ZV_RESOURCES_DIR
#define ZV_RESOURCES_DIR "resources"
#endif

namespace platform {
namespace {

std::mutex gMutex;
std::shared_ptr<const Json> gDocument;

bool readJsonFile(const std::string& path, Json* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot open settings file " + path;
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  Json parsed = Json::parse(buffer.str(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    if (error) *error = "settings file " + path + " is not a JSON object";
    return false;
  }
  *out = std::move(parsed);
  return true;
}

bool build(const std::string& overridePath, Json* out, std::string* error) {
  Json doc;
  if (!readJsonFile(Settings::defaultsPath(), &doc, error)) return false;
  if (!overridePath.empty()) {
    Json patch;
    if (!readJsonFile(overridePath, &patch, error)) return false;
    doc.merge_patch(patch);
  }
  *out = std::move(doc);
  return true;
}

std::string envOverride() {
  const char* env = std::getenv("ZVLIVE_SETTINGS");
  return env ? env : "";
}

const Json* find(const Json& doc, std::string_view path) {
  const Json* node = &doc;
  while (!path.empty()) {
    size_t dot = path.find('.');
    std::string key(path.substr(0, dot));
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  }
  return node;
}

}  // namespace

std::string Settings::resourcesDir() {
  const char* env = std::getenv("ZVLIVE_RESOURCES");
  return env && *env ? env : ZV_RESOURCES_DIR;
}

std::string Settings::defaultsPath() { return resourcesDir() + "/settings.default.json"; }

bool Settings::loadFile(const std::string& overridePath, std::string* error) {
  Json doc;
  if (!build(overridePath, &doc, error)) return false;
  std::lock_guard lock(gMutex);
  gDocument = std::make_shared<const Json>(std::move(doc));
  return true;
}

bool Settings::load(int argc, const char* const* argv, std::string* error) {
  std::string path = envOverride();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--settings" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg.rfind("--settings=", 0) == 0) {
      path = std::string(arg.substr(11));
    }
  }
  return loadFile(path, error);
}

std::shared_ptr<const Json> Settings::document() {
  {
    std::lock_guard lock(gMutex);
    if (gDocument) return gDocument;
  }
  Json doc;
  if (!build(envOverride(), &doc, nullptr) && !build("", &doc, nullptr)) doc = Json::object();
  std::lock_guard lock(gMutex);
  if (!gDocument) gDocument = std::make_shared<const Json>(std::move(doc));
  return gDocument;
}

Json Settings::value(std::string_view path) {
  auto doc = document();
  const Json* node = find(*doc, path);
  return node ? *node : Json();
}

std::string Settings::string(std::string_view path, std::string_view fallback) {
  auto doc = document();
  const Json* node = find(*doc, path);
  return node && node->is_string() ? node->get<std::string>() : std::string(fallback);
}

int64_t Settings::integer(std::string_view path, int64_t fallback) {
  auto doc = document();
  const Json* node = find(*doc, path);
  if (!node || !node->is_number()) return fallback;
  return node->is_number_float() ? static_cast<int64_t>(node->get<double>()) : node->get<int64_t>();
}

double Settings::number(std::string_view path, double fallback) {
  auto doc = document();
  const Json* node = find(*doc, path);
  return node && node->is_number() ? node->get<double>() : fallback;
}

bool Settings::boolean(std::string_view path, bool fallback) {
  auto doc = document();
  const Json* node = find(*doc, path);
  return node && node->is_boolean() ? node->get<bool>() : fallback;
}

std::vector<std::string> Settings::strings(std::string_view path) {
  auto doc = document();
  const Json* node = find(*doc, path);
  std::vector<std::string> out;
  if (node && node->is_array()) {
    for (const auto& item : *node) {
      if (item.is_string()) out.push_back(item.get<std::string>());
    }
  }
  return out;
}

void Settings::patchForTests(const Json& patch) {
  auto doc = std::make_shared<Json>(*document());
  doc->merge_patch(patch);
  std::lock_guard lock(gMutex);
  gDocument = std::move(doc);
}

void Settings::resetForTests() {
  Json doc;
  if (!build("", &doc, nullptr)) doc = Json::object();
  std::lock_guard lock(gMutex);
  gDocument = std::make_shared<const Json>(std::move(doc));
}

}  // namespace platform
