/*
 * Base behaviour for attributes, with write, read and copy as empty defaults.
 */
#include "gm/av_attribute.h"

#include "gm/av_attribute_info.h"

// Without this link the metadata setters would have no observers to notify.
AvAttribute::AvAttribute() { _info.setAttribute(this); }

AvAttribute::AvAttribute(const std::string& name) : AvAttribute() { _name = AvAttributeText(name); }

AvAttribute::~AvAttribute() = default;

std::string AvAttribute::write() { return std::string(); }

void AvAttribute::read() {}

AvAttribute* AvAttribute::copy() { return nullptr; }
