#pragma once
// Registers the account screens in the screen registry (called once at start-up).

void registerAccountScreens();
