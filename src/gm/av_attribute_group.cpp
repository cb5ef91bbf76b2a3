/*
 * Stores the name; the priority stays 0 until it is set.
 */
#include "gm/av_attribute_group.h"

AvAttributeGroup::AvAttributeGroup(const std::string& name) : _name(name) {}
