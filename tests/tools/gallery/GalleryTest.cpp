/*
 * Runs the gallery program through the shell and judges it by its exit status, its output and the
 * files it leaves in a temporary folder. One test reads the picture names and point sizes out of
 * index.html, then holds them against the PNG files on disk and their header chunks. The other
 * runs short command lines and checks the status, the text and that the folder stays empty. Each
 * test clears its folder before it starts.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Width and height from the header chunk; zero when the file is not a PNG.
PngSize pngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The 8-byte signature, the chunk's length and its type take bytes 0 to 15, so the width starts
  // at 16 and the height at 20. A file shorter than 24 bytes fails the read and counts as no PNG.
  std::array<unsigned char, 24> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size()) || header[1] != 'P' ||
      header[2] != 'N' || header[3] != 'G')
    return {};
  // PNG stores numbers with the high byte first: 00 00 02 EE gives 2 * 256 + 238 = 750. Each byte
  // is widened before its shift, since a signed int could not hold a byte of 128 or more moved up
  // by 24.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
           (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]};
  };
  return {be32(16), be32(20)};
}

TEST(GalleryTest, WritesEveryPictureAtTwiceItsPointSizeAndListsThemAll) {
  const fs::path out =
      fs::temp_directory_path() /
      ("gallery_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Pictures left by an earlier run would otherwise count as written by this one.
  fs::remove_all(out);
  const std::string command =
      std::string("'") + GALLERY_BINARY + "' '" + out.string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::ifstream index(out / "index.html");
  ASSERT_TRUE(index);
  const std::string html{std::istreambuf_iterator<char>(index), {}};
  // Captures name, width and height; a tag matches only with its attributes in this order, one
  // space apart.
  const std::regex image(R"re(<img src="([^"]+)" width="([0-9.]+)" height="([0-9.]+)")re");
  std::map<std::string, std::pair<double, double>> listed;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), image);
       it != std::sregex_iterator(); ++it) {
    listed[(*it)[1]] = {std::stod((*it)[2]), std::stod((*it)[3])};
  }

  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".png")
      written.insert(entry.path().filename().string());
  }
  std::set<std::string> names;
  for (const auto& [name, size] : listed)
    names.insert(name);
  // Comparing whole sets catches both a listed picture that has no file and a file that the index
  // leaves out.
  EXPECT_EQ(names, written);

  for (const auto& [name, size] : listed) {
    SCOPED_TRACE(name);
    ASSERT_GT(fs::file_size(out / name), 0u);
    const PngSize png = pngSize(out / name);
    // The index gives points and the file pixels: 375 by 667 points must be 750 by 1334 pixels. A
    // file that is no PNG comes back as 0 by 0 and fails here.
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(size.first * 2));
    EXPECT_EQ(png.height, static_cast<std::uint32_t>(size.second * 2));
  }

  // The states worth seeing, each in a picture of its own.
  for (const char* state : {"popup-top",
                            "popup-bottom",
                            "popup-left",
                            "popup-right",
                            "popup-left-edge",
                            "popup-right-edge",
                            "popup-icons",
                            "keyboard-320-pressed",
                            "keyboard-375-pressed",
                            "keyboard-414-pressed",
                            "empty-short",
                            "empty-wrapping",
                            "refresh-idle",
                            "refresh-pulling",
                            "refresh-release",
                            "refresh-refreshing",
                            "refresh-loading-more",
                            "refresh-no-more",
                            "overlay-progress",
                            "overlay-success",
                            "overlay-failure",
                            "overlay-quick-tip",
                            "overlay-alert",
                            "bar-text-buttons",
                            "bar-image-buttons",
                            "bar-replaced-button",
                            "nav-mid-push",
                            "nav-back-swipe",
                            "web-loading",
                            "web-action-sheet"}) {
    EXPECT_TRUE(listed.count(std::string(state) + ".png")) << state;
  }
  // at() throws for a name that is not listed, which fails the test.
  EXPECT_EQ(listed.at("keyboard-320.png"), std::make_pair(320.0, 305.0));
  EXPECT_EQ(listed.at("popup-top.png"), std::make_pair(375.0, 667.0));
  fs::remove_all(out);
}

TEST(GalleryTest, GivesItsUsageAndRefusesWhatItDoesNotKnowWithoutWritingAnything) {
  const fs::path folder = fs::temp_directory_path() / "gallery-args";
  fs::remove_all(folder);
  fs::create_directories(folder);
  struct Case {
    // Pasted into the command unquoted, so the shell splits it: "one two" arrives as two arguments
    // and "" as none.
    const char* arguments;
    int status;
    const char* output;  // in what it wrote to standard output and error
  };
  for (const Case& c :
       {Case{"", 2, "usage: dajo-gallery OUTDIR"}, Case{"--help", 0, "usage: dajo-gallery OUTDIR"},
        Case{"--colour red", 2, "usage:"}, Case{"--verbose", 2, "unknown option --verbose"},
        Case{"one two", 2, "usage:"}}) {
    const fs::path text = folder / "out.txt";
    // Running inside the folder makes a picture written to a relative path, such as "one", show up
    // in the emptiness check. The binary's path must hold after the cd, so it cannot be relative
    // to the test's own directory.
    const std::string command = "cd '" + folder.string() + "' && '" + GALLERY_BINARY + "' " +
                                c.arguments + " >'" + text.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.arguments;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments;
    std::ifstream in(text);
    const std::string output{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(output.find(c.output), std::string::npos) << c.arguments << ": " << output;
    // The captured output lies in the same folder and has to go before the folder can count as
    // empty.
    fs::remove(text);
    EXPECT_TRUE(fs::is_empty(folder)) << c.arguments << " wrote pictures";
  }
  fs::remove_all(folder);
}

}  // namespace
