/*
 * Gives the set-up screen tests a simulator-backed screen fixture. SetUp copies the simulator's
 * "anchor" room into the shared session store, so every screen opened afterwards reads that room
 * as the current one. Shown texts pass through zv::received::shown with the field kind that bounds
 * them, while ids are copied as plain strings.
 */
#pragma once
// The set-up screens against the simulator, with the streamer's room as the session's room.

#include "foundation/api/models.h"
#include "foundation/api/session_store.h"
#include "setup/setup_screens.h"
#include "tests/support/ui/sim_screen_test.h"

class SetupTest : public testsupport::SimScreenTest {
 protected:
  SetupTest() : SimScreenTest(true) {}

  void registerScreens() override { registerSetupScreens(); }

  void SetUp() override {
    // The base set-up runs first, so the simulator exists before its room is read.
    SimScreenTest::SetUp();
    auto room = std::make_shared<ZVRoomModel>();
    const platform::Json simRoom = sim_->room("anchor");
    room->room_id = zv::received::Id(simRoom["room_id"].get<std::string>());
    room->room_name = zv::received::shown(simRoom["room_name"].get<std::string>(), zv::received::Field::Broadcast);
    room->cate_id = simRoom["cate_id"].get<std::string>();
    room->game_name = zv::received::shown(simRoom["game_name"].get<std::string>(), zv::received::Field::Name);
    room->child_id = simRoom["child_id"].get<std::string>();
    room->child_name = zv::received::shown(simRoom["child_name"].get<std::string>(), zv::received::Field::Name);
    ZVSessionStore::sharedInstance().setZvRoomModel(room);
  }

  // Reads back through the same singleton, so a test sees any change the screen under test made to
  // the room.
  static std::shared_ptr<ZVRoomModel> sessionRoom() { return ZVSessionStore::sharedInstance().zvRoomModel(); }
};

using testsupport::SimRootStandIn;
