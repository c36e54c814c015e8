// What "mixer.ini" makes of a session: defaults, clamps, the device section,
// the refusal of listed devices, and files that are no settings file.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/error_message.h"
#include "support/mixer_fixture.h"

namespace mixer {

namespace {

// The tests put a settings file where the mixer looks for it, start a mixer and compare the
// session it built with what the text should give. InitError handles the starts that must throw.
class SettingsTest : public MixerFixture {
 protected:
  // Both spellings are deleted before the write, so a case never sees the file of the case before
  // it, even when `name` changes the spelling.
  void Ini(const std::string& text, const char* name = "mixer.ini") {
    RemoveIni();
    WriteSettings(text, name);
  }
  // Removing a missing file returns false and throws nothing, so this may run before any file was
  // written. It would throw on a folder that is not empty, so the test that makes one clears it
  // with remove_all.
  void RemoveIni() {
    std::filesystem::remove(ProgramFile("mixer.ini"));
    std::filesystem::remove(ProgramFile("MIXER.INI"));
  }
  // The message of a refused start, which must leave no mixer behind: once
  // the settings file is gone, the next start succeeds.
  std::string InitError() {
    // If the constructor does not throw, MessageOf gives "no error", which then fails the caller's
    // comparison.
    const std::string message = support::MessageOf<Error>([&] { SoundMixer refused; });
    RemoveIni();
    // A refused start that kept its session would make this one throw "Session already
    // initialized". The mixer lives for this statement only, so the caller may start another.
    EXPECT_NO_THROW(SoundMixer next);
    return message;
  }
};

struct Expected {
  int32_t device_number;
  uint32_t rate;
  int32_t block_count;
  int32_t block_length;
  uint8_t position_source;
  RemixRoutine remix;
};

TEST_F(SettingsTest, FileValuesAreReadHeldAndDefaulted) {
  constexpr auto R = RemixRoutine::Remix;
  constexpr auto S = RemixRoutine::Reschedule;
  struct Case {
    const char* ini;  // nullptr: no file at all
    // WaveBlockLen=67586 in [default] is 65536 + 2050: the low 16 bits leave 2050, and rounding
    // down to a multiple of four gives 2048. GoodWavePos keeps its low eight bits, so 257 gives 1
    // and 256 gives 0. A length that no section sets is 2048 at 11025 Hz and 4096 at the two
    // higher rates.
    Expected expected;
  } cases[] = {
      {nullptr, {0, 11025, 3, 2048, 0, R}},
      {"[general]\ndebug=1\n", {0, 11025, 3, 2048, 0, R}},
      {"[Virtual Wave Out]\nSamplesPerSec=22050\n", {0, 11025, 3, 2048, 0, R}},  // not a rate code
      {"[default]\nSamplesPerSec=22\n", {0, 22050, 3, 4096, 0, R}},
      {"[default]\nSamplesPerSec=44\n", {0, 44100, 3, 4096, 0, R}},
      {"[default]\nSamplesPerSec=44\n[Virtual Wave Out]\nSamplesPerSec=11\n", {0, 11025, 3, 2048, 0, R}},
      {"[default]\nWaveBlocks=1\n", {0, 11025, 2, 2048, 0, R}},
      {"[Virtual Wave Out]\nWaveBlocks=9\n", {0, 11025, 6, 2048, 0, R}},
      {"[Virtual Wave Out]\nWaveBlocks=-3\n", {0, 11025, 2, 2048, 0, R}},
      {"[Virtual Wave Out]\nWaveBlockLen=100\n", {0, 11025, 3, 512, 0, R}},
      {"[Virtual Wave Out]\nWaveBlockLen=5000\n", {0, 11025, 3, 4096, 0, R}},
      {"[Virtual Wave Out]\nWaveBlockLen=1001\n", {0, 11025, 3, 1001, 0, R}},  // not rounded
      {"[default]\nWaveBlockLen=1001\n", {0, 11025, 3, 1000, 0, R}},           // rounded down to 4
      {"[default]\nWaveBlockLen=67586\n", {0, 11025, 3, 2048, 0, R}},          // low 16 bits only
      {"[default]\nWaveBlockLen=100\n", {0, 11025, 3, 512, 0, R}},
      {"[default]\nWaveBlockLen=1000\n[Virtual Wave Out]\nWaveBlockLen=3000\n", {0, 11025, 3, 3000, 0, R}},
      {"[default]\nGoodWavePos=257\n", {0, 11025, 3, 2048, 1, R}},
      {"[Virtual Wave Out]\nGoodWavePos=256\n", {0, 11025, 3, 2048, 0, R}},
      {"[default]\nRemix=0\n", {0, 11025, 3, 2048, 0, R}},
      {"[default]\nRemix=2\n", {0, 11025, 3, 2048, 0, S}},
      {"[default]\nRemix=2\n[Virtual Wave Out]\nRemix=1\n", {0, 11025, 3, 2048, 0, R}},
      {"[Virtual Wave Out]\nRemix=2\n", {0, 11025, 3, 2048, 0, S}},
      {"[general]\nWaveOutDevice=1\n", {platform::kDefaultDevice, 11025, 3, 2048, 0, R}},  // = the device count
      {"[general]\nWaveOutDevice=-1\n", {platform::kDefaultDevice, 11025, 3, 2048, 0, R}},
      {"[GENERAL]\nwaveoutdevice=-5\n", {-5, 11025, 3, 2048, 0, R}},  // negative: used unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini == nullptr ? "no file" : c.ini);
    if (c.ini != nullptr) {
      Ini(c.ini);
    } else {
      // A null `ini` cannot become a std::string, so this case deletes the file instead of going
      // through Ini.
      RemoveIni();
    }
    Make();
    Session* s = session;
    EXPECT_EQ(s->device_number, c.expected.device_number);
    EXPECT_EQ(s->format.samples_per_sec, c.expected.rate);
    // A frame of 8-bit mono is one byte, so the byte rate equals the sample rate.
    EXPECT_EQ(s->format.avg_bytes_per_sec, c.expected.rate);
    EXPECT_EQ(s->format.channels, 1);
    EXPECT_EQ(s->format.bits_per_sample, 8);
    EXPECT_EQ(s->block_count, c.expected.block_count);
    EXPECT_EQ(s->block_length, c.expected.block_length);
    EXPECT_EQ(s->position_source, c.expected.position_source);
    EXPECT_EQ(s->remix, c.expected.remix);
    // Only one mixer may exist at a time, so this one ends before the next case starts. The checks
    // above are EXPECTs, so a wrong value still gets here.
    End();
  }
}

TEST_F(SettingsTest, TheDeviceSectionIsNamedAfterTheProductAndFoundWithoutCase) {
  // The count tells which section was used: 4 is the device's, 5 is [default]'s and 3 would mean
  // neither was read.
  Ini("[default]\nWaveBlocks=5\n[virtual wave out]\nWaveBlocks=4\n");
  Make();
  Session* s = session;
  EXPECT_EQ(s->device_name, "Virtual Wave Out");
  EXPECT_EQ(s->block_count, 4);
  End();

  // A long name is the section's name whole, not cut short.
  device.info.name = "Built-in Audio Analog Stereo (HDMI 2)";
  // A lookup by the shortened name would find the first device section and give 2.
  Ini("[default]\nWaveBlocks=5\n[built-in audio analog stereo]\nWaveBlocks=2\n"
      "[built-in audio analog stereo (hdmi 2)]\nWaveBlocks=4\n");
  Make();
  s = session;
  EXPECT_EQ(s->device_name, "Built-in Audio Analog Stereo (HDMI 2)");
  EXPECT_EQ(s->block_count, 4);
}

TEST_F(SettingsTest, OnlyTheExactLowerCaseFileNameIsRead) {
  // This needs a file system that tells case apart. The default of 3 shows that the file asking
  // for 5 was not read.
  Ini("[default]\nWaveBlocks=5\n", "MIXER.INI");
  Make();
  Session* s = session;
  EXPECT_EQ(s->block_count, 3);
}

// A settings text of exactly `size` bytes that asks for five blocks.
std::string FiveBlocksInBytes(size_t size) {
  // The text before the padding is 24 bytes long, so `size` must be at least that or resize would
  // cut into the setting. The padding continues the last line, which begins with a semicolon, and
  // adds no setting.
  std::string text = "[default]\nWaveBlocks=5\n;";
  text.resize(size, ';');
  return text;
}

TEST_F(SettingsTest, AnythingButASmallReadableFileGivesTheDefaults) {
  namespace fs = std::filesystem;
  const fs::path ini = ProgramFile("mixer.ini");
  struct Case {
    const char* what;
    std::function<void()> make;
    int32_t blocks;
  } cases[] = {
      {"a folder", [&] { fs::create_directories(ini / "inside"); }, 3},
      {"a link to nothing", [&] { fs::create_symlink(ini.parent_path() / "none", ini); }, 3},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", ini); }, 3},
      {"1 MiB", [&] { WriteSettings(FiveBlocksInBytes(1 << 20)); }, 5},
      {"1 MiB and a byte", [&] { WriteSettings(FiveBlocksInBytes((1 << 20) + 1)); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all also takes a folder with something in it, which plain remove refuses. On a link
    // it deletes the link and not its target, so /dev/null stays.
    fs::remove_all(ini);
    c.make();
    Session* s = nullptr;
    // An ASSERT, because after a throw there would be no new session to read below.
    ASSERT_NO_THROW(Make());
    s = session;
    EXPECT_EQ(s->block_count, c.blocks);
    End();
  }
}

TEST_F(SettingsTest, TheFileIsReadOncePerSessionStart) {
  Ini("[default]\nWaveBlocks=5\n[Virtual Wave Out]\nWaveBlockLen=1000\n");
  // Non-blocking, so the read loop below ends with -1 once the queue is empty instead of waiting
  // for ever. The watch starts after Ini, so writing the file is not counted.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Closes are watched too: the kernel folds an event into an identical one
  // still unread, and between two opens there is always a close.
  ASSERT_GE(inotify_add_watch(watch, ProgramFile("").c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
  Make();
  Session* s = session;
  EXPECT_EQ(s->block_count, 5);
  EXPECT_EQ(s->block_length, 1000);
  int opens = 0;
  // Aligned for inotify_event because the bytes are read in place through a cast pointer.
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
    for (char* p = events; p < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      // An event on the folder itself has no name and a `len` of 0, so `name` is looked at only
      // when `len` is positive.
      if ((event->mask & IN_OPEN) != 0 && event->len > 0 && std::string(event->name) == "mixer.ini") ++opens;
      // `len` counts the name's padding too, so this step lands exactly on the next event.
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_EQ(opens, 1);
}

TEST_F(SettingsTest, ListedDevicesAreRefused) {
  Ini("[not compatible]\nVirtual Wave Out=1\n");
  EXPECT_EQ(InitError(), "Virtual Wave Out is not compatible with the real-time mixer");

  // An unreadable device goes by "Unknown Device", listed or not; why it could
  // not be read goes to stderr, in the device's own words when it gave any.
  device.describe_fails = true;
  for (const char* reason : {"Couldn't get the audio device's name", ""}) {
    SCOPED_TRACE(reason);
    device.describe_reason = reason;
    Ini("[not compatible]\nVirtual Wave Out=1\n");
    // The capture ends before End runs, so it holds only what the start wrote.
    testing::internal::CaptureStderr();
    Make();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("mixer: the sound device could not be described, so it goes by \"Unknown Device\" with one "
                          "channel: ") +
                  (*reason != '\0' ? reason : "no reason given") + "\n");
    Session* s = session;
    // The list still names "Virtual Wave Out", but the session goes by the other name, so the
    // start is not refused.
    EXPECT_EQ(s->device_name, "Unknown Device");
    End();
  }
  // Any value but 0 is meant to refuse: 1 did so above and -1 does here.
  Ini("[not compatible]\nUnknown Device=-1\n");
  EXPECT_EQ(InitError(), "Unknown Device is not compatible with the real-time mixer");

  // A listing with the value 0 refuses nothing.
  Ini("[not compatible]\nUnknown Device=0\n");
  EXPECT_NO_THROW(SoundMixer accepted);
}

TEST_F(SettingsTest, TheCallersConfigurationChoosesStereoAndTheRate) {
  Ini("[default]\nSamplesPerSec=44\n");
  const MixerConfig stereo{.stereo = true};
  Make(stereo);
  Session* s = session;
  EXPECT_EQ(s->format.channels, 2);
  EXPECT_EQ(s->format.block_align, 2);
  EXPECT_EQ(s->format.samples_per_sec, 44100u);
  // 44100 frames of two 8-bit channels are 44100 * 2 = 88200 bytes a second.
  EXPECT_EQ(s->format.avg_bytes_per_sec, 88200u);
  End();

  // The caller's rate wins over the file's 44, and the default block length follows the rate
  // chosen, hence 4096.
  Make({.rate = OutputRate::Rate22050});
  s = session;
  EXPECT_EQ(s->format.samples_per_sec, 22050u);
  EXPECT_EQ(s->block_length, 4096);
  EXPECT_EQ(s->format.channels, 1);
  End();

  // Asking for nothing leaves the settings to decide.
  Make();
  EXPECT_EQ(session->format.channels, 1);
  EXPECT_EQ(session->format.samples_per_sec, 44100u);
  End();

  // A block holds whole frames, whichever section sets its length.
  struct Length {
    const char* ini;
    // A stereo frame is two bytes, so 1001 becomes 1000 and 4095 becomes 4094. In [default] the
    // length is already a multiple of four, so both columns agree.
    int32_t mono, stereo;
  } lengths[] = {
      {"[Virtual Wave Out]\nWaveBlockLen=1001\n", 1001, 1000},
      {"[Virtual Wave Out]\nWaveBlockLen=4095\n", 4095, 4094},
      {"[Virtual Wave Out]\nWaveBlockLen=999999\n", 4096, 4096},
      {"[Virtual Wave Out]\nWaveBlockLen=3\n", 512, 512},
      {"[default]\nWaveBlockLen=1001\n", 1000, 1000},
  };
  for (const Length& l : lengths) {
    SCOPED_TRACE(l.ini);
    // One file serves both starts, so only the caller's configuration differs between the two
    // lengths.
    Ini(l.ini);
    Make();
    EXPECT_EQ(session->block_length, l.mono);
    End();
    Make(stereo);
    EXPECT_EQ(session->block_length, l.stereo);
    End();
  }

  // A mono device gives mono whatever is asked.
  device.info.channels = 1;
  Make(stereo);
  EXPECT_EQ(session->format.channels, 1);
}

}  // namespace

}  // namespace mixer
