/* The C demo host: drives the engine through its C interface only, as a host written in C does.
   It creates and initialises an engine instance, hears its log lines and character events,
   loads the bundled sample skeleton and motion from memory, creates a character with
   "char <name> init", and runs 600 frames at 60 fps while it shows the sample motion frame by
   frame through the character's motion player; once a second it prints the character's place
   and a few of its joints, read from the character's frame record.

   Usage: avatera_c_demo [data folder [Python library folder]]

   Built against an installed engine through pkg-config, a prefix outside the dynamic loader's
   search (anything but /usr, and /usr/local before ldconfig) needs a runpath, or the program
   stops at start with "libavatera.so.0: cannot open shared object file":
     cc -std=c11 c_demo_host.c $(pkg-config --cflags --libs avatera) -lm \
        -Wl,-rpath,$(pkg-config --variable=libdir avatera)
   (or LD_LIBRARY_PATH=<prefix>/lib at run time). The CMake package sets the runpath itself.

   The joint values of the frame record are local channel values (see avm_host.h): the hips'
   height printed here is their channel value, without their fixed offset of 95 above the
   character's place, where the C++ demo prints the world height (96.5 for 1.5). */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/avm_host.h"

#ifndef AVATERA_DATA_DIR
#define AVATERA_DATA_DIR "data"
#endif
#ifndef AVATERA_PYTHON_LIB
#define AVATERA_PYTHON_LIB ""
#endif

enum { kFrames = 600, kFramesPerSecond = 60 };
static const double kMotionFrameRate = 30.0;
static const double kMotionFrames = 60.0;
/* Slower than recorded, so that the once-a-second reports fall on different frames of the
   two-second loop. */
static const double kPlaybackSpeed = 0.75;
static const char* const kCharacter = "doctor";
static const char* const kShownJoints[] = {"Hips", "Head", "RightShoulder", "RightElbow"};
#define SHOWN_JOINTS (sizeof kShownJoints / sizeof kShownJoints[0])

static long g_channelValues = 0;

/* The engine's log goes to standard error, so that the report stays readable. */
static int onLogLine(const char* message, int level) {
  static const char* const labels[] = {"", "[error] ", "[warning] "};
  fprintf(stderr, "%s%s", level >= 0 && level <= 2 ? labels[level] : "", message);
  return 0;
}

static int onCharacterCreate(int handle, const char* name, const char* objectClass) {
  printf("handle %d: character '%s' (%s) created\n", handle, name, objectClass);
  return 0;
}

static int onCharacterDelete(int handle, const char* name) {
  printf("handle %d: character '%s' deleted\n", handle, name);
  return 0;
}

static int onChannel(int handle, const char* name, const char* channel, float value) {
  (void)handle;
  (void)name;
  (void)channel;
  (void)value;
  ++g_channelValues;
  return 0;
}

/* The whole file, or NULL. */
static char* readFile(const char* folder, const char* name, int* size) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", folder, name);
  FILE* file = fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "c demo: cannot open %s\n", path);
    return NULL;
  }
  char* data = NULL;
  long length = -1;
  if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
  if (length > 0 && length < 0x7fffffff && fseek(file, 0, SEEK_SET) == 0) {
    data = malloc((size_t)length);
    if (data && fread(data, 1, (size_t)length, file) != (size_t)length) {
      free(data);
      data = NULL;
    }
  }
  fclose(file);
  if (!data) fprintf(stderr, "c demo: cannot read %s\n", path);
  *size = (int)length;
  return data;
}

static bool loadAsset(int handle, const char* folder, const char* file, const char* name,
                      bool skeleton) {
  int size = 0;
  char* data = readFile(folder, file, &size);
  if (!data) return false;
  const bool loaded = skeleton ? AVM_LoadSkeleton(handle, data, size, name)
                               : AVM_LoadMotion(handle, data, size, name);
  free(data);
  if (!loaded) fprintf(stderr, "c demo: the engine refused %s/%s\n", folder, file);
  return loaded;
}

static int jointIndex(const AVM_CharacterFrameData* frame, const char* name) {
  for (int i = 0; i < frame->numJoints; ++i)
    if (strcmp(frame->jnames[i], name) == 0) return i;
  return -1;
}

