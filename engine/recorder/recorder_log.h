#pragma once
// Log lines of the recorder: one tag per layer, failures prefixed with function and line.

#include "platform/base/log.h"

inline constexpr const char* kRecorderTag = "QK_libeffect_Effects";
inline constexpr const char* kRecorderSourceTag = "QK_Recorder_Source";

#define XREC_LOG(fmt, ...) ::platform::logf("%s " fmt, kRecorderTag, ##__VA_ARGS__)
#define XREC_FAIL(fmt, ...) \
  ::platform::logLevelf(::platform::LogLevel::Warn, "%s [FU:%s][LI:%d] " fmt, kRecorderTag, __func__, __LINE__, ##__VA_ARGS__)
#define XSRC_LOG(fmt, ...) ::platform::logf("%s " fmt, kRecorderSourceTag, ##__VA_ARGS__)
#define XSRC_FAIL(fmt, ...) \
  ::platform::logLevelf(::platform::LogLevel::Warn, "%s [FU:%s][LI:%d] " fmt, kRecorderSourceTag, __func__, __LINE__, ##__VA_ARGS__)
