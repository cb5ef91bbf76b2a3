/*
 * Creates the "enable" attribute and turns its notifications into setEnable calls; a subject that
 * is not that attribute is ignored.
 */
#include "scene/av_service.h"

#include "gm/bool_attribute.h"

AvService::AvService() {
  createBoolAttribute("enable", false, true, "basic", 5, false, false, false,
                      "Enables or disables the service.");
}

void AvService::notify(AvSubject* subject) {
  auto* attribute = dynamic_cast<BoolAttribute*>(subject);
  if (attribute && attribute->getName() == "enable") setEnable(attribute->getValue());
}
