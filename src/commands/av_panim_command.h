#pragma once

#include <string>

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// "panim": the text interface to parameterized animation. The "state" forms build a state
// (motions with key times, parameters, triangles, tetrahedrons); the character forms drive a
// character's parameterized-animation controller:
//   panim state <name> cycle <b> <n> <motion>×n <k> <key>…
//   panim state <name> parameter 1D|2D|3D <m> { <motion> <value>×d }×m
//   panim state <name> triangle <m> { <motion>×3 }×m
//   panim state <name> tetrahedron <m> { <motion>×4 }×m
//   panim schedule char <c> state <s> loop <b> playnow <b> additive <b> joint <j> [<value>…]
//   panim unschedule char <c>
//   panim update char <c> <weight>…
//   panim updatestate char <c> <parameter>…
//   panim basename char <c> <joint>
// Steering and BML locomotion build schedule lines, so that form is also an internal protocol.
AVATERA_API int panim_cmd_func(gmArgBuffer& args, AvCommandManager* manager);

// A motion parameter measured from the motion itself: spec is <skeleton>|<kind> (speed1,
// speed2, angular1, angular2, transitionx, transitiony, transitionz, avgrooty; any other kind
// is speed1), measured between the two motion-local times with the joint "base". -9999 when
// spec is no measurement (no "|", an unknown skeleton or motion).
AVATERA_API double parseMotionParameters(const std::string& motionName, const std::string& spec,
                                         double startTime, double endTime);

AVATERA_API void registerPanimCommand(AvCommandManager& manager);
