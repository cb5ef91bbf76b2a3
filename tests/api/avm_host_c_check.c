/* The C interface from C: a C11 compiler takes the public header on its own, and a fresh
   process counts its handles from 1. Exits 0 when every check holds. */
#include "api/avm_host.h"

#include <stdio.h>

_Static_assert(sizeof(bool) == 1, "bool results are one byte");

static int failures = 0;

static void check(int holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "avm_host_c_check: %s\n", what);
  ++failures;
}

static int ignoreLine(const char* message, int level) {
  (void)message;
  (void)level;
  return 0;
}

int main(void) {
  const int first = AVM_CreateAVM();
  const int second = AVM_CreateAVM();
  check(first == 1, "the first handle is 1");
  check(second == 2, "the second handle is 2");
  check(AVM_Shutdown(first), "shutting down handle 1");
  check(AVM_CreateAVM() == 3, "after handle 1 went the next is 3");
  check(AVM_GetNumberOfCharacters(99) == -1, "no handle 99: -1 characters");
  check(AVM_GetNumberOfCharacters(second) == 0, "no characters yet");
  check(AVM_SetLogMessageCallback(ignoreLine), "the first log callback installs the listener");
  check(!AVM_SetLogMessageCallback(ignoreLine), "the second only replaces the callback");
  check(AVM_Shutdown(second) && AVM_Shutdown(3), "shutting down handles 2 and 3");
  if (failures == 0) printf("avm_host_c_check: all checks hold\n");
  return failures == 0 ? 0 : 1;
}
