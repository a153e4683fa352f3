// A range of a large pane's text handed out, to a drag or as the primary
// selection: converted only when someone asks for it, so that selecting a
// large text costs nothing, and copied out before the pane's text changes
// (up to kKept characters; a larger one is given up then, as nobody pastes
// so much with the middle button).
#pragma once

#include <QMimeData>
#include <QPointer>

#include <cstddef>
#include <string>
#include <vector>

#include "store/line_store.h"

namespace ui {

class LentText : public QMimeData {
 public:
  static constexpr std::size_t kKept = std::size_t(64) << 20;

  // Characters [from, to) of store, which outlives it or keep() is called first.
  LentText(const store::LineStore& store, std::size_t from, std::size_t to) : store_(&store), from_(from), to_(to) {}

  // Before the store changes: the text as it is now, if not too large.
  void keep();

  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& format) const override { return format == u"text/plain"; }

 protected:
  QVariant retrieveData(const QString& format, QMetaType type) const override;

 private:
  const store::LineStore* store_;
  std::size_t from_, to_;
  std::string kept_;
};

// The texts a pane has handed out that someone may still read.
class LentTexts {
 public:
  // A new lent text, noted; whoever takes it owns it.
  LentText* lend(const store::LineStore& store, std::size_t from, std::size_t to);
  // Before the store changes: each one still held keeps its text.
  void keep_all();

 private:
  std::vector<QPointer<QMimeData>> lent_;
};

}  // namespace ui
