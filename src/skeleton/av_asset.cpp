/*
 * Starts assets as not loaded; load and unload do nothing here.
 */
#include "skeleton/av_asset.h"

AvAsset::AvAsset() : _loaded(false) {}

void AvAsset::load() {}

void AvAsset::unload() {}
