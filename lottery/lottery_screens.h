#pragma once
// Registers the lottery's screens by class name: the set-up, the run screen and the history.

void registerLotteryScreens();
