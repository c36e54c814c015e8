#pragma once
// Resources: data a program registers by type and by name or number under a
// module instance, found and read back the platform's way. The game registers
// none; tests do. Loop thread only.
#include <cstdint>
#include <vector>

namespace platform {

using ModuleInstance = uintptr_t;

// A resource is named by text or by a number passed in place of the text
// pointer: a value whose high 16 bits are 0 is a number.
inline bool IsIntResource(const void* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
inline const char* MakeIntResource(uint16_t number) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(number));
}

// Adds (or replaces) a resource; names and types are compared without case.
void RegisterResource(ModuleInstance module, const char* type, const char* name, std::vector<uint8_t> data);
// Forgets every resource of the module.
void UnregisterResources(ModuleInstance module);

struct ResourceEntry;
using HRsrc = const ResourceEntry*;
using HGlobal = const ResourceEntry*;

HRsrc FindResource(ModuleInstance module, const char* name, const char* type);  // null when absent
HGlobal LoadResource(ModuleInstance module, HRsrc resource);                     // null for a null resource
const uint8_t* LockResource(HGlobal loaded);  // the data; null for a resource with no bytes
uint32_t SizeofResource(ModuleInstance module, HRsrc resource);
bool FreeResource(HGlobal loaded);

}  // namespace platform
