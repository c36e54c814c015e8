#pragma once
// SoundMixer: the mixer object. It owns one mixing session: eight channels
// of queued plays, sounds converted at load time to one 8-bit output format,
// mixed a block at a time into a small ring of blocks that the wave output
// device plays. Making it starts the session; it ends itself when it goes.
//
// Thread rules: loop thread only (mixer.h). A program holds at most one at a
// time: making a second raises "Session already initialized".
//
// Two things a call may set off on the device: a remix (the blocks already
// handed to the device are taken back with a device flush and mixed again
// from the byte the device would play next, so no channel loses or repeats a
// byte; or, with the "Remix=2" setting, the new play is moved behind them
// instead), and a refill (free blocks are mixed and written). When the device
// refuses a block, that block and those behind it go back unplayed and the
// stream goes on from its first byte with the device's next blocks-done
// message, or, when the device holds nothing, by itself a moment later.
// A failed call changes nothing, unless its entry says otherwise.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "mixer/mixer.h"

namespace mixer {

class SoundMixer {
 public:
  // Starts the session: reads "mixer.ini" in the program's folder once
  // (device, rate, blocks, remix routine), asks the device for its name and
  // channels, and sets up the pool of play nodes. Takes neither the device nor
  // a channel. Raises "Session already initialized" (the existing mixer is
  // untouched), "No wave output devices available", the out-of-memory message,
  // and for a device the settings refuse its name followed by " is not
  // compatible with the real-time mixer".
  explicit SoundMixer(const MixerConfig& config = {});
  // Closes every channel (queued and held plays are dropped without end
  // notices), gives up the device and ends the session; raises nothing.
  ~SoundMixer();
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  // Takes the device, opens it and writes the first blocks, resuming where
  // the mixer was last heard; taking it again does nothing. Raises "Failed to
  // open waveform output device #<code>" (the device's own reason goes to
  // stderr beside it) and the out-of-memory message, after which the mixer
  // has no device, and "Failed to write block to device", after which it is
  // active and the block free.
  void Activate();
  // Keeps the play position, resets the device (it gives every block back),
  // closes it and gives it up. Queued plays stay for the next activation.
  // An inactive mixer stays as it is.
  void Deactivate();
  bool IsActive() const;

  // Read RIFF WAVE PCM data from a file or from bytes in memory, and convert
  // it to the mixing format. Set off nothing on the device. Raise, in this
  // order: "The waveform device can\u00B4t play this format", the
  // out-of-memory message, the source's open failure ("Failed to open wave
  // file <name>", "Failed to open memory file, error=..."), then "This is not
  // a WAVE file", "WAVE file is corrupted", "Failed to read format chunk",
  // "The file is not a PCM file" (or, for a file in the extensible wrapper
  // that holds no PCM of 8 or 16 bits in one or two channels, what it holds:
  // "Floating-point samples are not supported", "The file's sample format is
  // not supported", "24-bit samples are not supported", "Sound in 6 channels
  // is not supported"), "The file's sample rate is not supported", "WAVE file
  // has no data chunk", "The data chunk has no data", "Failed to read data
  // chunk", "File format not supported" and "Failed to convert wave format".
  // Nothing stays allocated.
  Sound LoadFile(const std::string& path);
  Sound LoadBytes(std::span<const uint8_t> bytes);

  // Open channels: one (raises "Invalid channel number", and "The channel has
  // already been opened" for an open one), the first `count` (raises "Invalid
  // number of channels" outside 1..8), or all; channels already open stay as
  // they are. Set off nothing; the mixer need not be active.
  void ClaimChannel(Channel channel);
  void ClaimFirstChannels(int32_t count);
  void ClaimAllChannels();

  // Clear and close a channel, or every open one; queued plays are dropped
  // without end notices and without a remix. ReleaseChannel raises "Invalid
  // channel number" and "The specified channel was not open".
  void ReleaseChannel(Channel channel);
  void ReleaseAllChannels();

  // Drop the queued plays of a channel, or of every open one, without end
  // notices. When some were dropped, the mixer is active and `blocks` says
  // Remix, set off a remix from the play position, which may raise "Failed to
  // write block to device". ClearChannel raises "Invalid channel number" and
  // "The specified channel was not open".
  void ClearChannel(Channel channel, HandedBlocks blocks = HandedBlocks::Remix);
  void ClearAllChannels(HandedBlocks blocks = HandedBlocks::Remix);

  bool IsChannelOpen(Channel channel) const;  // false for a number that is no channel

  // Queues a play of `sound` on `channel` (with options.any_channel, on the
  // channel the mixer chooses) and returns the channel used; unless it is
  // held, starts every waiting play and sets off a refill, or a remix when a
  // play must start inside blocks already handed to the device (at once, or
  // replace while blocks are queued). The end-of-play message follows once
  // the device has played the play's last byte. Raises, in this order: "nil
  // wave pointer passed to mixer::Play!" (an empty sound), "Wave device not
  // allocated, call SoundMixer::Activate()", "You must open a channel before
  // you can play a wave", "Invalid channel number", "The specified channel was
  // not open", "Not enough memory" (all 99 play nodes in use) and "Failed to
  // write block to device". The channel's last-use stamp is already taken when
  // the channel was not open or no node was left, and the play stays queued
  // when a block cannot be written.
  Channel Play(Channel channel, const Sound& sound, const PlayOptions& options = {});

  // The mixer's own records, for its tests, the headless driver and the
  // benches that look inside.
  Session& Internals() const { return *session_; }

 private:
  std::shared_ptr<Session> session_;
};

}  // namespace mixer
