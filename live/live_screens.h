#pragma once
// Registers the live screens that other folders open by class name.
void registerLiveScreens();
