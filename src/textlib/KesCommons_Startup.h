// The library's start-up and shutdown: the release list of global objects, system and program
// information.
#pragma once

#include <cstdint>
#include <string>

#include "textlib/KesCommons_Lists.h"
#include "textlib/KesTypes.h"

namespace kes {

// Milliseconds of a monotonic clock since an arbitrary start (the system's boot).
uint64_t GetTickCount64();

// Objects freed at shutdown, last first (owning).
extern TKesObjectList* GarbageCollector;
// True once the release at shutdown has started.
extern bool GarbageCollectorFreeing;

// Records a global variable whose object is freed, and the variable set to null, at shutdown;
// variables are released last registered first.
void GarbageCollectorRegister(void* InstanceVariable, void (*release)(void* InstanceVariable));

template <class T>
void GarbageCollectorFreeAndNil(T*& InstanceVariable) {
  GarbageCollectorRegister(&InstanceVariable, [](void* v) {
    T*& var = *static_cast<T**>(v);
    T* o = var;
    var = nullptr;
    delete o;
  });
}

// Stores Instance in the variable and records the variable for release at shutdown.
template <class T>
void GarbageCollectorFreeAndNil(T*& InstanceVariable, T* Instance) {
  InstanceVariable = Instance;
  GarbageCollectorFreeAndNil(InstanceVariable);
}

// The release at shutdown, once: the GarbageCollector objects last to first, then the recorded
// variables last to first.
void GarbageCollectorFree();

}  // namespace kes
