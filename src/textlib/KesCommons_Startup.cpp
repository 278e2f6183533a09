// The library's start-up and shutdown: the release list of global objects, system and program
// information.
#include "textlib/KesCommons_Startup.h"

#include <time.h>

#include <vector>

namespace kes {

uint64_t GetTickCount64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

TKesObjectList* GarbageCollector = nullptr;
bool GarbageCollectorFreeing = false;

namespace {

struct FreeAndNilEntry {
  void* variable;
  void (*release)(void*);
};

// The variables recorded for release, in registration order. Never freed itself: it must
// outlive every static destructor that might still register.
std::vector<FreeAndNilEntry>& free_and_nil_list() {
  static auto* list = new std::vector<FreeAndNilEntry>;
  return *list;
}

}  // namespace

void GarbageCollectorRegister(void* InstanceVariable, void (*release)(void*)) {
  free_and_nil_list().push_back({InstanceVariable, release});
}

void GarbageCollectorFree() {
  if (GarbageCollectorFreeing) return;
  GarbageCollectorFreeing = true;
  if (GarbageCollector != nullptr) GarbageCollector->ClearFromLast();
  auto& list = free_and_nil_list();
  while (!list.empty()) {
    const FreeAndNilEntry e = list.back();
    list.pop_back();
    e.release(e.variable);
  }
  list.shrink_to_fit();
}

}  // namespace kes
