/*
 * Runs one set of cases on the memory, file and Secret Service backends, so that all three treat
 * keys, bytes and text alike. SetUp builds the backend, and every call in a case goes through
 * open(), which makes a new handle from the same settings. An item can therefore be read back only
 * from what the backend keeps, not from a handle's own state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/store/SecretStore.h"
#include "tests/platform/store/SecretStoreBackends.h"

namespace platform {
namespace {

ByteData bytes(const std::string& text) {
  return ByteData(text.begin(), text.end());
}

// The same cases on every backend: each case opens new store handles as the app does.
template <class Backend>
class SecretStoreContractTest : public ::testing::Test {
 protected:
  // When SetUp skips or fails fatally, GoogleTest does not run the test body, so the cases need no
  // check of their own.
  void SetUp() override {
    backend_ = std::make_unique<Backend>();
    if (const auto reason = backend_->unavailableReason(); !reason.empty()) {
      return platform::test::withoutSecretService(reason);
    }
  }
  std::unique_ptr<SecretStore> open() const { return SecretStore::open(backend_->settings()); }

 private:
  std::unique_ptr<Backend> backend_;
};

using Backends =
    ::testing::Types<test::MemoryBackend, test::FileBackend, test::SecretServiceBackend>;
TYPED_TEST_SUITE(SecretStoreContractTest, Backends);

TYPED_TEST(SecretStoreContractTest, SavedItemsReadBackWholeThroughNewHandles) {
  EXPECT_FALSE(this->open()->getData("dajo_current_user"));

  // Zero bytes, a newline and bytes that are not UTF-8 show that data is neither cut at a
  // terminator nor treated as text.
  const ByteData binary = {0x00, 0xFF, 0x7B, 0x00, 0x0A, 0x80};
  ASSERT_TRUE(this->open()->setData("dajo_current_user", binary));
  ASSERT_TRUE(this->open()->setString("dajo_device_uuid", "0123456789ABCDEF0123456789ABCDEF"));
  ASSERT_TRUE(this->open()->setData("empty", {}));

  EXPECT_EQ(this->open()->getData("dajo_current_user"), binary);
  EXPECT_EQ(this->open()->getString("dajo_device_uuid"), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(this->open()->getData("dajo_device_uuid"), bytes("0123456789ABCDEF0123456789ABCDEF"));
  // An empty item counts as present: the result holds zero bytes, unlike the absent result for a
  // key never saved.
  EXPECT_EQ(this->open()->getData("empty"), ByteData{});
  EXPECT_EQ(this->open()->getString("empty"), "");

  // Replaces the binary item under the same key with text beyond ASCII.
  ASSERT_TRUE(this->open()->setString("dajo_current_user", "用户 {\"userId\":5}"));
  EXPECT_EQ(this->open()->getString("dajo_current_user"), "用户 {\"userId\":5}");
}

TYPED_TEST(SecretStoreContractTest, RemoveLeavesNoItemAndSucceedsWhenThereIsNone) {
  ASSERT_TRUE(this->open()->setString("a", "1"));
  ASSERT_TRUE(this->open()->setString("b", "2"));
  EXPECT_TRUE(this->open()->remove("a"));
  EXPECT_FALSE(this->open()->getData("a"));
  EXPECT_EQ(this->open()->getString("b"), "2");
  EXPECT_TRUE(this->open()->remove("a"));
  EXPECT_TRUE(this->open()->remove("never-stored"));
}

TYPED_TEST(SecretStoreContractTest, KeysThatLookLikePathsAreDistinctItems) {
  // "a/b" and "a%2Fb" would meet in one name if "/" were escaped as "%2F" but "%" were left alone.
  const std::string keys[] = {"../up", "a/b", "a%2Fb", ".lock", "a.tmp", "a", "键", "/abs", "."};
  for (const auto& key : keys) {
    ASSERT_TRUE(this->open()->setString(key, "value of " + key)) << key;
  }
  // Reading starts only after all the saves, so two keys sharing an item would show the later
  // value.
  for (const auto& key : keys) {
    EXPECT_EQ(this->open()->getString(key), "value of " + key) << key;
  }
}

TYPED_TEST(SecretStoreContractTest, InvalidKeysFailEveryOperation) {
  // In turn: empty, one byte over the limit, not UTF-8, and with a zero byte inside. The last
  // needs its length of 3, or the string would end after "a".
  const std::string keys[] = {"", std::string(SecretStore::kMaxKeyBytes + 1, 'k'), "\xFF\xFE",
                              std::string("a\0b", 3)};
  for (const auto& key : keys) {
    EXPECT_FALSE(this->open()->setString(key, "x"));
    EXPECT_FALSE(this->open()->getData(key));
    EXPECT_FALSE(this->open()->remove(key));
  }
  // A key of exactly the limit is still accepted.
  EXPECT_TRUE(this->open()->setString(std::string(SecretStore::kMaxKeyBytes, 'k'), "x"));
}

TYPED_TEST(SecretStoreContractTest, TextReadOfBytesThatAreNotUtf8IsAbsent) {
  // 0xC3 opens a two-byte sequence whose second byte must lie in 0x80 to 0xBF, and 0x28 does not.
  ASSERT_TRUE(this->open()->setData("k", {0xC3, 0x28}));
  EXPECT_FALSE(this->open()->getString("k"));
  EXPECT_TRUE(this->open()->getData("k"));
}

}  // namespace
}  // namespace platform
