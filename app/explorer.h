#pragma once
// A user who presses everything: signs in, then walks the application breadth-first. On each
// screen it lists every visible, enabled control (buttons, switches, segments, cells, chips,
// bar items, alert buttons, and the buttons, switches and fields inside a list's rows), taps
// each, types a set of texts into each field, turns pickers, scrolls lists, rotates the device
// and goes back; each new screen joins the queue with the path of taps that reached it. A control
// that holds controls (a sheet over the screen, whose ground is a button) is a part: its controls
// are named within it and get taps of its own, and when one of them closes it before the others
// were tapped, the tap that showed it opens it again. The rows of a list stand for
// each other: three of a class are tapped (a text not tapped yet first), more of texts not tapped yet
// while those that opened a screen each opened one of its own (a menu, a form).
// Once a screen's taps are over, each control tapped once gets a second tap (those that left the
// screen last); after the walk, what is still tapped once (a sheet's control, a visit cut short)
// gets its second tap from its screen's path. The binding form is also taken with another
// country chosen, to the verify screen of that region. Screens
// the taps never reach are opened through the screen registry (and said to be). Each camera
// then goes live from the set-up screen and its live screen is walked (chat lines, their
// popups, the panels), then stopped as a streamer stops it, to its summary. Then it taps at
// random, from a seed that it prints, for the given minutes; each draw is among targets in the
// order of their identities, a control's weight falling with the square of its taps so far. At
// the end it lists the screens and the parts (popups, panels, bars, sheets, summaries, the live
// screens' overlays, the emoticon keyboard) it reached.
//
// The main thread's silence is counted without the time it waited for a processor (a loaded
// machine); a silence in which it slept on a lock or a synchronous call says that it waited on
// another thread, with its stack. A main thread silent past a bound (10 s; 30 s in the
// sanitizers' builds) has stopped for good: the watch reports it from its own thread, with every
// thread's stack and the path, and ends the run with status 1.
//
// A run may walk one region of the application instead (app/explore/regions.h): it reaches the
// region's root through taps from the set-up screen, walks the region's screens and leaves those
// of other regions alone; a live region goes live with its camera only.
//
// Findings: the main thread not answering for over 2 s, a progress overlay that blocks every
// touch for over 10 s, an alert that no button dismisses, a screen with no control and no way
// back, a back control that leaves the screen as it was or lands elsewhere than on the screen
// below, a screen whose openings keep growing the memory held, an error-level log line, an enabled
// control whose first tap changes nothing a person could notice (no screen, view, text, picture,
// focus, keyboard, control state, page load or request; unless it shows nothing or the walk's
// table in app/explore/regions.h says why; a control inside a list's row too), a view a closed
// screen or popup left on the window (with the steps since the set-up screen it showed over), a
// screen that shows more at each opening (a list's rows, its texts) with no change the walk made
// between (what the simulator changes while it stays open aside), a step the walk meant to take
// and could not. Each prints
// the path of steps since the set-up screen (the causing one last) and a PNG, and writes the path
// to a file that --replay takes again (with the state it starts from, the account it signed in
// as, and the finding; a replay that cannot take a step fails the run). The screens reached only
// from the registry get the memory pass too; the pass names every screen it could not judge. The code lies in app/explore/. Targets are named by identity (class, identifier, index),
// never by the text they show, so a path finds them again. A crash or sanitizer error ends the
// process; the last "act" line printed is the tap that did it. ZVLIVE_EXPLORE_FIRST_FINDING set in
// the environment ends the run at the first finding. The explorer's own lines never hold the main
// thread on a reader that stopped reading: they are dropped instead (see say in session.h).

#include <cstdint>
#include <memory>
#include <string>

struct ExplorerOptions {
  std::string account, password;
  std::string snapshotDir = "zvlive-explore";
  uint64_t seed = 0;
  double randomMinutes = 2;
  int tapsPerScreen = 30;  // in the walk; rotations and the way back come on top
  // A finding's path file: its steps are taken again instead of the walk.
  std::string replayFile;
  // One region of the application (app/explore/regions.h) walked instead of the whole: reached
  // through taps from the set-up screen, its screens walked, the rest left alone.
  std::string region;
};

// Runs on the main thread, driving the main run loop itself, until done or stopped; 0 when
// nothing was found.
int runExplorer(const ExplorerOptions& options);
// Ends the run after the action under way (any thread).
void stopExplorer();
