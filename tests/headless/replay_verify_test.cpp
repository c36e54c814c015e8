// piyorakku-sim --verify: its JSON line and its exit status for a replay
// that verifies, one that was tampered with, and files it cannot read.
#include "headless/replay_verify.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/golden_replays.h"
#include "support/temp_folder.h"

namespace {

// One run's exit status with everything it wrote to each stream, so a test can check all three
// together.
struct Verified {
  int status;
  std::string out;
  std::string err;
};

// Runs the verifier in this process with string streams in place of the console, so no child
// program is started.
Verified Verify(const std::string& path) {
  std::ostringstream out, err;
  const int status = headless::VerifyReplayFile(path, out, err);
  return {status, out.str(), err.str()};
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned. Binary mode keeps replay bytes from being altered as line ends.
std::string Write(const support::TempFolder& folder, const std::string& name, const std::string& bytes) {
  const std::string path = (folder.Path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(ReplayVerify, AGoldenReplayVerifies) {
  const std::string path = support::GoldenReplayPath("golden-mouse");
  const Verified v = Verify(path);
  EXPECT_EQ(v.status, headless::kReplayVerified);
  // The whole line is compared, so the order of the keys and the closing newline count as part of
  // the output format.
  EXPECT_EQ(v.out, "{\"file\":\"" + path +
                       "\",\"verdict\":\"verified\",\"rules_version\":1,\"score\":853,\"best_combo\":21,"
                       "\"chains\":4,\"frames\":511,\"seconds\":61,\"end\":\"time up\",\"problems\":[]}\n");
  EXPECT_EQ(v.err, "");
}

TEST(ReplayVerify, ATamperedReplayExitsOneNamingWhatDiffers) {
  support::TempFolder folder;
  std::string bytes = support::ReadGoldenReplay("golden-mouse");
  // 853 is 0x355, so its low byte goes from 0x55 to 0x56 and the claim reads 854 with no carry. A
  // golden replay whose score had a low byte of 0xFF would need another edit here.
  bytes[68] = static_cast<char>(bytes[68] + 1);  // the claimed score, one more
  const std::string path = Write(folder, "tampered.replay", bytes);
  const Verified v = Verify(path);
  EXPECT_EQ(v.status, headless::kReplayDiffers);
  EXPECT_NE(v.out.find("\"verdict\":\"differs\""), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("\"score\":853"), std::string::npos) << "the score the round gives: " << v.out;
  EXPECT_NE(v.out.find("\"problems\":[\"score: claimed 854, played 853\"]"), std::string::npos) << v.out;
  EXPECT_EQ(v.err, "piyorakku-sim: the replay \"" + path + "\" does not verify: score: claimed 854, played 853;\n");
}

TEST(ReplayVerify, FilesThatCannotBeReadExitTwoNamingTheFileAndWhy) {
  support::TempFolder folder;
  const std::string golden = support::ReadGoldenReplay("last-life");
  std::string other_rules = golden;
  // Only the version byte changes; the rest stays a well-formed replay, so the refusal can come
  // from the version alone.
  other_rules[10] = 7;
  const std::string fifo = (folder.Path() / "fifo.replay").string();
  // A plain blocking open of a pipe with no writer waits forever, so a verifier that opened it
  // that way before checking its type would hang this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The files are written while this array is built, and the folder outlives the loop that reads
  // them. The 60-byte cut stops short of the score at byte 68.
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {(folder.Path() / "missing.replay").string(), "No such file or directory"},
      {fifo, "it is a pipe, not a regular file"},
      {folder.Path().string(), "it is a folder, not a regular file"},
      {Write(folder, "empty.replay", ""), "it is empty"},
      {Write(folder, "cut.replay", golden.substr(0, 60)), "it ends inside its header"},
      {Write(folder, "big.replay", std::string(70000, 'x')), "it is larger than 65536 bytes"},
      {Write(folder, "text.replay", "0 start\n90 click left\n"), "not a replay file"},
      {Write(folder, "rules.replay", other_rules), "recorded under rules version 7; this program plays rules version 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Verified v = Verify(c.path);
    EXPECT_EQ(v.status, headless::kReplayUnreadable);
    // Even an unreadable file gets its JSON verdict on the output stream, while the reason is
    // looked for on the error stream.
    EXPECT_NE(v.out.find("\"verdict\":\"unreadable\""), std::string::npos) << v.out;
    EXPECT_NE(v.err.find("cannot verify the replay \"" + c.path + "\": "), std::string::npos) << v.err;
    EXPECT_NE(v.err.find(c.why), std::string::npos) << v.err;
  }
}

}  // namespace
