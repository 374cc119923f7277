#pragma once
// Registers the gift screens that are opened by class name ("zvMyPresentViewController").
void registerGiftsScreens();
