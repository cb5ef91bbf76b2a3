#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class AvCommandManager;

// What the relay and text back-ends share in reading their documents and reaching the scene.

// Decimal text of a document; empty text gives fallback, text that is no finite number 0.
AVATERA_API float speechDecimal(const std::string& text, float fallback);
// An attribute as UTF-8, empty when absent.
AVATERA_API std::string speechAttribute(const XERCES_CPP_NAMESPACE::DOMElement* element,
                                        const XMLCh* name);
// The scene's command manager and simulation time (null and 0 without a scene).
AVATERA_API AvCommandManager* speechCommandManager();
AVATERA_API double speechSceneTime();
