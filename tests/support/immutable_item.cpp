#include "support/immutable_item.h"

#include <utility>

ImmutableItem::ImmutableItem(std::string path) : path_(std::move(path)) {
  made_ = SetImmutableFlag(path_, true, &why_not_);
}

void ImmutableItem::Lift() {
  std::string ignored;
  if (made_) SetImmutableFlag(path_, false, &ignored);
  made_ = false;
}
