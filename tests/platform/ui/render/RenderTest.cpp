/*
 * Checks the view renderer and the text engine by looking at pixels instead of comparing with
 * stored pictures. The render tests build a small view tree, usually on a white ground, paint it
 * with renderView and ask what colour a point has or where the ink lies. Frames are in points and
 * images in pixels, so loops over pixels divide by kScale before comparing the two. The
 * TextEngineTest cases check measuring from several threads and the choice of font file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/core/internal/TextLayout.h"
#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UIImageView.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/render/ViewRenderer.h"
#include "tests/platform/ui/RenderChecks.h"

namespace platform {
namespace {

// Anything visibly darker than the white ground.
bool isInk(const UIColor& c) {
  // White sums to 3, and the limit leaves room for faint antialiased edges: a grey of 0.95 sums to
  // 2.85 and is not ink, one of 0.85 sums to 2.55 and is. Alpha plays no part.
  return c.red() + c.green() + c.blue() < 2.7;
}

// The rows of `image` holding ink within the columns [x0, x1).
struct InkRows {
  // Both stay -1 when no ink is found; otherwise they are inclusive row numbers in pixels, not
  // points.
  int first = -1;
  int last = -1;
};
InkRows inkRows(const RenderedImage& image, int x0, int x1) {
  InkRows rows;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = x0; x < x1; ++x) {
      if (isInk(image.pixel(x, y))) {
        // `first` is set once while `last` moves down with each inked row. One dark pixel settles
        // a row, hence the break.
        if (rows.first < 0)
          rows.first = y;
        rows.last = y;
        break;
      }
    }
  }
  return rows;
}

TEST(RenderTest, HiddenViewsPaintNothingAndAlphaBlendsOverWhatLiesBelow) {
  struct Case {
    const char* name;
    bool hidden;
    CGFloat alpha;
    CGFloat parentAlpha;
    UIColor expected;
  };
  // Half transparent red over white keeps red at 0.5 + 0.5 = 1 and gives green and blue 0 + 0.5 =
  // 0.5. The result must be the same whether the half is set on the square or on its parent.
  const Case cases[] = {
      {"opaque", false, 1, 1, UIColor::redColor()},
      {"hidden", true, 1, 1, UIColor::whiteColor()},
      {"half transparent", false, 0.5, 1, {1, 0.5, 0.5, 1}},
      {"in a half transparent parent", false, 1, 0.5, {1, 0.5, 0.5, 1}},
      {"transparent", false, 0, 1, UIColor::whiteColor()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ground = whiteGround(40, 40);
    auto parent = std::make_shared<UIView>(CGRect(0, 0, 40, 40));
    parent->setAlpha(c.parentAlpha);
    auto square = std::make_shared<UIView>(CGRect(10, 10, 20, 20));
    square->setBackgroundColor(UIColor::redColor());
    square->setHidden(c.hidden);
    square->setAlpha(c.alpha);
    ground->addSubview(parent);
    parent->addSubview(square);

    const RenderedImage image = renderView(*ground, kScale);
    // 40 points must give 80 pixels, so this test relies on kScale being 2.
    ASSERT_EQ(image.width(), 80);
    ASSERT_EQ(image.height(), 80);
    // {20, 20} is the centre of the square, which spans 10 to 30. {5, 5} lies in the parent but
    // outside the square, so it stays white in every case.
    EXPECT_TRUE(near(image.colorAtPoint({20, 20}), c.expected));
    EXPECT_TRUE(near(image.colorAtPoint({5, 5}), UIColor::whiteColor()));
  }
}

TEST(RenderTest, LabelGlyphsStayInsideTheLabelsFrame) {
  auto ground = whiteGround(120, 60);
  auto label = std::make_shared<UILabel>(CGRect(10, 20, 60, 16));
  label->setFont(UIFont::systemFontOfSize(15));
  // Zero sets no limit on the lines, so the text runs past the frame and there is something to
  // clip.
  label->setNumberOfLines(0);
  label->setText("three lines of text that overflow the label");  // taller than 16 points
  ground->addSubview(label);

  const RenderedImage image = renderView(*ground, kScale);
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!isInk(image.pixel(x, y)))
        continue;
      // A pixel is judged by its centre: at a scale of 2, column 19 lies at 9.75, left of the
      // frame's edge at 10, and column 20 at 10.25, inside it.
      const CGPoint p{(x + 0.5) / kScale, (y + 0.5) / kScale};
      ++(label->frame().containsPoint(p) ? inside : outside);
    }
  }
  // Without this, a label that painted nothing would pass.
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
}

TEST(RenderTest, MeasuredTextHeightIsTheHeightOfThePaintedLines) {
  const UIFont font = UIFont::systemFontOfSize(15);
  const std::string text = "measured text wraps where the painted text wraps, 文字也一样";
  const CGFloat width = 120;
  const CGSize measured = textSize(text, font, width, 0);
  const CGFloat oneLine = textSize("x", font, width, 0).height;
  // The text has to need at least three lines, or the limit of two in the loop would cut nothing.
  ASSERT_GE(measured.height, 3 * oneLine - 1);  // several lines

  for (const int lines : {0, 2}) {
    SCOPED_TRACE(lines);
    const CGFloat height = textSize(text, font, width, lines).height;
    // A tall label centres its text block: the ink lies in that block and reaches its last line.
    auto ground = whiteGround(width, 200);
    auto label = std::make_shared<UILabel>(CGRect(0, 0, width, 200));
    label->setFont(font);
    label->setNumberOfLines(lines);
    label->setText(text);
    ground->addSubview(label);
    const RenderedImage image = renderView(*ground, kScale);
    const InkRows rows = inkRows(image, 0, image.width());
    // A measured height of 40 puts the block from (200 - 40) / 2 = 80 to 120.
    const CGFloat top = (200 - height) / 2;
    ASSERT_GE(rows.first, 0);
    EXPECT_GE(rows.first / kScale, top);
    // `last` is inclusive, so the ink's lower edge is one row further. With a block from 80 to 120
    // and lines of 20, that edge must lie above 100 and at most at 120, that is, in the last line.
    EXPECT_LE((rows.last + 1) / kScale, top + height);
    EXPECT_GT((rows.last + 1) / kScale, top + height - oneLine);
  }
  EXPECT_NEAR(textSize(text, font, width, 2).height, 2 * oneLine, 1);
}

TEST(RenderTest, ChineseTextGivesGlyphsNotMissingGlyphBoxes) {
  const UIFont font = UIFont::systemFontOfSize(30);
  // Painted at scale 1, so the image is 40 by 40 pixels, the range the loops below cover.
  auto render = [&](const std::string& text) {
    auto ground = whiteGround(40, 40);
    auto label = std::make_shared<UILabel>(CGRect(0, 0, 40, 40));
    label->setFont(font);
    label->setText(text);
    ground->addSubview(label);
    return renderView(*ground, 1);
  };
  // U+FFFF is no character: every font draws its missing-glyph box for it.
  const RenderedImage box = render("\xEF\xBF\xBF");
  for (const std::string glyph : {"连", "接", "超", "时"}) {
    SCOPED_TRACE(glyph);
    const RenderedImage image = render(glyph);
    int ink = 0;
    int differing = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const bool here = isInk(image.pixel(x, y));
        ink += here;
        differing += here != isInk(box.pixel(x, y));
      }
    }
    EXPECT_GT(ink, 30);
    // A missing-glyph box has ink too, so an ink count alone proves little. A character with 200
    // inked pixels must differ from the box in more than 100 places.
    EXPECT_GT(differing, ink / 2);
  }
}

TEST(RenderTest, TemplateImagesTakeTheTintColourAndOthersKeepTheirOwn) {
  // A small PNG of a blue square with clear corners, painted with the renderer itself.
  const auto folder =
      std::filesystem::temp_directory_path() /
      ("render_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  {
    // The outer view gets no background, so a border of 2 pixels around the blue stays transparent
    // in the file.
    auto square = std::make_shared<UIView>(CGRect(0, 0, 8, 8));
    auto inner = std::make_shared<UIView>(CGRect(2, 2, 4, 4));
    inner->setBackgroundColor(UIColor(0, 0, 1, 1));
    square->addSubview(inner);
    ASSERT_TRUE(renderViewToPNG(*square, 1, folder / "square.png"));
  }
  const auto image = UIImage::imageNamed("square", folder);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 8);

  auto ground = whiteGround(40, 20);
  auto original = std::make_shared<UIImageView>(CGRect(0, 0, 16, 16));
  original->setImage(image);
  auto tinted = std::make_shared<UIImageView>(CGRect(20, 0, 16, 16));
  tinted->setImage(image->imageWithRenderingMode(UIImageRenderingMode::alwaysTemplate));
  // The tint is set on the ground, not on the image views, so the template picture has to inherit
  // it.
  ground->setTintColor(UIColor(0, 0.6, 0, 1));
  ground->addSubview(original);
  ground->addSubview(tinted);

  const RenderedImage out = renderView(*ground, kScale);
  // {8, 8} and {28, 8} are the centres of the two image views, where the blue square lies; {1, 1}
  // and {21, 1} are near their corners, in the clear border.
  EXPECT_TRUE(near(out.colorAtPoint({8, 8}), UIColor(0, 0, 1, 1)));
  EXPECT_TRUE(near(out.colorAtPoint({28, 8}), UIColor(0, 0.6, 0, 1)));
  // The clear edge of the picture stays clear in both.
  EXPECT_TRUE(near(out.colorAtPoint({1, 1}), UIColor::whiteColor()));
  EXPECT_TRUE(near(out.colorAtPoint({21, 1}), UIColor::whiteColor()));
  std::filesystem::remove_all(folder);
}

TEST(RenderTest, AViewTooLargeToPaintGivesAnEmptyImageThatCannotBeWritten) {
  auto huge = whiteGround(40000, 10);
  // Failure shows in the image itself, not as an exception: its width is 0, any pixel asked for is
  // clear, and writing it reports false.
  const RenderedImage image = renderView(*huge, 1);
  EXPECT_EQ(image.width(), 0);
  EXPECT_EQ(image.pixel(0, 0), UIColor::clearColor());
  EXPECT_FALSE(image.writePNG(std::filesystem::temp_directory_path() / "render_test_huge.png"));
}

TEST(TextEngineTest, MeasuresTheSameOnSeveralThreadsAtOnce) {
  const UIFont font = UIFont::systemFontOfSize(15);
  const std::string text = "连接超时 connection timed out";
  const CGSize expected = textSize(text, font, 80, 0);
  // Sized before the threads start, so each thread writes its own element and the vector does not
  // move under them.
  std::vector<CGSize> results(2);
  {
    // A jthread joins when it is destroyed, so the end of this block waits for both threads before
    // the results are read.
    std::vector<std::jthread> threads;
    threads.reserve(results.size());
    for (auto& result : results) {
      threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i)
          result = textSize(text, font, 80, 0);
      });
    }
  }
  for (const auto& result : results)
    EXPECT_EQ(result, expected);
}

TEST(TextEngineTest, EveryFontResolvesToTheOneFontFile) {
  ASSERT_TRUE(std::filesystem::exists(TextLayout::fontFile()))
      << TextLayout::fontFile() << " is missing: install the package fonts-wqy-microhei";
  for (const auto& font :
       {UIFont::systemFontOfSize(15), UIFont::boldSystemFontOfSize(16), UIFont("Helvetica", 12)}) {
    EXPECT_EQ(TextLayout::resolvedFontFile(font), TextLayout::fontFile()) << font.fontName();
  }
  // The font has no bold face: bold text is emboldened, so it paints more ink.
  auto ink = [](const UIFont& font) {
    auto ground = whiteGround(100, 30);
    auto label = std::make_shared<UILabel>(CGRect(0, 0, 100, 30));
    label->setFont(font);
    label->setText("Loading...");
    ground->addSubview(label);
    const RenderedImage image = renderView(*ground, kScale);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        count += isInk(image.pixel(x, y));
    }
    return count;
  };
  // Multiplying before dividing keeps the tenth in whole numbers: 500 regular pixels ask for more
  // than 550 bold ones.
  EXPECT_GT(ink(UIFont::boldSystemFontOfSize(16)), ink(UIFont::systemFontOfSize(16)) * 11 / 10);
}

}  // namespace
}  // namespace platform
