#pragma once
// Registers the danmaku screens that are pushed by class name.

void registerDanmakuScreens();
