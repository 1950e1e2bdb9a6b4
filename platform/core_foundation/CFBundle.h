// Bundles: a folder that ships a module (the unit's shared library, or the executable a host
// links the unit into) together with its resources. A module registers its bundle identifier
// once; lookups find the folder from where the module actually lies on disk.
#pragma once

#include <string>

struct CFBundle {
  std::string identifier;
  std::string directory;  // absolute path of the folder holding the module
};
using CFBundleRef = const CFBundle*;

/// A file path handed to a caller, who frees it with CFRelease.
using CFURLRef = char*;

/// Registers the module that contains `address_in_module` under `identifier`. Later
/// registrations of the same identifier are ignored.
void CFBundleRegisterModule(const char* identifier, const void* address_in_module);

/// The bundle registered under `identifier`, or null when none is (or the module's location
/// cannot be found).
CFBundleRef CFBundleGetBundleWithIdentifier(const char* identifier);

/// The path of the resource `name`.`type` (in `subdirectory` if not null) inside the bundle,
/// as a new CFURLRef, or null when the bundle is null or the resource does not exist.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, const char* name, const char* type,
                                 const char* subdirectory);

/// Frees what a Copy function returned; null is ignored.
void CFRelease(const void* object);
