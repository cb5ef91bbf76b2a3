/*
 * Gives back one reference; the object must come from new, since the last release deletes it.
 */
#include "gm/gm_shared_class.h"

void GmSharedClass::unref() {
  if (_ref <= 0) return;
  if (--_ref == 0) delete this;
}
