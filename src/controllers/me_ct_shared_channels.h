#pragma once

#include <memory>

#include "avatera_export.h"
#include "skeleton/sk_channel_array.h"

// Controllers made alike (one for each character of a skeleton or face definition) declare the
// same channels: they may hold one list between them instead of a copy each. A shared list is
// read-only; nothing changes a controller's channels through controller_channels().
//
// The list equal to channels (names, types and joint links, in order) that a holder has now,
// else a copy of channels, which later calls find while anyone holds it.
AVATERA_API std::shared_ptr<SkChannelArray> me_ct_shared_channels(const SkChannelArray& channels);

// Whether the two list the same channels in the same order, joint links included.
AVATERA_API bool me_ct_same_channels(const SkChannelArray& a, const SkChannelArray& b);
