/*
 * Serves lent ranges straight from the store until keep_all() cuts them loose, after which each
 * answers from its own copy.
 */
#include "lent_text.h"

#include "program.h"

namespace ui {

void LentText::keep() {
  if (store_ == nullptr) return;
  // A range longer than kKept leaves kept_ empty, so later reads give empty text.
  if (to_ - from_ <= kKept) kept_ = store_->text(from_, to_ - from_);
  store_ = nullptr;
}

QVariant LentText::retrieveData(const QString& format, QMetaType /*type*/) const {
  if (format != u"text/plain") return {};
  return from_cp1251(store_ != nullptr ? store_->text(from_, to_ - from_) : kept_);
}

LentText* LentTexts::lend(const store::LineStore& store, std::size_t from, std::size_t to) {
  // A clipboard or a drag deletes what it held before.
  std::erase_if(lent_, [](const QPointer<QMimeData>& lent) { return lent.isNull(); });
  auto* lent = new LentText(store, from, to);
  lent_.emplace_back(lent);
  return lent;
}

void LentTexts::keep_all() {
  for (const QPointer<QMimeData>& lent : lent_)
    if (lent) static_cast<LentText*>(lent.data())->keep();
  // None reads the store any more, so later edits need not visit them.
  lent_.clear();
}

}  // namespace ui
