/*
 * Holds the single process-wide release hook and passes it each marked object that is being
 * destroyed.
 */
#include "gm/av_referable.h"

namespace {

AvReferable::ReleaseHook g_releaseHook = nullptr;

}  // namespace

void AvReferable::setReleaseHook(ReleaseHook hook) { g_releaseHook = hook; }

AvReferable::ReleaseHook AvReferable::releaseHook() { return g_releaseHook; }

void AvReferable::released() const {
  // Cleared first, so the hook already sees isReferenced() as false.
  _referenced = false;
  if (g_releaseHook) g_releaseHook(this);
}
