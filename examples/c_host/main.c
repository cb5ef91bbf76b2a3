/* A C host on the installed engine: starts it, loads the BVH files of Debian's assimp-testmodels
   package through a Python statement, makes a character with "char <name> init", shows its clip
   through the motion player frame by frame for two seconds and prints the character's hip
   channels, read back through AVM_GetCharacter, every quarter second.

   Build it against an installed engine (build_and_run.sh does both):
     cmake -S examples/c_host -B build-example -DCMAKE_PREFIX_PATH=<prefix>
     cc -std=c11 main.c $(pkg-config --cflags --libs avatera) \
        -Wl,-rpath,$(pkg-config --variable=libdir avatera)
   Without the runpath (-Wl,-rpath) a prefix outside the loader's search needs
   LD_LIBRARY_PATH=<prefix>/lib to start.

   Usage: avatera_example_c_host [BVH folder] */
#include <stdio.h>
#include <string.h>

#include "api/avm_host.h"

enum { kFramesPerSecond = 60, kSeconds = 2 };
static const double kMotionFramesPerSecond = 120.0; /* 01_01 was captured at 120 fps */

static int onLogLine(const char* message, int level) {
  /* Errors and warnings only: the information lines are many. */
  if (level == 1 || level == 2) fprintf(stderr, "%s%s", level == 1 ? "[error] " : "[warning] ", message);
  return 0;
}

static int jointIndex(const AVM_CharacterFrameData* frame, const char* name) {
  for (int i = 0; i < frame->numJoints; ++i)
    if (strcmp(frame->jnames[i], name) == 0) return i;
  return -1;
}

int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : "/usr/share/assimp/models/BVH";
  AVM_SetLogMessageCallback(onLogLine);
  const int handle = AVM_CreateAVM();
  if (!AVM_Init(handle, "", false)) fprintf(stderr, "example: part of the start-up failed\n");

  char statement[4200];
  snprintf(statement, sizeof statement, "scene.addAssetPath('motion', %s%s%s); scene.loadAssets()",
           "'", folder, "'");
  if (!AVM_ExecutePython(handle, statement) ||
      !AVM_ProcessParlos(handle, "char", "walker init 01_01.bvh human") ||
      !AVM_ProcessParlos(handle, "motionplayer", "walker on")) {
    fprintf(stderr, "example: the character could not be made (see the log above)\n");
    AVM_Shutdown(handle);
    return 1;
  }

  AVM_CharacterFrameData frame;
  AVM_InitCharacter(handle, "walker", &frame);
  int status = 0;
  for (int f = 0; f <= kSeconds * kFramesPerSecond; ++f) {
    const double time = (double)f / kFramesPerSecond;
    char show[64];
    snprintf(show, sizeof show, "walker 01_01 %.3f", time * kMotionFramesPerSecond);
    if (!AVM_ProcessParlos(handle, "motionplayer", show) || !AVM_Update(handle, time) ||
        !AVM_GetCharacter(handle, "walker", &frame)) {
      status = 1;
      break;
    }
    if (f % (kFramesPerSecond / 4) != 0) continue;
    /* Local channel values: the hips' offset from the character's place is not in them. */
    const int hips = jointIndex(&frame, "Hips");
    if (hips < 0) {
      status = 1;
      break;
    }
    printf("%4.2f s  Hips channels (%.2f, %.2f, %.2f)  rotation w %.3f\n", time, frame.jx[hips],
           frame.jy[hips], frame.jz[hips], frame.jrw[hips]);
  }
  if (status == 0)
    printf("C example animated walker: %d joints over %d s\n", frame.numJoints, kSeconds);
  AVM_ReleaseCharacter(&frame);
  AVM_Shutdown(handle);
  return status;
}
