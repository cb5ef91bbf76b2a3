#pragma once

#include <string>

#include "avatera_export.h"
#include "python/av_pybind.h"

class AvReferable;

// Python objects that refer to engine objects without owning them, and Python objects that
// engine registries hold without owning them.
//
// References: every engine object handed to Python by reference is marked (AvReferable) and
// remembered with the address its Python object stands for. When the engine deletes it, those
// Python objects are emptied and forgotten by pybind11, so using one raises RuntimeError and a
// new engine object at the same address gets a Python object of its own.
// (What the emptied objects point at is internal; isStale tells them apart.)
//
// Pins: an object created in Python and given to an engine registry that does not own it (a
// script, an event handler, a service, the character listener) is kept alive while it is
// registered, so that a script may hand over a temporary. A pin belongs to the registry's
// owner and goes with it; one the engine drops on its own is released when its key is
// registered again through Python or when the owner goes.
namespace AVPY_NAMESPACE {

// True for the value of a Python object whose engine object is gone (or a base-class pointer
// derived from it).
AVATERA_API bool isStale(const void* value);

// Called by the result conversion of every method that returns an engine object by reference.
AVATERA_API void trackReference(const AvReferable* object, pybind11::handle instance);

// True for a Python object that owns its engine object (created from Python); false for one
// that refers to an engine object.
AVATERA_API bool isPythonOwned(pybind11::handle object);
// Keeps object alive under (owner, key) when Python owns it, replacing what was pinned there;
// an object Python does not own just drops the old pin.
AVATERA_API void pin(const AvReferable* owner, const std::string& key, pybind11::handle object);
AVATERA_API void unpin(const AvReferable* owner, const std::string& key);
// Installs the release hook; the interpreter start-up and the extension module call it once.
AVATERA_API void startTracking();
// At interpreter exit: the hook goes and every pin is released while Python still runs.
AVATERA_API void stopTracking();

}  // namespace avpy
