/*
 * Keeps resources in one process-wide list and finds them by a linear search over module, type and
 * name. Registration and lookup both pass names through Key, which gives text and numbers a common
 * string form, so plain string comparison is enough.
 */
#include "platform/files/resources.h"

#include <cctype>
#include <list>
#include <string>

namespace platform {

namespace {

struct ResourceEntry {
  ModuleInstance module;
  std::string type;  // upper case
  std::string name;  // upper case, or "#<number>" for a number
  std::vector<uint8_t> data;
};

// A list keeps entries in place, so looked-up data stays valid while others are added.
std::list<ResourceEntry>& Registry() {
  static std::list<ResourceEntry> entries;
  return entries;
}

std::string Key(const char* name) {
  // Must come before any use as text, since a number is no readable address. The number 5 becomes
  // "#5", the same key as the text "#5".
  if (IsResourceNumber(name)) {
    std::string key = "#";
    key += std::to_string(reinterpret_cast<uintptr_t>(name));
    return key;
  }
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

void RegisterResource(ModuleInstance module, const char* type, const char* name, std::vector<uint8_t> data) {
  std::string t = Key(type), n = Key(name);
  for (ResourceEntry& e : Registry()) {
    if (e.module == module && e.type == t && e.name == n) {
      // The entry itself stays in place, but bytes read through an earlier lookup are replaced.
      e.data = std::move(data);
      return;
    }
  }
  Registry().push_back(ResourceEntry{module, std::move(t), std::move(n), std::move(data)});
}

void UnregisterResources(ModuleInstance module) {
  Registry().remove_if([module](const ResourceEntry& e) { return e.module == module; });
}

const std::vector<uint8_t>* LookUpResource(ModuleInstance module, const char* type, const char* name) {
  // Null would otherwise count as the number 0 and be searched for as "#0".
  if (name == nullptr || type == nullptr) return nullptr;
  std::string t = Key(type), n = Key(name);
  for (const ResourceEntry& e : Registry()) {
    if (e.module == module && e.type == t && e.name == n) return &e.data;
  }
  return nullptr;
}

}  // namespace platform
