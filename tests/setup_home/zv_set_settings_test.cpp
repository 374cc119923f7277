// The streaming settings of the set-up screen: stored values and their types, the recommended
// marks by network, the pickers and their popup, orientation, record and the free-space line.

#include "setup_home_fixture.h"

#include "platform/net/reachability.h"

namespace setuphome {
namespace {

// Helpers drive the picker sheet. Opening and confirming each wait kPopupSeconds so that the slide
// animation finishes before anything is checked.
class SettingsTest : public SetHomeTest {
 protected:
  std::shared_ptr<recordSelectView> openPicker(zvSetViewController& vc, ui::Button& button) {
    EXPECT_TRUE(h.tap(&button));
    h.step(zvSetViewController::kPopupSeconds);
    // May be null when the tap opened no sheet, which is why callers ASSERT_NE before using it.
    return vc.popup();
  }
  std::vector<std::string> rows(recordSelectView& sheet) {
    std::vector<std::string> out;
    // Titles of component 0, the only wheel these pickers are read from.
    for (int i = 0; i < sheet.pickerView->numberOfRows(0); ++i) out.push_back(sheet.pickerView->titleForRow(i, 0));
    return out;
  }
  void confirm(recordSelectView& sheet) {
    EXPECT_TRUE(h.tap(sheet.confirmBtn.get()));
    h.step(zvSetViewController::kPopupSeconds);
  }
  // Keeps only the rows carrying the "(推荐)" recommendation mark. Every expected list in these
  // tests holds exactly one such row, or none.
  static std::vector<std::string> marked(const std::vector<std::string>& titles) {
    std::vector<std::string> out;
    for (const auto& t : titles)
      if (t.find("(推荐)") != std::string::npos) out.push_back(t);
    return out;
  }
};

TEST_F(SettingsTest, FirstRunStoresTheDefaultsWithTheirTypes) {
  auto vc = openSet();
  // The stored types are checked as well as the values. Bitrate and fps are strings, width and
  // height are integers, and the screen rate is a float.
  EXPECT_EQ(pref("select_video_bps"), Json("1024"));
  EXPECT_TRUE(pref("select_video_w").is_number_integer());
  EXPECT_EQ(pref("select_video_w"), Json(1280));
  EXPECT_EQ(pref("select_video_h"), Json(720));
  EXPECT_EQ(pref("select_video_fps"), Json("20"));
  EXPECT_TRUE(pref("SCREEN_VIDEO_RATE").is_number_float());
  EXPECT_EQ(platform::doubleValue(pref("SCREEN_VIDEO_RATE")), 1.0);
  EXPECT_EQ(pref("select_video_bps_portrait_camera"), Json("750"));
  EXPECT_EQ(vc->bpsBtn->currentTitle(), "1024");
  EXPECT_EQ(vc->sizeBtn->currentTitle(), "1280x720");
  EXPECT_EQ(vc->fpsBtn->currentTitle(), "20");
  EXPECT_FALSE(vc->isCameraPortrait);
  EXPECT_FALSE(vc->isCameraRecord);
  EXPECT_EQ(vc->cameraLiveView->landscapeTitleLab->textColor(), hex("#da5851"));
  EXPECT_EQ(vc->cameraLiveView->portraitTitleLab->textColor(), hex("#999999"));
  EXPECT_FALSE(vc->cameraLiveView->isHidden());
  EXPECT_TRUE(vc->screenShotView->isHidden());
  EXPECT_TRUE(vc->cameraLiveBtn->isHidden());
  // 667 is the view height, which is also where the bottom view's lower edge must sit. The middle
  // container takes the space left after the other three heights, at least 158. For example, if
  // those heights summed to 600, only 67 would be free and the container would still be 158.
  const double free = 667 - vc->upBgvHeightConstraint->constant() - vc->bottomViewHeightConstraint->constant() -
                      vc->middleHeaderViewHeightConstraint->constant();
  EXPECT_EQ(vc->middleContainerViewHeightConstraint->constant(), std::max(158.0, free));
  EXPECT_EQ(vc->middleContainerView->frame().height(), std::max(158.0, free));
  EXPECT_EQ(vc->cameraLiveView->frame(), vc->middleContainerView->bounds());
  EXPECT_EQ(vc->bottomView->frame().maxY(), 667);
  // The lower background is a pattern colour made from the named picture, so the image is compared
  // after pulling it back out of the colour.
  EXPECT_EQ(ui::patternImage(vc->downBgv->backgroundColor()), ui::Image::named("直播底图"));
  h.snapshot("setup_home_set_screen_landscape");
}

TEST_F(SettingsTest, StoredValuesLoadAndAWidthAloneIsRewritten) {
  struct Case {
    const char* name;
    Json stored;
    std::string bps, size, fps;
    Json w, h;
  };
  // A width or height stored without its partner is ignored. Both are rewritten to 1280x720, and
  // the bitrate and fps keep their defaults.
  const Case cases[] = {
      {"all stored", Json{{"select_video_bps", "1440"}, {"select_video_w", 960}, {"select_video_h", 540},
                          {"select_video_fps", "28"}, {"SCREEN_VIDEO_RATE", 0.8}},
       "1440", "960x540", "28", Json(960), Json(540)},
      {"width alone", Json{{"select_video_w", 640}}, "1024", "1280x720", "20", Json(1280), Json(720)},
      {"height alone", Json{{"select_video_h", 480}}, "1024", "1280x720", "20", Json(1280), Json(720)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearPreferences();
    // Marks the guide as already seen, so the first-creation guide stays out of these openings.
    ZVPreferences::setObject(Json("in"), "SetViewControllerIn");
    for (auto& [k, v] : c.stored.items()) ZVPreferences::setObject(v, k);
    auto vc = openSet();
    EXPECT_EQ(vc->bpsBtn->currentTitle(), c.bps);
    EXPECT_EQ(vc->sizeBtn->currentTitle(), c.size);
    EXPECT_EQ(vc->fpsBtn->currentTitle(), c.fps);
    EXPECT_EQ(pref("select_video_w"), c.w);
    EXPECT_EQ(pref("select_video_h"), c.h);
    // The parameter object must agree with the button titles, not just with the stored
    // preferences.
    EXPECT_EQ(std::to_string(vc->currentVideoParam->mbps), c.bps);
    EXPECT_EQ(vc->currentVideoParam->mSize->toString(), c.size);
    nav_->popToRootViewController(false);
    h.settle();
  }
}

TEST_F(SettingsTest, RecommendedRowsFollowTheNetworkStatus) {
  using platform::net::ReachabilityStatus;
  struct Case {
    const char* name;
    std::optional<ReachabilityStatus> report;  // none: before any report
    std::vector<std::string> bps, size, fps;
  };
  const std::vector<std::string> cellBps{"1024(推荐)"}, cellSize{"1024x570(推荐)"}, cellFps{"20(推荐)"};
  const std::vector<std::string> wifiBps{"1280(推荐)"}, wifiSize{"1280x720(推荐)"}, wifiFps{"30(推荐)"};
  // "Before any report" and cellular mark the cellular presets. Wi-Fi and not reachable both mark
  // the Wi-Fi presets.
  const Case cases[] = {
      {"before any report", std::nullopt, cellBps, cellSize, cellFps},
      {"cellular (0)", ReachabilityStatus::Cellular, cellBps, cellSize, cellFps},
      {"Wi-Fi (1)", ReachabilityStatus::WiFi, wifiBps, wifiSize, wifiFps},
      {"not reachable (2)", ReachabilityStatus::NotReachable, wifiBps, wifiSize, wifiFps},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the monitor so the next sharedInstance reads the probe afresh.
    ZVNetworkMonitor::resetForTests();
    if (c.report) {
      probe_->set(*c.report);
      ZVNetworkMonitor::sharedInstance();
      // The wait may fail only for Cellular. Its marks match those before any report, so that case
      // holds either way.
      ASSERT_TRUE(waitFor([&] { return ZVNetworkMonitor::sharedInstance().mNetworkStatus() ==
                                       ZVNetworkMonitor::statusCode(*c.report); }) ||
                  *c.report == ReachabilityStatus::Cellular);
    }
    // Built through the registry and pushed without a step, so the rows are read under the status
    // the monitor held at that moment.
    auto vc = std::static_pointer_cast<zvSetViewController>(ZVScreenRegistry::shared().make("zvSetViewController"));
    nav_->pushViewController(vc, false);
    // Looked at before the main loop runs again, so that no report can come in between.
    auto titles = [&](int64_t kind) { return vc->rowTitles(kind); };
    EXPECT_EQ(marked(titles(zvSetViewController::kKindBitrate)), c.bps);
    EXPECT_EQ(marked(titles(zvSetViewController::kKindSize)), c.size);
    EXPECT_EQ(marked(titles(zvSetViewController::kKindFps)), c.fps);
    // Portrait bitrates never carry a mark, and the screen-rate kind has no rows at all.
    EXPECT_TRUE(marked(titles(zvSetViewController::kKindPortraitBitrate)).empty());
    EXPECT_EQ(titles(zvSetViewController::kKindScreenRate).size(), 0u);
    // Lets the screen's loading finish before popping, so nothing from this case spills into the
    // next.
    ASSERT_TRUE(waitIdle(*vc->view()));
    nav_->popToRootViewController(false);
    h.settle();
  }
}

TEST_F(SettingsTest, ANetworkChangeMovesTheRecommendation) {
  probe_->set(platform::net::ReachabilityStatus::Cellular);
  ZVNetworkMonitor::sharedInstance();
  auto vc = openSet();
  // Opening on cellular sets the best parameter to the cellular preset object itself.
  EXPECT_EQ(vc->bestVideoParam, ZVVideoParamPresets::sharedInstance().mCellularBestParam);
  auto sheet = openPicker(*vc, *vc->bpsBtn);
  ASSERT_NE(sheet, nullptr);
  probe_->set(platform::net::ReachabilityStatus::WiFi);
  // The switch to Wi-Fi reaches the controller through the monitor while the sheet is still open.
  ASSERT_TRUE(waitFor([&] { return vc->bestVideoParam == ZVVideoParamPresets::sharedInstance().mWifiBestParam; }));
  // The open wheel keeps its marks; the next opening shows the new ones.
  EXPECT_EQ(marked(rows(*sheet)), std::vector<std::string>{"1024(推荐)"});
  ASSERT_TRUE(h.tap(sheet->cancelBtn.get()));
  h.step(zvSetViewController::kPopupSeconds);
  sheet = openPicker(*vc, *vc->bpsBtn);
  EXPECT_EQ(marked(rows(*sheet)), std::vector<std::string>{"1280(推荐)"});
}

TEST_F(SettingsTest, PickersOpenOnTheStoredRowAndConfirmApplies) {
  ZVPreferences::setObject(Json("1440"), "select_video_bps");
  ZVPreferences::setObject(Json(800), "select_video_w");
  ZVPreferences::setObject(Json(600), "select_video_h");
  ZVPreferences::setObject(Json("28"), "select_video_fps");
  auto vc = openSet();
  ui::Button* buttons[] = {vc->bpsBtn.get(), vc->sizeBtn.get(), vc->fpsBtn.get()};
  // From the stored values, 1440, 800x600 and 28 sit at rows 7, 2 and 5. Spinning each wheel to
  // row 3 then picks 800, 960x540 and 23.
  const int expectedRows[] = {7, 2, 5};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto sheet = openPicker(*vc, *buttons[i]);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->pickerView->selectedRow(0), expectedRows[i]);
    // selectIndex follows the sheet's selected row as soon as the sheet opens.
    EXPECT_EQ(vc->selectIndex, expectedRows[i]);
    if (i == 0) h.snapshot("setup_home_set_screen_bitrate_picker");
    if (i == 1) h.snapshot("setup_home_set_screen_size_picker");
    if (i == 2) h.snapshot("setup_home_set_screen_fps_picker");
    sheet->pickerView->spinTo(3, 0);
    confirm(*sheet);
    EXPECT_TRUE(sheet->isHidden());
  }
  // After confirming, width and height stay integers while bitrate and fps stay strings.
  EXPECT_EQ(pref("select_video_bps"), Json("800"));
  EXPECT_EQ(pref("select_video_w"), Json(960));
  EXPECT_EQ(pref("select_video_h"), Json(540));
  EXPECT_EQ(pref("select_video_fps"), Json("23"));
  EXPECT_EQ(vc->bpsBtn->currentTitle(), "800");
  EXPECT_EQ(vc->sizeBtn->currentTitle(), "960x540");
  EXPECT_EQ(vc->fpsBtn->currentTitle(), "23");
  EXPECT_EQ(vc->currentVideoParam->mbps, 800);
  EXPECT_EQ(vc->currentVideoParam->mSize->toString(), "960x540");
  EXPECT_EQ(vc->currentVideoParam->mfps, 23);
}

TEST_F(SettingsTest, TheWheelTurnsUnderTheFingerAndOnlyTheSheetButtonsCloseIt) {
  auto vc = openSet();
  auto sheet = openPicker(*vc, *vc->fpsBtn);
  ASSERT_NE(sheet, nullptr);
  auto& w = *h.window();
  const int start = sheet->pickerView->selectedRow(0);
  // The wheel's rectangle is converted to window coordinates (nullptr target), because the touches
  // are sent to the window.
  const ui::Rect wheel = sheet->pickerView->convertRectTo(sheet->pickerView->bounds(), nullptr);
  const double rowH = sheet->pickerView->rowHeight(0);
  // Two rows on by a drag, then a tap on the row above the middle one: one back.
  w.touchDown({wheel.midX(), wheel.midY()});
  w.touchMove({wheel.midX(), wheel.midY() - rowH});
  w.touchUp({wheel.midX(), wheel.midY() - 2 * rowH});
  // selectIndex follows the wheel as it turns, before any confirm.
  EXPECT_EQ(vc->selectIndex, start + 2);
  w.tap({wheel.midX(), wheel.midY() - rowH});
  EXPECT_EQ(vc->selectIndex, start + 1);
  // A tap on the panel beside the buttons keeps the sheet up; the ground beside it closes it.
  w.tap(sheet->pickerBgv->convertPointTo({sheet->pickerBgv->bounds().midX(), 20}, nullptr));
  h.step(zvSetViewController::kPopupSeconds);
  EXPECT_FALSE(sheet->isHidden());
  h.snapshot("setup_home_set_screen_fps_picker_turned");
  confirm(*sheet);
  EXPECT_TRUE(sheet->isHidden());
  // The stored fps is the preset list entry at the row the wheel stopped on.
  EXPECT_EQ(pref("select_video_fps"), Json(ZVVideoParamPresets::sharedInstance().mVideoFps[size_t(start + 1)]));
  sheet = openPicker(*vc, *vc->fpsBtn);
  // In the sheet panel's coordinates, (20, -20) lies above the panel on the dimmed ground, so the
  // sheet closes and nothing is stored.
  w.tap(sheet->pickerBgv->convertPointTo({20, -20}, nullptr));
  h.step(zvSetViewController::kPopupSeconds);
  EXPECT_TRUE(sheet->isHidden());
}

TEST_F(SettingsTest, AStoredValueOutsideTheListStaysUntilAnotherIsPicked) {
  ZVPreferences::setObject(Json("1000"), "select_video_bps");
  ZVPreferences::setObject(Json(1000), "select_video_w");
  ZVPreferences::setObject(Json(500), "select_video_h");
  auto vc = openSet();
  EXPECT_EQ(vc->currentVideoParam->mbps, 1000);
  auto sheet = openPicker(*vc, *vc->bpsBtn);
  ASSERT_NE(sheet, nullptr);
  // 1000 is not in the bitrate list, so the wheel opens on row 15, its last row. Confirming
  // without a turn keeps the stored 1000.
  EXPECT_EQ(sheet->pickerView->selectedRow(0), 15);
  confirm(*sheet);
  EXPECT_EQ(pref("select_video_bps"), Json("1000"));
  EXPECT_EQ(vc->bpsBtn->currentTitle(), "1000");
  EXPECT_EQ(vc->currentVideoParam->mbps, 1000);

  sheet = openPicker(*vc, *vc->sizeBtn);
  // The off-list size 1000x500 opens on row 7, and an untouched confirm keeps it as well.
  EXPECT_EQ(sheet->pickerView->selectedRow(0), 7);
  confirm(*sheet);
  EXPECT_EQ(vc->currentVideoParam->mSize->toString(), "1000x500");
  EXPECT_EQ(pref("select_video_w"), Json(1000));

  // Turned to the last row on purpose, it is taken.
  sheet = openPicker(*vc, *vc->bpsBtn);
  // The same last row, chosen by spinning, takes the list's value, 3040.
  sheet->pickerView->spinTo(15, 0);
  confirm(*sheet);
  EXPECT_EQ(pref("select_video_bps"), Json("3040"));
  EXPECT_EQ(vc->currentVideoParam->mbps, 3040);
}

TEST_F(SettingsTest, CancelADimTapAndEscapeChangeNothing) {
  auto vc = openSet();
  const Json before = platform::PreferencesStore::standard()->snapshot();
  // way 0 taps cancel, way 1 taps the dimmed sheet itself, and way 2 sends the window's cancel.
  // All three follow a spin to row 0 that must not be applied.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    auto sheet = openPicker(*vc, *vc->bpsBtn);
    ASSERT_NE(sheet, nullptr);
    sheet->pickerView->spinTo(0, 0);
    if (way == 2) h.window()->cancelFront();  // Escape on a desktop
    else ASSERT_TRUE(h.tap(way == 0 ? static_cast<ui::View*>(sheet->cancelBtn.get()) : sheet.get()));
    h.step(zvSetViewController::kPopupSeconds);
    EXPECT_TRUE(sheet->isHidden());
    EXPECT_EQ(vc->bpsBtn->currentTitle(), "1024");
    EXPECT_EQ(vc->currentVideoParam->mbps, 1024);
    // The next opening starts again from the stored value.
    sheet = openPicker(*vc, *vc->bpsBtn);
    // Row 4 is where the default 1024 sits in the bitrate list.
    EXPECT_EQ(sheet->pickerView->selectedRow(0), 4);
    ASSERT_TRUE(h.tap(sheet->cancelBtn.get()));
    h.step(zvSetViewController::kPopupSeconds);
  }
  Json after = platform::PreferencesStore::standard()->snapshot();
  // kPushClickData is left out of the comparison, so only the settings decide equality.
  after.erase(ZVPreferenceKeys::kPushClickData);
  Json expected = before;
  expected.erase(ZVPreferenceKeys::kPushClickData);
  EXPECT_EQ(after, expected);
}

