// The reader on its own: bounds that must hold for any bytes.
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "support/MachOBytes.h"
#include "otool/macho/MachOReader.h"

namespace obrelle::testing {
namespace {

using macho::ByteView;

TEST(ByteView, RefusesReadsThatLeaveTheWindowEvenWhenTheSumWouldWrap) {
  const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const ByteView view(bytes, false);
  std::uint32_t word = 0;
  EXPECT_TRUE(view.copyOut(4, 4, &word));
  EXPECT_FALSE(view.copyOut(5, 4, &word));
  EXPECT_FALSE(view.copyOut(std::numeric_limits<std::uint64_t>::max() - 1, 4, &word));
  EXPECT_FALSE(view.copyOut(4, std::numeric_limits<std::uint64_t>::max() - 2, &word));
  EXPECT_FALSE(view.window(2, std::numeric_limits<std::uint64_t>::max()).has_value());
  EXPECT_TRUE(view.copyOut(8, 0, &word));
}

TEST(ByteView, TextNeedsItsNulInsideTheWindow) {
  const unsigned char bytes[] = {'a', 'b', 0, 'c', 'd'};
  const ByteView view(bytes, false);
  EXPECT_EQ(view.cString(0).value(), "ab");
  EXPECT_EQ(view.cString(2).value(), "");
  EXPECT_FALSE(view.cString(3).has_value());
  EXPECT_FALSE(view.cString(5).has_value());
}

TEST(ByteView, SwapsRecordsOfTheOtherByteOrder) {
  // Written big-endian; "swapped" means the file's order is not the host's.
  const unsigned char bytes[] = {0xfe, 0xed, 0xfa, 0xce, 0, 0, 0, 0};
  const bool hostIsLittle = std::endian::native == std::endian::little;
  EXPECT_EQ(ByteView(bytes, hostIsLittle).read<std::uint32_t>(0).value(), 0xfeedfaceu);
  EXPECT_EQ(ByteView(bytes, hostIsLittle).read<std::uint64_t>(0).value(), 0xfeedface00000000u);
}

TEST(Reader, AHugeNcmdsEndsWithinTheLoadCommands) {
  const Bytes bytes = MachOBytes(true, false, 0x01000007, 3, 2)
                          .command(0x26, {0, 0})
                          .command(0x29, {0, 0})
                          .ncmds(0xffffffff)
                          .bytes();
  const auto result = macho::readImage(bytes);
  ASSERT_TRUE(result.image.has_value());
  EXPECT_EQ(result.image->commands.size(), 2u);
  ASSERT_EQ(result.image->problems.size(), 1u);
  EXPECT_EQ(result.image->problems[0],
            "load command 2: ncmds 4294967295 promises more load commands than sizeofcmds 32 holds");
}

TEST(Reader, ACommandTooSmallForItsKindIsNamed) {
  const Bytes bytes = MachOBytes(true, false, 0x01000007, 3, 2).command(0x1b, {1, 2}).bytes();  // LC_UUID, 16 bytes
  const auto result = macho::readImage(bytes);
  ASSERT_TRUE(result.image.has_value());
  ASSERT_EQ(result.image->problems.size(), 1u);
  EXPECT_EQ(result.image->problems[0], "load command 0 (LC_UUID): cmdsize 16 is too small for the command (it needs 24)");
}

}  // namespace
}  // namespace obrelle::testing
