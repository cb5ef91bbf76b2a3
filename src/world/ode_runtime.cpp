/*
 * Counts ODE's users: the first acquire installs the log handlers before starting the library, so
 * start-up messages reach them too, and the last release closes it.
 */
#include "world/ode_runtime.h"

#include <ode/ode.h>

#include <cstdio>

#include "gm/kcom_log.h"

namespace {

int useCount = 0;

void reportError(int number, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  LOG("ODE Error %d %s", number, text);
}

}  // namespace

void odeRuntimeAcquire() {
  if (useCount++ > 0) return;
  dSetErrorHandler(&reportError);
  dSetDebugHandler(&reportError);
  dSetMessageHandler(&reportError);
  dInitODE2(0);
}

void odeRuntimeRelease() {
  if (useCount <= 0 || --useCount > 0) return;
  dCloseODE();
}
