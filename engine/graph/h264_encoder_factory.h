#pragma once
// Which H.264 encoder a system gets: below system version 8.0 (compared numerically, so "10.0"
// is above it) the file-writer encoder, otherwise the compression-session encoder.

#include <memory>
#include <string_view>

#include "engine/graph/interfaces.h"

namespace avgraph {

// <0, 0, >0 like strcmp, comparing dot-separated numbers ("7.1" < "8.0" < "10.0" == "10").
int compareVersionsNumerically(std::string_view a, std::string_view b);

// Builds the encoder for the system version in the settings ("app.system_version").
std::shared_ptr<IEncoder> makeH264Encoder(int width, int height, int fps, int bitrate);
bool usesFileWriterEncoder(std::string_view systemVersion);

}  // namespace avgraph
