/*
 * Compares two login users getter by getter, so a failure names the field that differs. The follow
 * record sits behind a pointer and is compared by content, so separate copies still count as
 * equal. A field added to the user is not covered until it gets a line here.
 */
#pragma once

#include <gtest/gtest.h>

#include "DajoBase/Models/MHLoginUser.h"

namespace dajo::test {

// Every field of two login users, the follow record's fields included.
inline void expectSameUser(const MHLoginUser& actual, const MHLoginUser& expected) {
  EXPECT_EQ(actual.userId(), expected.userId());
  EXPECT_EQ(actual.userPhone(), expected.userPhone());
  EXPECT_EQ(actual.userName(), expected.userName());
  EXPECT_EQ(actual.nickName(), expected.nickName());
  EXPECT_EQ(actual.avatarUrl(), expected.avatarUrl());
  // Both must have a follow record or both lack one. The assertion stops this function before a
  // null pointer is read, but the calling test goes on.
  ASSERT_EQ(actual.follow() == nullptr, expected.follow() == nullptr);
  if (expected.follow()) {
    EXPECT_EQ(actual.follow()->fromUserId(), expected.follow()->fromUserId());
    EXPECT_EQ(actual.follow()->toUserId(), expected.follow()->toUserId());
    EXPECT_EQ(actual.follow()->following(), expected.follow()->following());
    EXPECT_EQ(actual.follow()->followed(), expected.follow()->followed());
  }
  EXPECT_EQ(actual.userToken(), expected.userToken());
  EXPECT_EQ(actual.userTokenExpired(), expected.userTokenExpired());
  EXPECT_EQ(actual.isActive(), expected.isActive());
  EXPECT_EQ(actual.dateJoined(), expected.dateJoined());
  EXPECT_EQ(actual.dateLastLogin(), expected.dateLastLogin());
  // Compared as a whole through its own equality, so two absent profiles match and an absent one
  // differs from a present one.
  EXPECT_EQ(actual.userProfile(), expected.userProfile());
  EXPECT_EQ(actual.email(), expected.email());
  EXPECT_EQ(actual.equipmentType(), expected.equipmentType());
  EXPECT_EQ(actual.role(), expected.role());
}

}  // namespace dajo::test
