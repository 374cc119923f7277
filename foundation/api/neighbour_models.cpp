/*
 * Builds the JSON field table of each model once, on its first call, into a function-local static
 * that later calls return; the RTMP list keeps "list" as a raw dictionary.
 */
#include "foundation/api/neighbour_models.h"

const ZVModelClass& ZVRtmpsModel::jsonModelClass() {
  using M = ZVRtmpsModel;
  static const ZVModelClass cls =
      ZVModelFields<M>("ZVRtmpsModel").text("fms_val", &M::fms_val).dictionary("list", &M::list).build();
  return cls;
}

const ZVModelClass& ZVPortraitLiveCategoryModel::jsonModelClass() {
  using M = ZVPortraitLiveCategoryModel;
  static const ZVModelClass cls = ZVModelFields<M>("ZVPortraitLiveCategoryModel")
      .text("cate_id", &M::cate_id)
      .shown("short_name", &M::short_name, zv::received::Field::Name)
      .shown("tag_name", &M::tag_name, zv::received::Field::Name)
      .text("tag_id", &M::tag_id)
      .text("icon_url", &M::icon_url)
      .text("pic_url", &M::pic_url)
      .build();
  return cls;
}
