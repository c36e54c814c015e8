#pragma once
// The sound mixer's public calls: one session, eight channels of queued
// plays, waves converted at load time to one 8-bit output format, mixed a
// block at a time into a small ring of blocks that the wave output device
// plays.
//
// Thread rules: every call, and the handling of the device's blocks-done
// messages, runs on the loop's thread, one at a time; nothing is locked.
// Nothing here may be called from the audio device's callback.
//
// Failures raise mixer::Error with a fixed English message; nothing returns
// an error code. Every call that takes a session first checks it and raises
// "Invalid Session handle" for a null, ended or foreign one. A failed call
// changes nothing, unless its entry says otherwise.
//
// Two things a call may set off on the device: a remix (the blocks already
// handed to the device are taken back with a device flush and mixed again
// from the byte the device would play next, so no channel loses or repeats a
// byte; or, with the "Remix=2" setting, the new play is moved behind them
// instead), and a refill (free blocks are mixed and written). When the device
// refuses a block, that block and those behind it go back unplayed and the
// stream goes on from its first byte with the device's next blocks-done
// message, or, when the device holds nothing, by itself a moment later.
#include <cstdint>
#include <span>
#include <string>

#include "platform/audio/audio_output.h"
#include "platform/core/error.h"

namespace mixer {

struct Session;     // opaque; a handle is checked before every use
struct LoadedWave;  // a wave converted to the mixing format

class Error : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// StartSession's optional configuration.
constexpr uint32_t CONFIG_STEREO = 1;  // two output channels, if the device has them
constexpr uint32_t CONFIG_RATE = 2;    // rate_code applies
constexpr uint16_t kInitConfigSize = 10;
struct InitConfig {
  uint16_t size = kInitConfigSize;  // any other value: ignored as if none were given
  uint32_t flags = 0;
  uint16_t channels = 0;   // stereo only when above 1
  uint16_t rate_code = 0;  // 11, 22 or 44 (thousands of samples per second); others: the settings' rate
};

// Channel modes and flags.
constexpr int32_t CHANNEL_ONE = 0;      // ClaimChannel: the channel given
constexpr int32_t CHANNEL_ALL = 1;      // all three calls: every channel; the channel argument is ignored
constexpr int32_t CHANNEL_FIRST_N = 2;  // ClaimChannel: channels 0 to N - 1, N in the channel argument
constexpr int32_t CLEAR_NO_REMIX = 2;   // ClearChannel: leave the blocks handed to the device as they are

// Play flags; 0 queues the play behind what its channel holds, starting no
// earlier than the mix position (right after the blocks handed to the device).
constexpr uint32_t PLAY_REPLACE = 1;      // drop the channel's queue (no end notices) and play this alone
constexpr uint32_t PLAY_ANY_CHANNEL = 2;  // choose the channel: an idle one, else the longest unused
constexpr uint32_t PLAY_AT_ONCE = 4;      // start at the play position (behind a play still sounding on the channel: right after it)
constexpr uint32_t PLAY_HOLD = 8;         // wait and start together with the next request without it

// To a play's notify address once the device has played its last byte.
struct PlayEnded {
  int32_t channel = 0;
  LoadedWave* wave = nullptr;
};
constexpr uint16_t kLoopForever = 65535;
constexpr uint16_t kPlayRequestSize = 24;

struct PlayRequest {
  uint16_t size = kPlayRequestSize;  // not checked
  Session* session = nullptr;
  int32_t channel = 0;  // 0..7; with PLAY_ANY_CHANNEL the chosen channel is written here
  LoadedWave* wave = nullptr;
  platform::Address<PlayEnded> notify;  // receives PlayEnded; none by default
  uint32_t flags = 0;                   // PLAY_* bits
  uint16_t loops = 0;                   // 0: one pass; n: n + 1 passes; kLoopForever: until removed
};

// Starts the one session: reads "mixer.ini" in the program's folder once (device,
// rate, blocks, remix routine), asks the device for its name and channels,
// and sets up the pool of play nodes. Takes neither the device nor a channel.
// Raises "Session already initialized" (the existing session is untouched),
// "No wave output devices available", the out-of-memory message, and for a
// device the settings refuse its name followed by " is not compatible with
// the real-time mixer".
Session* StartSession(const InitConfig* config = nullptr);

// true: takes the device, opens it and writes the first blocks, resuming
// where the session was last heard. Taking it again is a no-op. Raises
// "Resource is already allocated to a process" (another session holds it),
// "Failed to open waveform output device #<code>" (the device's own reason
// goes to stderr beside it) and the out-of-memory message, after which the
// session neither holds nor has the device, and
// "Failed to write block to device",
// after which it is active and the block free.
// false: keeps the play position, resets the device (it gives every block
// back), closes it and gives it up. Queued plays stay for the next activation.
void Activate(Session* session, bool activate);

// Deactivates, closes every channel (queued and held plays are dropped
// without end notices) and frees the session; its handle is invalid from now on.
void EndSession(Session* session);

// Read RIFF WAVE PCM data from a file or from bytes in memory, and convert it
// to the session's mixing format; the wave belongs to the caller until
// ReleaseWave. Set off nothing on the device. Raise, in this order:
// "The waveform device can\u00B4t play this format", the out-of-memory message,
// the source's open failure ("Failed to open wave file <name>", "Failed to
// open memory file, error=..."), then "This is not a WAVE file", "WAVE file is
// corrupted", "Failed to read format chunk", "The file is not a PCM file" (or,
// for a file in the extensible wrapper that holds no PCM of 8 or 16 bits in
// one or two channels, what it holds: "Floating-point samples are not
// supported", "The file's sample format is not supported", "24-bit samples
// are not supported", "Sound in 6 channels is not supported"), "The file's
// sample rate is not supported", "WAVE file has no data chunk", "The data
// chunk has no data", "Failed to read data chunk", "File format not
// supported" and "Failed to convert wave format". Nothing stays allocated.
LoadedWave* LoadWaveFile(Session* session, const std::string& path);
LoadedWave* LoadWaveBytes(Session* session, std::span<const uint8_t> bytes);

// Takes the wave out of every channel queue and the held requests (no end
// notices, no remix: what is already in the device's blocks still sounds)
// and frees it. Raises "The given pointer was not valid" for a null wave.
void ReleaseWave(Session* session, LoadedWave* wave);

// Opens a channel (CHANNEL_ONE), all (CHANNEL_ALL) or the first N
// (CHANNEL_FIRST_N); channels already open stay as they are, except that
// CHANNEL_ONE raises "The channel has already been opened". Also raises
// "Invalid Flags" (mode above 2), "Invalid flag" (negative mode), "Invalid
// channel number" and "Invalid number of channels" (N outside 1..8). Sets off
// nothing; the session need not be active.
void ClaimChannel(Session* session, int32_t channel, int32_t mode);

// Clears and closes the channel (or every channel, with CHANNEL_ALL); queued
// plays are dropped without end notices and without a remix. Raises "Invalid
// channel number" and "The specified channel was not open" (not with CHANNEL_ALL).
void ReleaseChannel(Session* session, int32_t channel, int32_t flags);

// Drops the queued plays of the channel (or of every channel, with
// CHANNEL_ALL) without end notices. When some were dropped, the session is
// active and CLEAR_NO_REMIX is not set, sets off a remix from the play
// position, which may raise "Failed to write block to device". Raises
// "Invalid channel number" and "The specified channel was not open" (not with
// CHANNEL_ALL).
void ClearChannel(Session* session, int32_t channel, int32_t flags);

// Queues a play; unless it is held, starts every waiting request and sets
// off a refill, or a remix when a play must start inside blocks already
// handed to the device (PLAY_AT_ONCE, or PLAY_REPLACE while blocks are
// queued). The end-of-play message follows once the device has played the
// play's last byte. Raises, in this order: "nil parameters pointer passed to
// mixer::Play", "Invalid Session handle", "nil wave pointer passed to
// mixer::Play!", "Wave device not allocated, call mixer::Activate(session,
// true)", "You must open a channel before you can play a wave", "Invalid
// channel number", "The specified channel was not open", "Not enough memory"
// (all 99 play nodes in use) and "Failed to write block to device". The
// channel's last-use stamp is already taken when the channel was not open or
// no node was left, and the play stays queued when a block cannot be written.
void Play(PlayRequest* request);

}  // namespace mixer