TEST_F(SettingsTest, PopupSlidesInAndOutInThreeTenthsAndIsMadeOnce) {
  auto vc = openSet();
  ASSERT_TRUE(h.tap(vc->bpsBtn.get()));
  auto sheet = vc->popup();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->isHidden());
  // The sheet appears at once on the tap, covering the whole view; only the panel inside it
  // slides.
  EXPECT_EQ(sheet->frame(), vc->view()->bounds());
  EXPECT_EQ(sheet->cancelBtn->currentTitleColor(), hex("#666666"));
  EXPECT_EQ(sheet->confirmBtn->currentTitleColor(), hex("#da5851"));
  const double H = vc->view()->bounds().height();
  h.step(0.15);
  // Halfway through the 0.3 s, the panel's animated position is still below its resting place.
  EXPECT_GT(sheet->pickerBgv->presentationFrame().y(), H - sheet->pickerBgvHeightConstraint->constant());
  h.step(0.15);
  EXPECT_EQ(sheet->backgroundColor(), ui::Color(0, 0, 0, 0.5));
  EXPECT_EQ(sheet->pickerBgv->frame().maxY(), H);

  ASSERT_TRUE(h.tap(sheet->confirmBtn.get()));
  EXPECT_FALSE(sheet->isHidden());
  // Closing also takes the full 0.3 s. The sheet is still shown at 0.29 s and hidden at 0.30 s,
  // and it keeps its dim colour for the next opening.
  h.step(0.29);
  EXPECT_FALSE(sheet->isHidden());
  h.step(0.01);
  EXPECT_TRUE(sheet->isHidden());
  EXPECT_EQ(sheet->backgroundColor(), ui::Color(0, 0, 0, 0.5));

  openPicker(*vc, *vc->fpsBtn);
  // A second opening reuses the same sheet object, and the view holds exactly one
  // recordSelectView.
  EXPECT_EQ(vc->popup(), sheet);
  int popups = 0;
  for (auto& sub : vc->view()->subviews()) popups += sub->isKindOf("recordSelectView") ? 1 : 0;
  EXPECT_EQ(popups, 1);
}

