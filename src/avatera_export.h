#pragma once

// What libavatera.so exports. Every layer is compiled with hidden symbols by default, so a
// host, the demo, the benchmarks, the host test and the Python module (all of which link the
// shared library) see only what is marked AVATERA_API, and calls inside the library need not
// go through its symbol table.
//
// Mark every class, struct, free function and global variable that a header declares:
//   class AVATERA_API MeCtGaze : public MeController { ... };
//   AVATERA_API GmVec operator*(const GmVec& v, const GmQuat& q);
//   extern AVATERA_API GmOutput gm_console;
// Nothing else needs it: members and nested classes follow their class, and inline functions
// and templates defined in a header are compiled into whoever uses them. Only code the library
// alone uses may stay unmarked: what lives in one .cpp file, and a helper header that only the
// library's own .cpp files include, which says so on a line starting "// Not exported:"
// (skeleton/sk_pose_math.h).
//
// A forgotten mark fails loudly: the test HostExports.EveryHeaderDeclarationIsMarked names the
// file and line (tests/host/check_exports.py), and a program outside the library that uses
// the declaration no longer links ("undefined reference"). The layer test programs link the
// layer archives, not the shared library, and would not notice.
#if defined(__GNUC__)
#define AVATERA_API __attribute__((visibility("default")))
#else
#define AVATERA_API
#endif
