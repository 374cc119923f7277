#pragma once
// Registers the room set-up screens with the screen registry by class name.

void registerSetupScreens();
