#pragma once
// Registers the account binding screens with the screen registry by class name.

void registerAccountBindingScreens();
