// Stream addresses in the log: the key goes in every form an RTMP address takes.
#include <gtest/gtest.h>

#include "platform/base/log.h"

TEST(MaskUrl, TheStreamKeyGoesInEveryForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"rtmp://push.example.com/live/KEY123", "rtmp://push.example.com/live/***"},
      {"rtmp://push.example.com/live/KEY123?auth=SECRET", "rtmp://push.example.com/live/***"},
      {"rtmp://push.example.com/KEY123", "rtmp://push.example.com/***"},
      {"rtmp://push.example.com:1935/KEY123?auth=SECRET", "rtmp://push.example.com:1935/***"},
      {"rtmp://push.example.com/live?KEY123", "rtmp://push.example.com/***"},
      {"rtmp://push.example.com?KEY123", "rtmp://push.example.com/***"},
      {"rtmp://push.example.com#KEY123", "rtmp://push.example.com/***"},
      {"rtmp://user:SECRET@10.0.0.1:1935/app/KEY123", "rtmp://10.0.0.1:1935/app/***"},
      {"rtmp://push.example.com/", "rtmp://push.example.com/"},
      {"rtmp://push.example.com", "rtmp://push.example.com"},
      {"/local/file.flv", "<local>"},
  };
  for (const auto& [in, out] : cases) {
    const std::string masked = platform::maskUrl(in);
    EXPECT_EQ(masked, out) << in;
    EXPECT_EQ(masked.find("KEY123"), std::string::npos) << in;
    EXPECT_EQ(masked.find("SECRET"), std::string::npos) << in;
  }
}
