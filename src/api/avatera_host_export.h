#ifndef AVATERA_API_AVATERA_HOST_EXPORT_H
#define AVATERA_API_AVATERA_HOST_EXPORT_H

/* What the host interface exports from libavatera.so. Marked explicitly, so that the C functions
   and the engine object stay visible whatever the library's default symbol visibility is. Plain
   preprocessor text: the C header includes it. */
#if defined(__GNUC__)
#define AVATERA_HOST_API __attribute__((visibility("default")))
#else
#define AVATERA_HOST_API
#endif

#endif
