/*
 * CGIS_MapContainer.cpp — see sde/CGIS_MapContainer.h.
 */
#include "sde/CGIS_MapContainer.h"

#include "sde/CGIS_LoadForBreadthIndex.h"
#include "sde/CGIS_LoadForDistrict.h"
#include "sde/CGIS_LoadForPOIName.h"
#include "sde/CGIS_LoadForRutName.h"
#include "sde/CGIS_LoadForTmcLoc.h"

namespace sde {

namespace {

/* Factories of the kinds later subsystems bring (constant-initialised, so
 * registrations made while libraries load find them ready). */
PFN_CREATE_LOADER s_factories[EN_LOADER_COUNT] = {};

// This list must hold the same kinds as the case labels in GetLoader. A kind with its own case
// never reaches s_factories, so a factory registered for it would have no effect.
bool IsBuiltIn(int kind) {
  return kind == EN_LOADER_RUTNAME || kind == EN_LOADER_POINAME || kind == EN_LOADER_BREADTHINDEX ||
         kind == EN_LOADER_DISTRICT || kind == EN_LOADER_TMCLOC;
}

}  // namespace

CGIS_MapContainer::CGIS_MapContainer(CMapDataMng* owner) : m_pOwner(owner), m_pLoaders() {}

CGIS_MapContainer::~CGIS_MapContainer() {
  for (IGIS_Tool*& loader : m_pLoaders) {
    delete loader;
    loader = nullptr;
  }
}

// Makes the loader on the first request and returns the same object from then on. The container
// owns it and deletes it in its destructor, so callers must not. The lock covers both the test and
// the creation, so two threads asking for one kind cannot make two loaders.
IGIS_Tool* CGIS_MapContainer::GetLoader(int kind) {
  if (kind < 0 || kind >= EN_LOADER_COUNT) return nullptr;
  std::lock_guard<std::mutex> hold(m_lock);
  IGIS_Tool*& slot = m_pLoaders[kind];
  if (slot) return slot;
  switch (kind) {
    case EN_LOADER_RUTNAME: slot = new CGIS_LoadForRutName(m_pOwner); break;
    case EN_LOADER_POINAME: slot = new CGIS_LoadForPOIName(m_pOwner); break;
    case EN_LOADER_BREADTHINDEX: slot = new CGIS_LoadForBreadthIndex(m_pOwner); break;
    case EN_LOADER_DISTRICT: slot = new CGIS_LoadForDistrict(m_pOwner); break;
    case EN_LOADER_TMCLOC: slot = new CGIS_LoadForTmcLoc(m_pOwner); break;
    // A null result leaves the slot empty, so a later call tries again and succeeds once a factory
    // has been registered.
    default: slot = s_factories[kind] ? s_factories[kind](m_pOwner) : nullptr; break;
  }
  return slot;
}

// Returns 1 when the entry is stored and 0 when the kind is out of range or built in. A null
// factory is accepted and clears the entry, while loaders already made stay in their containers.
int CGIS_MapContainer::RegisterLoaderFactory(int kind, PFN_CREATE_LOADER factory) {
  if (kind < 0 || kind >= EN_LOADER_COUNT || IsBuiltIn(kind)) return 0;
  s_factories[kind] = factory;
  return 1;
}

}  // namespace sde
