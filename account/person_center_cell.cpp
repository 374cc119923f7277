/*
 * Turns the person centre's four-text rows into models and shows them in a cell. The title sits on
 * the left and the detail text is right-aligned 10 points from the edge. For the avatar row, a
 * round picture loaded from its address takes the detail's place.
 */
#include "account/person_center_cell.h"

#include "account/remote_pictures.h"
#include "foundation/ui/zv_color.h"

using namespace platform::ui;

std::shared_ptr<ZVPersonCenterCellModel> ZVPersonCenterCellViewModel::modelWithArray(
    const std::vector<std::string>& array) {
  // Any other count gives null, and the table model then leaves the row out rather than showing
  // part of it.
  if (array.size() != 4) return nullptr;
  auto model = std::make_shared<ZVPersonCenterCellModel>();
  model->title = array[0];
  model->detail = array[1];
  model->hasNext = array[2] == "1";
  model->detailColor = array[3];
  // For the avatar row the second text is the picture's address, so the detail is emptied and only
  // the picture shows.
  if (model->title == "头像") {
    model->detail.clear();
    model->imageUrl = array[1];
  }
  return model;
}

ZVPersonCenterCell::ZVPersonCenterCell(CellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  selectionStyle = CellSelectionStyle::None;
  setBackgroundColor(Color::white());
  titleLab = std::make_shared<Label>();
  titleLab->setTextColor(zv::colorWithHexString("333333"));
  titleLab->setFont(Font::system(14));
  titleLab->setTextAlignment(TextAlignment::Left);
  detailLab = std::make_shared<Label>();
  detailLab->setFont(Font::system(14));
  detailLab->setTextAlignment(TextAlignment::Right);
  detailImageView = std::make_shared<ImageView>(Rect(0, 0, 58, 58));
  detailImageView->setCornerRadius(29);
  detailImageView->setClipsToBounds(true);
  detailImageView->setBackgroundColor(zv::colorWithHexString("dddddd"));
  detailImageView->setHidden(true);
  for (const ViewPtr& v : {ViewPtr(titleLab), ViewPtr(detailLab), ViewPtr(detailImageView)})
    contentView()->addSubview(v);
}

void ZVPersonCenterCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const Rect c = contentView()->bounds();
  titleLab->setFrame(Rect(20, 0, c.width() - 20, c.height()));
  detailLab->setFrame(Rect(0, 0, c.width() - 10, c.height()));
  // The picture keeps the detail's 10-point right margin and is centred vertically; in a 70-point
  // row its top is (70 - 58) / 2 = 6.
  detailImageView->setFrame(Rect(c.width() - 10 - 58, (c.height() - 58) / 2, 58, 58));
}

void ZVPersonCenterCell::configWithCellModel(const ZVPersonCenterCellModel& model) {
  titleLab->setText(model.title);
  detailLab->setText(model.detail);
  detailLab->setTextColor(zv::colorWithHexString(model.detailColor));
  // A missing or empty address hides the picture, which also clears an earlier row's avatar from a
  // reused cell.
  const bool picture = model.imageUrl && !model.imageUrl->empty();
  detailImageView->setHidden(!picture);
  if (picture) zv::account::loadRemotePicture(detailImageView, *model.imageUrl);
}
