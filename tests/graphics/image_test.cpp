// Image surfaces: size validation, pixel access and PNG output.
#include "platform/graphics/Image.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/graphics/Context.h"
#include "tests/graphics/test_support.h"

namespace gfx {
namespace {

namespace fs = std::filesystem;

// Covers the life of an image surface: how points and scale become a pixel size, which sizes are
// refused, how pixels are read and how the surface is saved as PNG. The size tests only construct
// images, while the PNG tests write into a temporary folder made for each test and removed
// afterwards. Saved files are read back with cairo itself, so the check does not depend on the
// image class.
TEST(Image, PixelSizeIsPointsTimesScaleRoundedUp) {
  EXPECT_EQ(Image(30, 20, 2).pixelWidth(), 60);
  EXPECT_EQ(Image(30, 20, 2).pixelHeight(), 40);
  EXPECT_EQ(Image(10.5, 3).pixelWidth(), 11);
  EXPECT_EQ(Image(100.0 / 3.0, 1, 3).pixelWidth(), 100);
  // 16384 pixels is the largest accepted side, counted after scaling. So 8192 points at scale 2
  // just fit, while 8193 at scale 2 are refused.
  EXPECT_EQ(Image(8192, 1, 2).pixelWidth(), 16384);
  EXPECT_EQ(Image(1e-9, 1e-9).pixelWidth(), 1);  // any positive size has a pixel
}

TEST(Image, RejectsSizesAndScalesOutsideTheRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double w, h, scale;
    const char* mentions;
  };
  // Each case has one bad value, and the message must name it or the limit. NaN needs its own
  // cases because it compares false with everything, so a plain test for zero or less would let it
  // through.
  for (const Case& c :
       {Case{0, 10, 1, "width"}, Case{-1, 10, 1, "width"}, Case{nan, 10, 1, "width"},
        Case{10, inf, 1, "height"}, Case{10, 10, 0, "scale"}, Case{10, 10, nan, "scale"},
        Case{16385, 10, 1, "16384"}, Case{10, 8193, 2, "16384"}}) {
    try {
      Image image(c.w, c.h, c.scale);
      ADD_FAILURE() << c.w << " x " << c.h << " @" << c.scale << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

TEST(Image, PixelsReadBackUnpremultipliedAndInRange) {
  Image image(4, 3);
  image.clear({255, 0, 0, 128});
  EXPECT_TRUE(testing::near(image.pixel(3, 2), {255, 0, 0, 128}));
  // Valid columns are 0 to 3 and rows 0 to 2, so these two calls step just past one end of each
  // range.
  EXPECT_THROW(image.pixel(4, 0), std::out_of_range);
  EXPECT_THROW(image.pixel(0, -1), std::out_of_range);
  EXPECT_THROW(image.pixelAt({2, 3}), std::out_of_range);  // the top edge is outside
  EXPECT_NO_THROW(image.pixelAt({0, 0}));

  Image moved = std::move(image);
  // The pixels go with the move and are read from the new owner.
  EXPECT_TRUE(testing::near(moved.pixel(0, 0), {255, 0, 0, 128}));
}

class PngOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder of its own: test runs of other builds may run the same test meanwhile.
    std::string pattern = (fs::temp_directory_path() / "zelkor-png-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, so it needs a writable buffer, and the
    // string holds the real folder name only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Counts only the direct children of the folder, which is enough to spot a leftover temporary
  // file.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(PngOutput, WritesAReadableFileAndReplacesAnOldOne) {
  Image image(30, 20, 2);
  {
    Context ctx(image);
    ctx.setRGBFillColor(0, 0, 1, 1);
    ctx.fillRect({0, 0, 10, 10});
  }
  const std::string path = (dir_ / "picture.png").string();
  // A 1 by 1 picture goes first, so the 60 by 40 size read back later proves that the second write
  // replaced it.
  ASSERT_TRUE(Image(1, 1).writePNG(path));
  ASSERT_TRUE(image.writePNG(path));
  EXPECT_EQ(entries(), 1u);  // no temporary file left beside it

  cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), 60);
  EXPECT_EQ(cairo_image_surface_get_height(read), 40);
  cairo_surface_flush(read);
  const auto* data = cairo_image_surface_get_data(read);
  const int stride = cairo_image_surface_get_stride(read);
  std::uint32_t bottomLeft = 0, topLeft = 0;
  // Row 39 is the last of 40, where the blue rectangle at the user-space origin lands. Rows are a
  // stride apart, which may be more than width times four.
  std::memcpy(&bottomLeft, data + 39 * stride, 4);
  std::memcpy(&topLeft, data, 4);
  // Each pixel is a 32-bit word with alpha in the top byte and blue in the lowest, so this is
  // opaque blue.
  EXPECT_EQ(bottomLeft, 0xff0000ffu);
  EXPECT_EQ(topLeft, 0u);
  cairo_surface_destroy(read);
}

TEST_F(PngOutput, FailsCleanlyWhereNoFileCanBe) {
  Image image(4, 4);
  EXPECT_FALSE(image.writePNG((dir_ / "missing" / "picture.png").string()));
  // A folder already at the target path cannot be replaced by a file. The write must fail and
  // leave the folder in place, as the only entry.
  const fs::path directory = dir_ / "taken";
  fs::create_directory(directory);
  EXPECT_FALSE(image.writePNG(directory.string()));
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(entries(), 1u);  // the temporary file was removed
  EXPECT_FALSE(image.writePNG(""));
}

}  // namespace
}  // namespace gfx