/* The angle of a rotation quaternion, in degrees. */
static double angleDegrees(float w) {
  const double clamped = fabs(w) > 1.0 ? 1.0 : fabs(w);
  return 2.0 * acos(clamped) * 57.29577951308232;
}

static void report(double time, double motionFrame, const AVM_CharacterFrameData* frame,
                   const int* shown) {
  printf("%5.2f s  frame %4.1f  place (%6.2f, %6.2f, %6.2f)", time, motionFrame, frame->x,
         frame->y, frame->z);
  for (size_t j = 0; j < SHOWN_JOINTS; ++j) {
    const int i = shown[j];
    if (i < 0) continue;
    if (j == 0)
      printf("  %s (%6.2f, %6.2f, %6.2f)", kShownJoints[j], frame->jx[i], frame->jy[i],
             frame->jz[i]);
    else
      printf("  %s %5.1f deg", kShownJoints[j], angleDegrees(frame->jrw[i]));
  }
  printf("\n");
}

static int run(int handle, const char* dataDir) {
  if (!loadAsset(handle, dataDir, "skeletons/wave.sk", "wave.sk", true) ||
      !loadAsset(handle, dataDir, "motions/wave.skm", "wave.skm", false))
    return 1;
  char init[64];
  snprintf(init, sizeof init, "%s init wave.sk human", kCharacter);
  char on[64];
  snprintf(on, sizeof on, "%s on", kCharacter);
  if (!AVM_ProcessParlos(handle, "char", init) || !AVM_ProcessParlos(handle, "motionplayer", on)) {
    fprintf(stderr, "c demo: the character could not be created\n");
    return 1;
  }
  printf("%d character(s) in the scene\n", AVM_GetNumberOfCharacters(handle));

  AVM_CharacterFrameData frame;
  if (!AVM_InitCharacter(handle, kCharacter, &frame)) return 1;
  int shown[SHOWN_JOINTS];
  int status = 0;
  for (int f = 0; f <= kFrames && status == 0; ++f) {
    const double time = (double)f / kFramesPerSecond;
    /* The sample is two seconds long: the host loops it. */
    const double motionFrame = fmod(time * kPlaybackSpeed * kMotionFrameRate, kMotionFrames);
    char show[64];
    snprintf(show, sizeof show, "%s wave %.3f", kCharacter, motionFrame);
    if (!AVM_ProcessParlos(handle, "motionplayer", show) || !AVM_Update(handle, time) ||
        !AVM_GetCharacter(handle, kCharacter, &frame)) {
      status = 1;
      break;
    }
    if (f == 0) {
      printf("'%s' has %d joints\n", kCharacter, frame.numJoints);
      for (size_t j = 0; j < SHOWN_JOINTS; ++j) shown[j] = jointIndex(&frame, kShownJoints[j]);
    }
    if (f % kFramesPerSecond == 0) report(time, motionFrame, &frame, shown);
  }
  printf("%ld channel values heard over %d frames\n", g_channelValues, kFrames + 1);
  AVM_ReleaseCharacter(&frame);
  return status;
}

int main(int argc, char** argv) {
  const char* dataDir = argc > 1 ? argv[1] : AVATERA_DATA_DIR;
  const char* pythonLib = argc > 2 ? argv[2] : AVATERA_PYTHON_LIB;

  const int handle = AVM_CreateAVM();
  printf("C demo host: engine handle %d\n", handle);
  /* Before Init, so that what goes wrong in Init is heard too. */
  AVM_SetLogMessageCallback(onLogLine);
  if (!AVM_Init(handle, pythonLib, false))
    fprintf(stderr, "c demo: part of the engine's start-up failed (see its log above)\n");
  AVM_SetListener(handle, onCharacterCreate, onCharacterDelete, NULL, NULL, onChannel);
  printf("Python says %d\n", AVM_PythonCommandInt(handle, "ret = 6 * 7"));

  const int status = run(handle, dataDir);
  AVM_Shutdown(handle);
  printf("C demo host: %s\n", status == 0 ? "done" : "failed");
  return status;
}
