/*
 * Checks that the two shared icons load from a registered resource folder and that repeated
 * requests return the same object. AppImages writes placeholder files into a temporary folder and
 * registers it, which has to happen before an icon is first requested. Eight threads then ask for
 * the avatar together, and their pointers are compared after joining.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DajoBase/Models/BaseConstants.h"

namespace dajo {
namespace {

// A resource folder of the app holding the two shared images, removed afterwards.
class AppImages {
 public:
  // The random suffix keeps test processes that run at the same time out of each other's folders.
  AppImages()
      : dir_(std::filesystem::path(::testing::TempDir()) /
             ("dajo_icons_" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(dir_);
    for (const char* name : {"default_user_avatar.png", "default_navgation_back.png"}) {
      std::ofstream(dir_ / name) << "image";
    }
    platform::UIImage::addResourceDirectory(dir_);
  }
  ~AppImages() { std::filesystem::remove_all(dir_); }
  AppImages(const AppImages&) = delete;
  AppImages& operator=(const AppImages&) = delete;

 private:
  std::filesystem::path dir_;
};

TEST(BaseConstantsIcons, EachImageIsOneObjectEvenWhenFirstUsesRace) {
  const AppImages images;
  // Sized before the threads start and not resized later, so each thread writes its own element by
  // reference without a lock.
  std::vector<const platform::UIImage*> seen(8);
  std::vector<std::thread> threads;
  threads.reserve(seen.size());
  for (auto& slot : seen) {
    threads.emplace_back([&slot] { slot = BaseConstants::Icons::defaultAvatar().get(); });
  }
  for (auto& thread : threads)
    thread.join();
  // Rules out eight equal null pointers, which would pass the comparison below.
  ASSERT_NE(seen.front(), nullptr);
  for (const auto* image : seen)
    EXPECT_EQ(image, seen.front());
  EXPECT_EQ(seen.front()->path().filename(), "default_user_avatar.png");

  const auto& back = BaseConstants::Icons::defaultBack();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->path().filename(), "default_navgation_back.png");
  EXPECT_EQ(BaseConstants::Icons::defaultBack(), back);
}

}  // namespace
}  // namespace dajo
