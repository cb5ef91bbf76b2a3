/*
 * Anchors the back-ends' interface with one out-of-line virtual destructor.
 */
#include "speech/speech_interface.h"

SpeechInterface::~SpeechInterface() = default;
