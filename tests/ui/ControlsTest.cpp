/*
 * Tests the change notice and version count of StaticText, the row and cell rules of ListView, and
 * reads of a StaticText while another thread writes it.
 */
#include "ui/Controls.h"

#include <gtest/gtest.h>

#include <thread>

namespace mendwell::ui {
namespace {

TEST(ControlsTest, ListenerFiresOncePerTakenChange) {
  StaticText text;
  int calls = 0;
  text.SetListener([&] { ++calls; });
  text.SetText("a");
  text.SetText("b");  // coalesced: the front end has not taken the first change
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(text.TakeChanged());
  EXPECT_FALSE(text.TakeChanged());
  text.SetText("c");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(text.Text(), "c");
  // The version counts each SetText, the coalesced one too.
  EXPECT_EQ(text.Version(), 3u);
}

TEST(ControlsTest, ListViewRowsAndCells) {
  ListView list;
  list.InsertRow(0, "second", 2);
  // Inserting at 0 pushes "second" down to row 1, which is why ItemData(1) is 2 below.
  list.InsertRow(0, "first", 1);
  list.InsertRow(99, "last", 3);  // past the end appends
  list.SetCell(0, 2, "c");
  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.CellText(0, 0), "first");
  EXPECT_EQ(list.CellText(0, 1), "");  // grown, empty
  EXPECT_EQ(list.CellText(0, 2), "c");
  EXPECT_EQ(list.CellText(2, 0), "last");
  EXPECT_EQ(list.CellText(5, 0), "");  // no such row reads as empty
  EXPECT_EQ(list.ItemData(1), 2);
  list.SetCell(7, 0, "ignored");
  EXPECT_EQ(list.RowCount(), 3);
}

TEST(ControlsTest, ConcurrentWritersAndReaderSeeWholeTexts) {
  StaticText text;
  // With texts of one repeated letter, a torn read shows up as a mix or a wrong length.
  const std::string a(1000, 'a'), b(1000, 'b');
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) text.SetText(i % 2 ? a : b);
  });
  for (int i = 0; i < 20000; ++i) {
    std::string seen = text.Text();
    // Empty is allowed because the reader may run before the first write.
    ASSERT_TRUE(seen.empty() || seen == a || seen == b);
  }
  writer.join();
}

}  // namespace
}  // namespace mendwell::ui
