/*
 * Checks how two in-memory stores behave behind one fallback store, the first preferred and the
 * second consulted when the first lacks the item. The tests keep the shared tables the memory
 * stores work on, so they can plant items behind the store's back and see which side a call
 * changed. The second test swaps in a file store that cannot work, to show how a failed cleanup is
 * reported.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/store/FallbackSecretStore.h"
#include "platform/store/FileSecretStore.h"
#include "platform/store/MemorySecretStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryDirectory.h"

namespace platform {
namespace {

ByteData bytes(const std::string& text) {
  return ByteData(text.begin(), text.end());
}

TEST(FallbackSecretStoreTest, AnItemLeftInTheOtherStoreIsReadAndMovedByItsNextSave) {
  const auto chosen = std::make_shared<MemorySecretStore::Table>();
  const auto other = std::make_shared<MemorySecretStore::Table>();
  FallbackSecretStore store(std::make_unique<MemorySecretStore>(chosen), "chosen",
                            std::make_unique<MemorySecretStore>(other), "other");

  // With both tables filled the chosen one wins, so the value read changes although the other copy
  // is still there.
  other->items["k"] = bytes("left by an earlier choice");
  EXPECT_EQ(store.getString("k"), "left by an earlier choice");
  chosen->items["k"] = bytes("chosen");
  EXPECT_EQ(store.getString("k"), "chosen");

  // A save writes to the chosen store and also clears the other, otherwise an outdated copy would
  // remain there.
  ASSERT_TRUE(store.setString("k", "new"));
  EXPECT_EQ(chosen->items.at("k"), bytes("new"));
  EXPECT_EQ(other->items.count("k"), 0u);

  // Planted again so that the removal has a copy to delete on both sides; one left behind would be
  // found by the next read.
  other->items["k"] = bytes("stale");
  EXPECT_TRUE(store.remove("k"));
  EXPECT_TRUE(chosen->items.empty());
  EXPECT_TRUE(other->items.empty());
  EXPECT_FALSE(store.getData("k"));
}

TEST(FallbackSecretStoreTest, ACopyTheOtherStoreCannotRemoveIsLoggedAndFailsARemoval) {
  test::TemporaryDirectory root;
  std::ofstream(root.path() / "file") << "x";  // a folder that is a file: nothing can be removed
  const auto chosen = std::make_shared<MemorySecretStore::Table>();
  FallbackSecretStore store(std::make_unique<MemorySecretStore>(chosen), "chosen",
                            std::make_unique<FileSecretStore>(root.path() / "file"), "other");
  const testing_support::LogCapture log;

  EXPECT_TRUE(store.setString("k", "new"));
  EXPECT_EQ(store.getString("k"), "new");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message,
            "secret store item \"k\" saved in chosen, but an older copy may stay in other, which "
            "could not remove it");
  // The result is false although the chosen copy is gone, because a copy may still exist in the
  // other store.
  EXPECT_FALSE(store.remove("k"));
  EXPECT_TRUE(chosen->items.empty());
}

}  // namespace
}  // namespace platform
