# Sources compiled on their own in a unity build: each declares a file-local name (a helper, a
# constant, an alias) that another source of its folder declares too, or warns only where the
# batch lets the optimiser see across its calls. One source of each such group stays in the
# batches.
set(ZV_UNITY_ALONE
  app/explore/watchdog.cpp
  account/zv_person_center_bind_phone_view_controller.cpp
  danmaku/assistant/zv_danmaku_assistant_setting_view_controller.cpp
  danmaku/assistant/zv_danmaku_assistant_view_controller.cpp
  danmaku/chat/zv_danmaku_manage_view.cpp
  foundation/api/api_service_room.cpp
  foundation/shell/rank_manager.cpp
  live/live_session_layout.cpp
  live/zv_portrait_record_view_controller_layout.cpp
  lottery/zv_chou_jiang_history_view_controller.cpp
  lottery/zv_chou_jiang_set_view_controller.cpp
  lottery/zv_chou_jiang_view_controller.cpp
  platform/store/secure_store.cpp
  protocol/danma_des.cpp
  protocol/danma_pairs.cpp
  protocol/danma_sha1.cpp
  setup/zv_room_text_edit_view_controller.cpp
  setup/zv_set_live_category_view_controller.cpp
  setup/zv_set_live_category_views.cpp
  setup/zv_set_view_controller.cpp
  sim/api/sim_live.cpp
  sim/api/sim_phone.cpp
  sim/api/sim_pictures.cpp
  sim/api/sim_platform.cpp
  sim/api/sim_presents.cpp
  tests/danmaku/chat/zv_chat_view_intake_test.cpp
  tests/engine/graph/file_h264_encode_test.cpp
  tests/protocol/crypto/sign_test.cpp
  tests/setup/zv_set_live_category_view_controller_test.cpp)