TEST_F(SettingsTest, PopupSheetIs350HighOnAPad) {
  platform::Settings::patchForTests(Json{{"app", {{"idiom", "pad"}}}, {"ui", {{"screen_width", 768}, {"screen_height", 1024}}}});
  // The presets are rebuilt after the pad settings are patched. That gives the 350-high sheet and
  // a default screen rate of 0.5 instead of 1.0.
  ZVVideoParamPresets::resetForTests();
  auto vc = openSet();
  auto sheet = openPicker(*vc, *vc->fpsBtn);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->pickerBgvHeightConstraint->constant(), 350);
  EXPECT_EQ(sheet->pickerBgv->frame().height(), 350);
  EXPECT_EQ(platform::doubleValue(pref("SCREEN_VIDEO_RATE")), 0.5);
}

TEST_F(SettingsTest, PortraitUsesTheSharedPresetAndItsTwoBitrates) {
  auto vc = openSet();
  ASSERT_TRUE(h.tap(vc->cameraLiveView->portraitBtn.get()));
  EXPECT_TRUE(vc->isCameraPortrait);
  const auto& panel = *vc->cameraLiveView;
  EXPECT_EQ(panel.portraitTitleLab->textColor(), hex("#da5851"));
  EXPECT_EQ(panel.landscapeTitleLab->textColor(), hex("#999999"));
  EXPECT_TRUE(sameImage(panel.portraitBtn->currentImage(), "竖屏直播pressed"));
  EXPECT_TRUE(sameImage(panel.landscapeBtn->currentImage(), "横屏直播"));
  EXPECT_EQ(panel.portraitBtn->backgroundColor(), ui::Color(0, 0, 0, 0.5));
  EXPECT_EQ(panel.landscapeBtn->backgroundColor(), ui::Color::clear());
  // In portrait, size and fps are fixed by the shared portrait preset at 368x640 and 25, and their
  // buttons are disabled.
  EXPECT_FALSE(vc->sizeBtn->isEnabled());
  EXPECT_FALSE(vc->fpsBtn->isEnabled());
  EXPECT_EQ(vc->sizeBtn->currentTitle(), "368x640");
  EXPECT_EQ(vc->fpsBtn->currentTitle(), "25");
  EXPECT_EQ(vc->bpsBtn->currentTitle(), "750");
  h.snapshot("setup_home_set_screen_portrait");
  // Tapping the disabled size button either fails or opens no sheet.
  EXPECT_FALSE(h.tap(vc->sizeBtn.get()) && vc->popup());

  auto sheet = openPicker(*vc, *vc->bpsBtn);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(rows(*sheet), (std::vector<std::string>{"750", "1024"}));
  h.snapshot("setup_home_set_screen_portrait_picker");
  sheet->pickerView->spinTo(1, 0);
  confirm(*sheet);
  // The confirmed bitrate is written into the shared portrait preset and stored under both the
  // portrait key and select_video_bps.
  EXPECT_EQ(ZVVideoParamPresets::sharedInstance().mPortraitCameraParam->mbps, 1024);
  EXPECT_EQ(pref("select_video_bps_portrait_camera"), Json("1024"));
  EXPECT_EQ(vc->bpsBtn->currentTitle(), "1024");
  EXPECT_EQ(pref("select_video_bps"), Json("1024"));

  // Back to landscape: the landscape values show again and the buttons work.
  ASSERT_TRUE(h.tap(vc->cameraLiveView->landscapeBtn.get()));
  EXPECT_TRUE(vc->sizeBtn->isEnabled());
  EXPECT_EQ(vc->sizeBtn->currentTitle(), "1280x720");
  EXPECT_EQ(vc->fpsBtn->currentTitle(), "20");
  EXPECT_TRUE(sameImage(panel.landscapeBtn->currentImage(), "横屏直播pressed"));
}

