#include "files/read_text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vellix::files {
namespace {

namespace fs = std::filesystem;

class ReadTextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/vellix-read-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = root_ + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller gets the path; binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string root_;
};

constexpr std::size_t kLimit = 10 * 1024 * 1024;
const std::string kBinary = "This looks like a binary file, so Vellix Editor skipped opening it.";
const std::string kNotUtf8 = "This file is not valid UTF-8 text.";
const std::string kTooLarge = "File is too large to open safely (10 MB limit).";

// position must be below size. The two uses straddle a boundary: index 8191 is the last of the
// first 8192 bytes and makes the file binary, while index 8192 lies just past them and its zero
// comes back as part of the text.
std::string with_zero_at(std::size_t position, std::size_t size) {
  std::string text(size, 'a');
  text[position] = '\0';
  return text;
}

TEST_F(ReadTextFile, ContentAndRefusals) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: the text comes back unchanged
  } cases[] = {
      {"empty", "", ""},
      {"crlf-and-bom", "\xEF\xBB\xBFline\r\nnext\r\n", ""},
      {"exactly-the-limit", std::string(kLimit, 'x'), ""},
      {"one-byte-over", std::string(kLimit + 1, 'x'), kTooLarge},
      {"zero-at-8191", with_zero_at(8191, 9000), kBinary},
      {"zero-at-8192", with_zero_at(8192, 9000), ""},
      {"utf16le", std::string("\xFF\xFEh\0i\0", 6), kBinary},
      {"latin1", "caf\xE9", kNotUtf8},
      {"truncated-sequence", "euro \xE2\x82", kNotUtf8},
      {"overlong-slash", "\xC0\xAF", kNotUtf8},
      {"encoded-surrogate", "\xED\xA0\x80", kNotUtf8},
      {"impossible-byte", "ok\xFF", kNotUtf8},
      {"multilingual", "Grüße, 世界, 🙂", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read_text_file(write(c.name, c.bytes));
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value(), c.bytes);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST_F(ReadTextFile, OperatingSystemErrors) {
  const std::string target = write("target.txt", "through the link");
  fs::create_symlink(target, root_ + "/link");
  // The target is not created, so following the link must give the same error as a missing file.
  fs::create_symlink(root_ + "/gone", root_ + "/dangling");
  fs::create_directory(root_ + "/folder");

  EXPECT_EQ(read_text_file(root_ + "/link").value(), "through the link");
  EXPECT_EQ(read_text_file(root_ + "/missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(root_ + "/dangling").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(root_ + "/folder").error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_text_file(target + "/below").error(), "Not a directory (os error 20)");
  if (geteuid() != 0) {  // root reads anything
    const std::string locked = write("locked.txt", "secret");
    // Mode 0 stops the owner from opening the file, but TearDown can still remove it, since that
    // takes permission on the folder and not on the file.
    chmod(locked.c_str(), 0);
    EXPECT_EQ(read_text_file(locked).error(), "Permission denied (os error 13)");
  }
}

TEST_F(ReadTextFile, TooLargeIsDecidedFromTheMetadataWithoutReading) {
  // A sparse file: reading it would take 64 MB of zeros; the size test refuses it first.
  const std::string path = root_ + "/sparse";
  ASSERT_EQ(truncate(write("sparse", "").c_str(), 64 << 20), 0);
  EXPECT_EQ(read_text_file(path).error(), kTooLarge);
}

// A named pipe with no writer read as an empty document, and one with a writer as whatever had
// arrived: neither is the file's text. Nothing but a regular file is read, and nothing waits.
TEST_F(ReadTextFile, SpecialFilesAreRefusedWithoutWaiting) {
  const std::string kRefused = "Operation not supported (os error 95)";
  const std::string idle_fifo = root_ + "/idle";
  ASSERT_EQ(mkfifo(idle_fifo.c_str(), 0600), 0);
  const std::string busy_fifo = root_ + "/busy";
  ASSERT_EQ(mkfifo(busy_fifo.c_str(), 0600), 0);
  // A writer that has sent a part of its text and stays open.
  const int writer = open(busy_fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "part", 4), 4);
  const std::string link = root_ + "/link-to-pipe";
  ASSERT_EQ(symlink(idle_fifo.c_str(), link.c_str()), 0);
  const std::string socket_path = root_ + "/socket";
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {idle_fifo, kRefused},
      {busy_fifo, kRefused},
      {link, kRefused},
      {socket_path, kRefused},
      {"/dev/null", kRefused},
      {"/dev/zero", kRefused},  // endless: would be cut at the size limit if it were read
      {root_, "Is a directory (os error 21)"},
  };
  const auto started = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = read_text_file(c.path);
    ASSERT_FALSE(read.ok()) << "read as \"" << read.value() << "\"";
    EXPECT_EQ(read.error(), c.error);
  }
  // Generous for a loaded machine: a read that blocked would never return at all.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  // The writer's text is still in the pipe for its reader.
  char buffer[8] = {};
  EXPECT_EQ(::read(writer, buffer, sizeof buffer), 4);
  close(writer);
  close(sock);
}

}  // namespace
}  // namespace vellix::files
