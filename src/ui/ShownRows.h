// What a front end's copy of a list view's rows has in common with the list: both windows
// repaint only the band of rows between the unchanged runs at the front and at the back.
#pragma once

#include <cstddef>
#include <vector>

#include "ui/Controls.h"

namespace mendwell::ui {

// A row shows the same as another: the same cells for the same item (its tag is the writer's).
bool SameShown(const ListRow& a, const ListRow& b);
bool SameColumns(const std::vector<ListColumn>& a, const std::vector<ListColumn>& b);

// The rows at the front and at the back that the shown copy and the list have alike; they
// never overlap, so front + back is at most the shorter of the two.
struct UnchangedEnds {
  size_t front = 0;
  size_t back = 0;
};
UnchangedEnds UnchangedEndsOf(const std::vector<ListRow>& shown,
                              const std::vector<ListRow>& current);

}  // namespace mendwell::ui
