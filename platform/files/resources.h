#pragma once
// Resources: data a program registers by type and by name or number under a
// module instance, and looks up again. The game registers none; tests do.
// Loop thread only.
#include <cstdint>
#include <vector>

namespace platform {

using ModuleInstance = uintptr_t;  // whose resources: the program's, or a test's own

// A resource is named by text or by a number passed in place of the text
// pointer: a value whose high 16 bits are 0 is a number.
inline bool IsResourceNumber(const void* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
inline const char* ResourceNumber(uint16_t number) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(number));
}

// Adds (or replaces) a resource; names and types are compared without case.
void RegisterResource(ModuleInstance module, const char* type, const char* name, std::vector<uint8_t> data);
// Forgets every resource of the module.
void UnregisterResources(ModuleInstance module);

// The bytes of a registered resource, or null when there is none. They stay
// valid until the resource is replaced or unregistered.
const std::vector<uint8_t>* LookUpResource(ModuleInstance module, const char* type, const char* name);

}  // namespace platform