TEST_F(SettingsTest, RecordTogglesTwiceAndStoresNothing) {
  auto vc = openSet();
  const Json before = platform::PreferencesStore::standard()->snapshot();
  ASSERT_TRUE(h.tap(vc->cameraLiveView->recordBtn.get()));
  EXPECT_TRUE(vc->isCameraRecord);
  EXPECT_TRUE(sameImage(vc->cameraLiveView->recordBtn->currentImage(), "勾选"));
  ASSERT_TRUE(h.tap(vc->cameraLiveView->recordBtn.get()));
  EXPECT_FALSE(vc->isCameraRecord);
  EXPECT_TRUE(sameImage(vc->cameraLiveView->recordBtn->currentImage(), "未勾选"));
  // The record toggle logs a click each time but changes no preference apart from kPushClickData.
  EXPECT_EQ(clicks(), (std::vector<std::string>{"ioslive_home/l_home_syncrecord", "ioslive_home/l_home_syncrecord"}));
  Json after = platform::PreferencesStore::standard()->snapshot();
  after.erase(ZVPreferenceKeys::kPushClickData);
  EXPECT_EQ(after, before);
}

TEST_F(SettingsTest, FreeSpaceLineShowsTheSizeInRed) {
  struct Case {
    int64_t bytes;
    const char* size;
  };
  // Sizes use powers of 1024: 2 << 30 bytes shows as 2.0 GB and 300 << 20 as 300.0 MB. -1 gives
  // the unknown text.
  const Case cases[] = {{int64_t{2} << 30, "2.0 GB"}, {int64_t{300} << 20, "300.0 MB"}, {-1, "未知"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    freeDisk = c.bytes;
    auto vc = openSet();
    EXPECT_EQ(vc->diskSize, c.size);
    for (auto* label : {vc->cameraLiveView->lab1.get(), vc->screenShotView->lab2.get()}) {
      const auto& text = label->attributedText();
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(text->plainText(), std::string("直播时，开启录像（手机当前剩余空间:") + c.size + "）");
      for (const auto& run : text->runs()) {
        // Only the run that equals the size text is red; every other run is white.
        EXPECT_EQ(run.color, run.text == c.size ? hex("#da5851") : ui::Color::white()) << run.text;
      }
    }
    nav_->popToRootViewController(false);
    h.settle();
  }
}

}  // namespace
}  // namespace setuphome
