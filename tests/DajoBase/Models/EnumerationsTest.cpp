/*
 * Pins the numeric codes of five enumerations against tables written out by hand. expectCodes
 * takes a table and scans a range of codes through fromRawValue, so codes missing from the table
 * are checked as well as listed ones, and rawValue must lead back from each case found. The last
 * test checks that equal cases hash alike. A case added to an enumeration with a code in the
 * scanned range fails here until its table gains the entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <unordered_set>

#include "DajoBase/Models/AdvertisingType.h"
#include "DajoBase/Models/BuyChannel.h"
#include "DajoBase/Models/ModStatus.h"
#include "DajoBase/Models/Module.h"
#include "DajoBase/Models/OrderState.h"

namespace dajo {
namespace {

// Every code from -3 to 130 gives the case of the table or nothing, and each case gives its
// code back.
template <class Enum>
void expectCodes(const std::map<std::int64_t, Enum>& table) {
  // Starts below zero and runs past 100, the highest code in the tables, so the gaps and both ends
  // are covered.
  for (std::int64_t code = -3; code <= 130; ++code) {
    SCOPED_TRACE(code);
    const auto found = table.find(code);
    if (found == table.end()) {
      EXPECT_EQ(fromRawValue<Enum>(code), std::nullopt);
    } else {
      // Also fails when nothing is returned, because an empty optional does not equal a case.
      EXPECT_EQ(fromRawValue<Enum>(code), found->second);
      EXPECT_EQ(rawValue(found->second), code);
    }
  }
  // Catches a conversion that narrows before it compares: INT64_MIN cut to 32 bits is 0, which is
  // a valid code for Module and OrderState.
  EXPECT_EQ(fromRawValue<Enum>(INT64_MIN), std::nullopt);
  EXPECT_EQ(fromRawValue<Enum>(INT64_MAX), std::nullopt);
}

TEST(Enumerations, CodesMapToTheirCasesAndBack) {
  using enum Module;
  // The codes have gaps, such as 12 to 19 and 33 to 98, and the scan expects nothing for those.
  expectCodes<Module>(
      {{0, MODULE_BASE},           {1, MODULE_CMS_Post},     {2, MODULE_Tweet},
       {3, MODULE_Video},          {4, MODULE_VideoAlbum},   {5, MODULE_Comment},
       {6, MODULE_TRICK_TIP},      {7, MODULE_TRICK_ANSWER}, {8, MODULE_Forum_Topic},
       {9, MODULE_Forum_Reply},    {10, MODULE_H5},          {11, MODULE_MOTION},
       {20, MODULE_VSHOP_CHECKIN}, {21, MODULE_VSHOP_GIFT},  {22, MODULE_Item_VSHOP_Chat},
       {25, MODULE_Match},         {30, MODULE_XMall},       {31, MODULE_XMall_Product},
       {32, MODULE_XMall_Order},   {99, MODULE_Item_User},   {100, MODULE_CUSTOM}});
  // There is no case for 0 here, so a zero code must give an empty result and not the first case.
  expectCodes<ModStatus>({{1, ModStatus::STATUS_NORMAL},
                          {2, ModStatus::STATUS_DELETED},
                          {3, ModStatus::STATUS_FORBIDDEN},
                          {4, ModStatus::STATUS_REVIEW},
                          {5, ModStatus::STATUS_REJECTED}});
  expectCodes<BuyChannel>({{1, BuyChannel::BUY_WEB},
                           {2, BuyChannel::BUY_IOS},
                           {3, BuyChannel::BUY_ANDROID},
                           {4, BuyChannel::BUY_MP}});
  // Here 0 is a real case, and 99 stands apart from the run that ends at 7.
  expectCodes<OrderState>({{0, OrderState::Order_NoOrder},
                           {1, OrderState::Order_WaitPay},
                           {2, OrderState::Order_Waitdeliver},
                           {3, OrderState::Order_Delivering},
                           {4, OrderState::Order_Received},
                           {5, OrderState::Order_Reviewed},
                           {6, OrderState::Order_Finished},
                           {7, OrderState::Order_Closeed},
                           {99, OrderState::Order_Invalid}});
  // The codes jump from 3 to 11, so 4 to 10 must be refused.
  expectCodes<AdvertisingType>({{1, AdvertisingType::AD_TYPE_INFO},
                                {2, AdvertisingType::AD_TYPE_VIDEO},
                                {3, AdvertisingType::AD_TYPE_EXTADS},
                                {11, AdvertisingType::AD_TYPE_Mall_Collections},
                                {12, AdvertisingType::AD_TYPE_Mall_Products}});
}

TEST(Enumerations, HashByCode) {
  // One element is named and the other comes from code 99; the set keeps one only if both hash and
  // compare as equal.
  const std::unordered_set<OrderState> states = {OrderState::Order_Invalid,
                                                 *fromRawValue<OrderState>(99)};
  EXPECT_EQ(states.size(), 1U);
}

}  // namespace
}  // namespace dajo
