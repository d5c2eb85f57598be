/*
 * Compares two versions of a list's rows or columns by value, matching rows from the front first
 * and then from the back.
 */
#include "ui/ShownRows.h"

#include <algorithm>

namespace mendwell::ui {

bool SameShown(const ListRow& a, const ListRow& b) {
  return a.itemData == b.itemData && a.cells == b.cells;
}

bool SameColumns(const std::vector<ListColumn>& a, const std::vector<ListColumn>& b) {
  // The four-iterator form also returns false when the column counts differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.title == y.title && x.widthTenths == y.widthTenths;
  });
}

UnchangedEnds UnchangedEndsOf(const std::vector<ListRow>& shown,
                              const std::vector<ListRow>& current) {
  const size_t oldCount = shown.size();
  const size_t newCount = current.size();
  const size_t shorter = std::min(oldCount, newCount);
  UnchangedEnds ends;
  while (ends.front < shorter && SameShown(shown[ends.front], current[ends.front])) ++ends.front;
  // Stopping at the rows the front run left keeps repeated rows from counting twice: two equal
  // rows growing to three give front 2, back 0.
  while (ends.back < shorter - ends.front &&
         SameShown(shown[oldCount - 1 - ends.back], current[newCount - 1 - ends.back]))
    ++ends.back;
  return ends;
}

}  // namespace mendwell::ui
