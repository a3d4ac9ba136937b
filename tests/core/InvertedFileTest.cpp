#include "core/InvertedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "core/FileIo.h"
#include "tests/core/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

std::string Complement(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
  return bytes;
}

// `size` bytes starting with `head`, the rest cycling through every byte value so
// a wrong offset or a skipped chunk shows.
std::string Plain(std::size_t size, std::string_view head = "[") {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  s.replace(0, std::min(head.size(), size), head.substr(0, std::min(head.size(), size)));
  return s;
}

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class DecodeInvertedFileTest : public ::testing::Test {
 protected:
  void Store(std::string_view bytes) { ASSERT_TRUE(WriteFileAtomic(file_, bytes)); }
  std::string Read() const { return ReadFileBytes(file_).value_or("<missing>"); }

  test::TempDir dir_;
  fs::path file_ = dir_ / "tvcfg";
};

TEST_F(DecodeInvertedFileTest, DecodesEveryChunkLayout) {
  // One byte, the three bytes that are examined, exactly one chunk, one byte into
  // a second chunk, and several chunks with a short last one.
  for (std::size_t size : {1u, 3u, 65536u, 65537u, 200000u}) {
    const std::string plain = Plain(size);
    Store(Complement(plain));
    EXPECT_TRUE(DecodeInvertedFile(file_, dir_.path())) << size;
    EXPECT_EQ(Read(), plain) << size;
    EXPECT_EQ(FilesIn(dir_.path()), std::set<std::string>{"tvcfg"}) << size;
  }
}

TEST_F(DecodeInvertedFileTest, RecognisesOnlyTheTwoInvertedStarts) {
  struct Case {
    const char* name;
    std::string stored;
    bool inverted;
  } cases[] = {
      {"complemented [", Complement(Plain(40, "[tarvo]\r\n")), true},
      {"complemented UTF-16LE BOM and [", Complement(Plain(40, std::string("\xFF\xFE[\0", 4))), true},
      {"0x00, any byte, 0xA4", std::string("\x00\x37\xA4zz", 5), true},
      {"0x00 without 0xA4 third", std::string("\x00\x37\xA5zz", 5), false},
      {"0x00, 0xA4 second", std::string("\x00\xA4\x00", 3), false},
      {"0xA4 second only", std::string("x\xA4\xA4", 3), false},
      {"two bytes 0x00 0x01", std::string("\x00\x01", 2), false},
      {"plain [", "[tarvo]\r\nWebUrl=http://a\r\n", false},
      {"plain UTF-16LE", std::string("\xFF\xFE[\0t\0", 6), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    Store(c.stored);
    EXPECT_EQ(DecodeInvertedFile(file_, dir_.path()), c.inverted) << c.name;
    EXPECT_EQ(Read(), c.inverted ? Complement(c.stored) : c.stored) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "tmp.jie")) << c.name;
  }
}

TEST_F(DecodeInvertedFileTest, MissingFileAndStaleScratch) {
  ASSERT_TRUE(WriteFileAtomic(dir_ / "tmp.jie", "left by a crash"));
  EXPECT_FALSE(DecodeInvertedFile(file_, dir_.path()));
  EXPECT_TRUE(FilesIn(dir_.path()).empty());  // scratch removed, nothing created
}

TEST_F(DecodeInvertedFileTest, FailedScratchWriteKeepsTheStoredFile) {
  // The scratch file cannot grow past 100000 bytes: a decoding cut short must not
  // replace the stored file with its first part.
  const std::string stored = Complement(Plain(200000));
  Store(stored);
  const int decoded = test::RunInChild([&] {
    test::LimitFileSize(100000);
    return DecodeInvertedFile(file_, dir_.path()) ? 1 : 0;
  });
  EXPECT_EQ(decoded, 0);
  EXPECT_EQ(Read(), stored);
  EXPECT_EQ(FilesIn(dir_.path()), std::set<std::string>{"tvcfg"});
}

TEST_F(DecodeInvertedFileTest, NeverWritesThroughLinks) {
  const std::string outside = Complement(Plain(100));
  ASSERT_TRUE(WriteFileAtomic(dir_ / "outside", outside));

  // A link in place of the file is not followed.
  fs::create_symlink(dir_ / "outside", file_);
  EXPECT_FALSE(DecodeInvertedFile(file_, dir_.path()));
  EXPECT_EQ(ReadFileBytes(dir_ / "outside"), outside);
  fs::remove(file_);

  // A link planted as the scratch file is replaced, not written through.
  Store(Complement(Plain(100)));
  fs::create_symlink(dir_ / "outside", dir_ / "tmp.jie");
  EXPECT_TRUE(DecodeInvertedFile(file_, dir_.path()));
  EXPECT_EQ(Read(), Plain(100));
  EXPECT_EQ(ReadFileBytes(dir_ / "outside"), outside);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "tmp.jie")));
}

}  // namespace
}  // namespace tarvo
