// Data buffers: creation and pieces with their refusals, flash programming of both images through the buffer
// as the firmware updater drives it, the versions taken after the next reset, the flash file, streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/card/card_test_interface.h"
#include "tests/platform/card/host_port.h"

namespace ro730::card {
namespace {

using testing::HostPort;

// Slot flags are 16 bits wide, so a negative result code shows as its two's complement: -1007
// reads as 0xFC11.
std::uint16_t FlagOf(int code) { return static_cast<std::uint16_t>(code & 0xFFFF); }

// Drives a simulated card the way a host does: commands go into ring slots and the slot flag gives
// the answer. Types 1 and 2 are the FPGA and DSP images, 3 holds relative steps and 5 a position
// table. Time moves only through Step, so a test decides exactly when a run progresses.
class Buffers : public ::testing::Test {
 protected:
  explicit Buffers(CardConfig config = CardConfig{}) : card_(MakeCard(config)), test_(*card_), host_(*card_) {}

  // Returns the flag as it stands right after posting: 0 means executed, a result code means
  // refused, and a command that takes time still shows its posted mark. The slot is kept so that
  // Recover or a later check can find it.
  std::uint16_t Post(std::uint16_t code, std::vector<std::uint16_t> words) {
    last_slot_ = host_.PostNext(code, std::move(words));
    return host_.Flag(last_slot_);
  }
  // Re-posts a NOP into a refused slot so that the ring goes on, as the host's recovery does.
  void Recover() { host_.Post(last_slot_, 0x1000, {}); }
  // The byte count travels as two words, low half first: 40 bytes are sent as 40, 0.
  std::uint16_t Initial(int type, int axis, std::uint32_t bytes) {
    return Post(0x10C1, {static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(axis),
                         static_cast<std::uint16_t>(bytes & 0xFFFF), static_cast<std::uint16_t>(bytes >> 16)});
  }
  std::uint16_t Piece(int type, int axis, const std::vector<std::uint32_t>& values, bool last) {
    // The header's third word counts bytes, not values, so five values give 20; the fourth marks
    // the last piece and completes the buffer.
    std::vector<std::uint16_t> w = {static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(axis),
                                    static_cast<std::uint16_t>(4 * values.size()), static_cast<std::uint16_t>(last)};
    for (std::uint32_t v : values) {
      w.push_back(static_cast<std::uint16_t>(v & 0xFFFF));
      w.push_back(static_cast<std::uint16_t>(v >> 16));
    }
    return Post(0x10C2, w);
  }
  // Sends `values` five at a time, the last piece marked, as the updater's loader does.
  void Load(int type, int axis, const std::vector<std::uint32_t>& values) {
    for (std::size_t i = 0; i < values.size(); i += 5) {
      const std::size_t n = std::min<std::size_t>(5, values.size() - i);
      ASSERT_EQ(
          Piece(type, axis,
                {values.begin() + static_cast<std::ptrdiff_t>(i), values.begin() + static_cast<std::ptrdiff_t>(i + n)},
                i + n == values.size()),
          0);
    }
  }
  // Length 0 takes everything loaded; otherwise it counts bytes, or values for a position table.
  // Restart 1 begins at the first value and 0 goes on after a pause. Option 1 makes table targets
  // absolute. Streams answer 0 at once, while image programming keeps the slot posted until it
  // ends.
  std::uint16_t Start(int type, int axis, int length, int loop, int restart, int option) {
    return Post(0x10C6, {static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(axis),
                         static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(loop),
                         static_cast<std::uint16_t>(restart), static_cast<std::uint16_t>(option)});
  }
  // Reads flash through the card's own read command, so the ring must be free: a refused or still
  // running slot ahead of it would hold the command up. It leaves last_slot_ alone, so that still
  // names the command under test.
  std::uint32_t FlashWord(std::uint32_t address) {
    const int slot = host_.PostNext(
        0x10F4, {static_cast<std::uint16_t>(address & 0xFFFF), static_cast<std::uint16_t>(address >> 16)});
    EXPECT_EQ(host_.Flag(slot), 0);
    return host_.Dword(SlotWordAddr(slot, 0));
  }
  // The reset is requested through a register rather than the ring, so it works even while a slot
  // is busy. The ready bit must be back within 25 steps.
  void ResetAndBoot() {
    host_.SetReg(reg::kDspReset, 0x80);
    test_.Step(25);
    ASSERT_TRUE(host_.Reg(reg::kDspReady) & 0x80);
  }
  float CommandCounter(int axis) { return host_.Float(addr::AxisDword(axis, 20)); }
  // Reads 8 while a buffer stream runs on the group and 0xFFFF once it has ended, paused or been
  // stopped.
  std::uint16_t MotionWord(int group) { return host_.Word(addr::Group(group, 20)); }

  // Must stay ahead of the two members below: both are built from *card_, and members are
  // initialised in declaration order and destroyed in reverse.
  std::unique_ptr<PciCard> card_;
  CardTestInterface test_;
  HostPort host_;
  int last_slot_ = 0;
};

// One refused command with the commands that bring the card into the state where it is refused.
// `expected` is the signed result code, turned into a flag value by FlagOf.
struct RefusalCase {
  const char* name;
  std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> setup;  // executed first, each must pass
  std::uint16_t code;
  std::vector<std::uint16_t> words;
  int expected;
};

TEST_F(Buffers, CommandsAreRefusedWithTheBufferCodes) {
  const std::vector<std::uint16_t> init3 = {3, 0, 40, 0};            // 10 values
  const std::vector<std::uint16_t> piece_last = {3, 0, 4, 1, 7, 0};  // one value, complete
  // In the table below, sizes are low word then high word, so {4, 0, 4, 1} asks for 4 + 65536 =
  // 65540 bytes. In a piece the fourth word is the last-piece mark instead.
  const RefusalCase cases[] = {
      {"initial: unknown type", {}, 0x10C1, {7, 0, 40, 0}, result::kBufferType},
      {"initial: size 0", {}, 0x10C1, {3, 0, 0, 0}, result::kBufferSize},
      {"initial: above the capacity", {}, 0x10C1, {4, 0, 4, 1}, result::kBufferSize},
      {"initial: axis beyond the card", {}, 0x10C1, {3, 6, 40, 0}, result::kNotAllowed},
      {"reinit: unknown type", {}, 0x10C3, {0, 0}, result::kBufferType},
      {"continue: no such buffer", {}, 0x10C2, {3, 0, 4, 0, 1, 0}, result::kBufferNotReady},
      {"continue: not a multiple of 4", {{0x10C1, init3}}, 0x10C2, {3, 0, 6, 0, 1, 0}, result::kBufferSize},
      {"continue: more than 5 values", {{0x10C1, init3}}, 0x10C2, {3, 0, 24, 0, 1, 0}, result::kBufferSize},
      {"continue: beyond the size",
       {{0x10C1, {3, 0, 4, 0}}, {0x10C2, {3, 0, 4, 0, 1, 0}}},
       0x10C2,
       {3, 0, 4, 0, 2, 0},
       result::kBufferFull},
      {"continue: already complete",
       {{0x10C1, init3}, {0x10C2, piece_last}},
       0x10C2,
       {3, 0, 4, 0, 2, 0},
       result::kBufferInUse},
      {"start: no such buffer", {}, 0x10C6, {3, 0, 0, 0, 1, 0}, result::kBufferNotReady},
      {"start: image not complete",
       {{0x10C1, {2, 0, 40, 0}}, {0x10C2, {2, 0, 4, 0, 9, 0}}},
       0x10C6,
       {2, 0, 0, 0, 1, 0},
       result::kBufferNotReady},
      {"start: length above the loaded bytes",
       {{0x10C1, init3}, {0x10C2, piece_last}},
       0x10C6,
       {3, 0, 8, 0, 1, 0},
       result::kBufferSize},
      {"start: table length counts values",
       {{0x10C1, {5, 0, 40, 0}}, {0x10C2, {5, 0, 4, 1, 0, 0}}},
       0x10C6,
       {5, 0, 2, 0, 1, 0},
       result::kBufferSize},
      {"start: running buffer cannot be re-created",
       {{0x10C1, init3}, {0x10C2, piece_last}, {0x10C6, {3, 0, 0, 1, 1, 0}}},
       0x10C1,
       {3, 0, 40, 0},
       result::kBufferInUse},
      {"run all: other type", {}, 0x10C7, {4, 1}, result::kBufferType},
      {"run all: a buffer of the mask missing", {{0x10C1, init3}}, 0x10C7, {3, 3}, result::kBufferNotReady},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own card, because a refusal blocks the ring and buffers left by one case
    // would change the answer of the next.
    auto card = MakeCard(CardConfig{});
    HostPort host(*card);
    for (const auto& [code, words] : c.setup) ASSERT_EQ(host.Flag(host.PostNext(code, words)), 0);
    const int slot = host.PostNext(c.code, c.words);
    EXPECT_EQ(host.Flag(slot), FlagOf(c.expected));
    EXPECT_EQ(host.CurrentSlot(), slot);  // the DSP waits on its refusal
  }
}

TEST_F(Buffers, ReleaseAndPauseOfAnAbsentBufferAreAccepted) {
  EXPECT_EQ(Post(0x10C4, {3, 0}), 0);
  EXPECT_EQ(Post(0x10C5, {3, 0}), 0);
  // Release does not look at the type either: 9 on axis 5 passes, while INITIAL refuses an unknown
  // type such as 7.
  EXPECT_EQ(Post(0x10C4, {9, 5}), 0);
}

TEST_F(Buffers, PiecesAppendInOrderAndShowTheBytesAppended) {
  // Room for 100 values, of which only seven arrive: the last-piece mark completes a buffer, not
  // reaching its size.
  ASSERT_EQ(Initial(4, 2, 400), 0);
  ASSERT_EQ(Piece(4, 2, {1, 2, 3, 4, 5}, false), 0);
  EXPECT_EQ(host_.Dword(addr::kBufferBytes), 20u);
  ASSERT_EQ(Piece(4, 2, {0xDEADBEEF, 7}, true), 0);
  EXPECT_EQ(host_.Dword(addr::kBufferBytes), 28u);
  test_.WithDsp([](Dsp& d) {
    const DataBuffer* b = d.Buffer(4, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->values, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 0xDEADBEEF, 7}));
    EXPECT_TRUE(b->complete);
  });
  // Re-initialising empties it; releasing removes it.
  ASSERT_EQ(Post(0x10C3, {4, 2}), 0);
  // The buffer still exists after REINIT, only without values; dereferencing it here relies on
  // that.
  test_.WithDsp([](Dsp& d) { EXPECT_TRUE(d.Buffer(4, 2)->values.empty()); });
  ASSERT_EQ(Post(0x10C4, {4, 2}), 0);
  test_.WithDsp([](Dsp& d) { EXPECT_EQ(d.Buffer(4, 2), nullptr); });
}

// The updater's DSP run: INITIAL with the word count × 4, pieces of five, START(2, 0, 0, 0, 1, 0), polling.
TEST_F(Buffers, DspImageIsProgrammedWhileItsSlotStaysPostedAndShowsItsVersionAfterTheReset) {
  std::vector<std::uint32_t> image;
  // Each word differs from the others, so a swapped or shifted word shows up in the read-back
  // below.
  for (std::uint32_t i = 0; i < 12; ++i) image.push_back(0x3F800000u + i * 0x1111);
  ASSERT_EQ(Initial(2, 0, 4 * image.size()), 0);
  Load(2, 0, image);
  const std::uint16_t seal = Start(2, 0, 0, 0, 1, 0);
  const int slot = last_slot_;
  EXPECT_NE(seal, 0);  // still posted
  EXPECT_EQ(host_.Word(addr::kDspState), 2);
  EXPECT_EQ(host_.Word(addr::kFlashState), 1);
  // The ring has 24 slots, so the one after slot 23 is slot 0. This NOP would finish at once if
  // the card did not wait.
  host_.Post((slot + 1) % 24, 0x1000, {});  // the ring waits behind the programming
  test_.Step(1500);
  EXPECT_EQ(host_.Flag(slot), seal);
  EXPECT_EQ(host_.CurrentSlot(), slot);
  // 1500 of about 3000 steps are done, hence 50 percent, with one percent allowed for rounding.
  EXPECT_NEAR(host_.Word(addr::kFlashProgress), 50, 1);
  // Together with the 1500 steps before, this makes 3001, one past the programming time.
  test_.Step(1501);
  EXPECT_EQ(host_.Flag(slot), 0);
  EXPECT_EQ(host_.Flag((slot + 1) % 24), 0);
  EXPECT_EQ(host_.Word(addr::kFlashState), 2);
  EXPECT_EQ(host_.Word(addr::kDspState), 1);
  EXPECT_EQ(host_.Word(addr::kFlashProgress), 100);

  for (std::uint32_t i = 0; i < image.size(); ++i) EXPECT_EQ(FlashWord(4 * i), image[i]) << i;
  EXPECT_EQ(FlashWord(4 * 12), 0xFFFFFFFFu);       // the rest of the region is erased
  EXPECT_EQ(FlashWord(kFlashInfoBlock), 0x1131u);  // the new version waits in the information block
  // Twelve words of four bytes give the recorded length of 48.
  EXPECT_EQ(FlashWord(kFlashInfoBlock + 8), 48u);
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : image) {
    // The checksum runs over bytes in flash order, low byte of each word first: 0x3F800000 gives
    // 00, 00, 80, 3F.
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
  }
  EXPECT_EQ(FlashWord(kFlashInfoBlock + 16), ImageCrc(bytes));
  EXPECT_EQ(FlashWord(kFlashInfoBlock + 28), 1u);    // programming runs
  EXPECT_EQ(host_.Word(addr::kDspVersion), 0x1130);  // the running version changes only at the next reset
  ResetAndBoot();
  EXPECT_EQ(host_.Word(addr::kDspVersion), 0x1131);
  EXPECT_EQ(host_.Word(addr::kFpgaVersion), 0x0210);
}

// The updater's FPGA run: REINIT(1, 0) without INITIAL, bytes packed four to a word.
TEST_F(Buffers, FpgaImageTakesItsRegionInHalfASecond) {
  // REINIT creates the buffer when there is none, so the load that follows has somewhere to go.
  ASSERT_EQ(Post(0x10C3, {1, 0}), 0);
  Load(1, 0, {0x44332211, 0x88776655, 0x00000099});  // ten bytes, the last word zero-padded
  const std::uint16_t seal = Start(1, 0, 0, 0, 1, 0);
  const int slot = last_slot_;
  // Stops just before the 500 steps this image takes, then goes just past them, so both a run that
  // is too short and one that is too long fail.
  test_.Step(499);
  EXPECT_EQ(host_.Flag(slot), seal);
  test_.Step(2);
  EXPECT_EQ(host_.Flag(slot), 0);
  EXPECT_EQ(FlashWord(0x100000), 0x44332211u);
  EXPECT_EQ(FlashWord(0x100008), 0x00000099u);
  EXPECT_EQ(FlashWord(0x10000C), 0xFFFFFFFFu);
  EXPECT_EQ(FlashWord(0), 0xFFFFFFFFu);  // the DSP region is untouched
  // The recorded length counts whole words: three words make 12 bytes, padding included.
  EXPECT_EQ(FlashWord(kFlashInfoBlock + 12), 12u);
  ResetAndBoot();
  // Only the programmed image's version goes up; the other keeps its number through the same
  // reset.
  EXPECT_EQ(host_.Word(addr::kFpgaVersion), 0x0211);
  EXPECT_EQ(host_.Word(addr::kDspVersion), 0x1130);
}

TEST_F(Buffers, ALengthProgramsOnlyTheFirstBytes) {
  ASSERT_EQ(Initial(2, 0, 16), 0);
  Load(2, 0, {1, 2, 3, 4});
  // Length 8 covers two of the four loaded words, so the value at address 4 is written and the
  // word at address 8 stays erased.
  Start(2, 0, 8, 0, 1, 0);
  test_.Step(3001);
  ASSERT_EQ(host_.Flag(last_slot_), 0);
  EXPECT_EQ(FlashWord(4), 2u);
  EXPECT_EQ(FlashWord(8), 0xFFFFFFFFu);
  EXPECT_EQ(FlashWord(kFlashInfoBlock + 8), 8u);
}

TEST_F(Buffers, FlashFailureAnswersTheBufferInfoCodeAndLeavesTheFlash) {
  // Set before the start. The run still takes its full time, and the failure is answered only at
  // the end.
  test_.SetFlashFailure(true);
  ASSERT_EQ(Initial(2, 0, 8), 0);
  Load(2, 0, {5, 6});
  Start(2, 0, 0, 0, 1, 0);
  test_.Step(3001);
  EXPECT_EQ(host_.Flag(last_slot_), FlagOf(result::kBufferInfo));
  EXPECT_EQ(host_.Word(addr::kFlashState), 3);
  EXPECT_EQ(host_.Word(addr::kDspState), 1);
  // Needed before the flash reads below, since the refused slot holds up the ring.
  Recover();
  EXPECT_EQ(FlashWord(0), 0xFFFFFFFFu);
  EXPECT_EQ(FlashWord(kFlashInfoBlock), 0x1130u);
  ResetAndBoot();
  EXPECT_EQ(host_.Word(addr::kDspVersion), 0x1130);
}

TEST_F(Buffers, AResetDuringProgrammingDropsTheRunAndFreesItsSlot) {
  ASSERT_EQ(Initial(2, 0, 8), 0);
  Load(2, 0, {5, 6});
  Start(2, 0, 0, 0, 1, 0);
  const int slot = last_slot_;
  // Well short of the 3000 steps needed, so the reset hits the run in the middle.
  test_.Step(100);
  ResetAndBoot();
  EXPECT_EQ(host_.Flag(slot), 0);
  // Long enough for the old run to have finished, had it survived the reset.
  test_.Step(3000);
  EXPECT_EQ(FlashWord(0), 0xFFFFFFFFu);
  test_.WithDsp([](Dsp& d) { EXPECT_EQ(d.Buffer(2, 0), nullptr); });  // buffers do not survive a reset
}

TEST(FlashVersions, TheNextVersionOfEachImage) {
  EXPECT_EQ(NextVersion(FlashImage::kDsp, 0x1130), 0x1131u);
  // The 16-bit number overflows here: the DSP version restarts at 0x1120, while the FPGA version
  // below wraps to 0.
  EXPECT_EQ(NextVersion(FlashImage::kDsp, 0xFFFF), 0x1120u);  // never below what the host accepts
  EXPECT_EQ(NextVersion(FlashImage::kFpga, 0x0210), 0x0211u);
  EXPECT_EQ(NextVersion(FlashImage::kFpga, 0xFFFF), 0u);
}

// --- The flash file ---------------------------------------------------------------------------------------

// A private scratch folder, removed with everything in it at the end of the test; `path` lies inside it.
struct Scratch {
  explicit Scratch(const char* name) {
    // An empty variable counts as unset and falls back to /tmp.
    const char* base = std::getenv("RO730_TEST_TMP");
    const std::string parent = base && *base ? base : "/tmp";
    std::filesystem::create_directories(parent);  // the per-test folder may not exist yet
    root = parent + "/flashXXXXXX";
    // mkdtemp replaces the six X characters inside `root` itself, so `path` can be put together
    // only after this call.
    EXPECT_NE(::mkdtemp(root.data()), nullptr);
    // Only `root` exists so far. A test that needs `path` makes it, or leaves that to the card's
    // save.
    path = root + "/" + name;
  }
  ~Scratch() { std::filesystem::remove_all(root); }
  std::string root, path;
};

TEST(FlashFile, ProgrammedImagesAndTheBusSpeedSurviveANewCard) {
  Scratch scratch("state/cards");
  const std::string folder = scratch.path;
  CardConfig config;
  config.flash_path = folder + "/flash-3.bin";
  {
    // The inner block destroys this card before the second one is made, so what the second shows
    // can come only from the file.
    auto card = MakeCard(config);
    CardTestInterface test(*card);
    HostPort host(*card);
    ASSERT_EQ(host.Flag(host.PostNext(0x10C1, {2, 0, 8, 0})), 0);
    // Words pair up low half first: 0x1111, 0x2222 become the flash word 0x22221111 checked at the
    // end.
    ASSERT_EQ(host.Flag(host.PostNext(0x10C2, {2, 0, 8, 1, 0x1111, 0x2222, 0x3333, 0x4444})), 0);
    const int slot = host.PostNext(0x10C6, {2, 0, 0, 0, 1, 0});
    test.Step(3001);
    ASSERT_EQ(host.Flag(slot), 0);
    // Sets the bus speed to 1; the save command after it takes up to 51 steps to answer.
    ASSERT_EQ(host.Flag(host.PostNext(0x1063, {1})), 0);
    const int save = host.PostNext(0x1064, {});
    test.Step(51);
    ASSERT_EQ(host.Flag(save), 0);
    test.WithDsp([](Dsp& d) { EXPECT_EQ(d.FlashSaveProblem(), ""); });
  }
  struct stat st {};
  ASSERT_EQ(::stat(config.flash_path.c_str(), &st), 0);
  // The file and the folder the card made for it are open to their owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kFlashSize));
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto card = MakeCard(config);
  HostPort host(*card);
  EXPECT_EQ(host.Word(addr::kDspVersion), 0x1131);  // the programmed image's version, at power-up
  EXPECT_EQ(host.Word(addr::kFpgaVersion), 0x0210);
  EXPECT_EQ(host.Word(addr::kBusSpeed), 1);
  const int slot = host.PostNext(0x10F4, {0, 0});
  EXPECT_EQ(host.Dword(SlotWordAddr(slot, 0)), 0x22221111u);
  // One read answers with consecutive flash words, so address 4 stands in slot words 2 and 3.
  EXPECT_EQ(host.Dword(SlotWordAddr(slot, 2)), 0x44443333u);
}

TEST(FlashFile, ImagesNeverProgrammedShowTheDescribedVersions) {
  Scratch scratch("s");
  const std::string folder = scratch.path;
  CardConfig config;
  config.flash_path = folder + "/flash-0.bin";
  {
    auto card = MakeCard(config);
    CardTestInterface test(*card);
    HostPort host(*card);
    const int save = host.PostNext(0x1064, {});  // writes the file
    test.Step(51);
    ASSERT_EQ(host.Flag(save), 0);
  }
  // The saved file holds no programmed image, so the version in the configuration is shown even
  // though it differs from the one in force when the file was written.
  config.dsp_version = 0x111F;
  auto card = MakeCard(config);
  HostPort host(*card);
  EXPECT_EQ(host.Word(addr::kDspVersion), 0x111F);
}

TEST(FlashFile, AFileOfTheWrongSizeGivesANewFlash) {
  Scratch scratch("w");
  const std::string folder = scratch.path;
  // Scratch makes only the parent folder, and the stream below cannot create a missing one.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/flash-0.bin";
  // The temporary stream closes at the end of this statement, so all 11 bytes are on disk before
  // the card opens the file.
  std::ofstream(path) << "not a flash";
  CardConfig config;
  config.flash_path = path;
  auto card = MakeCard(config);
  CardTestInterface test(*card);
  HostPort host(*card);
  EXPECT_EQ(host.Word(addr::kDspVersion), 0x1130);
  test.WithDsp([](Dsp& d) { EXPECT_NE(d.FlashMemory().LoadProblem(), ""); });
}

TEST(FlashFile, AnUnwritableFolderIsReportedAndTheCardGoesOn) {
  CardConfig config;
  // No folder can be created under /proc, not even by root, so the save fails whichever user runs
  // the test.
  config.flash_path = "/proc/ro730-no-such-folder/flash-0.bin";
  auto card = MakeCard(config);
  CardTestInterface test(*card);
  HostPort host(*card);
  const int save = host.PostNext(0x1064, {});
  test.Step(51);
  // The host sees an ordinary success; the failed write shows only in the DSP's problem text.
  EXPECT_EQ(host.Flag(save), 0);
  test.WithDsp([](Dsp& d) { EXPECT_NE(d.FlashSaveProblem(), ""); });
}

// --- Streams -----------------------------------------------------------------------------------------------

std::uint32_t Bits(float f) {
  std::uint32_t raw;
  std::memcpy(&raw, &f, sizeof raw);
  return raw;
}

TEST_F(Buffers, RelativeStepsFeedOneValuePerControlPeriod) {
  ASSERT_EQ(Initial(3, 0, 40), 0);
  // The negative step is sent as its two's complement, 0xFFFFFFCE, and must be read back as
  // signed: 100, then 300, then 250.
  Load(3, 0, {100, 200, static_cast<std::uint32_t>(-50)});
  ASSERT_EQ(Start(3, 0, 0, 0, 1, 0), 0);
  EXPECT_EQ(MotionWord(0), 8);  // shown before the flag cleared
  EXPECT_EQ(host_.Word(addr::AxisWord(0, 6)), 1);
  test_.Step();
  EXPECT_FLOAT_EQ(CommandCounter(0), 100);
  test_.Step();
  EXPECT_FLOAT_EQ(CommandCounter(0), 300);
  test_.Step();
  EXPECT_FLOAT_EQ(CommandCounter(0), 250);
  EXPECT_EQ(MotionWord(0), 8);
  // The stream still counts as running after its third value; this step finds none left and ends
  // it without moving the axis.
  test_.Step();
  EXPECT_EQ(MotionWord(0), 0xFFFF);
  EXPECT_FLOAT_EQ(CommandCounter(0), 250);
}

TEST_F(Buffers, AValueIsSpreadOverALongerControlPeriod) {
  ASSERT_EQ(Post(0x10ED, {4}), 0);
  ASSERT_EQ(Initial(3, 1, 8), 0);
  Load(3, 1, {400});
  ASSERT_EQ(Start(3, 1, 0, 0, 1, 0), 0);
  float last = 0;
  // The exact step on which the target is reached is left open. The limit of 12 keeps a stalled
  // stream from looping for good, and the counter may only grow on the way.
  for (int i = 0; i < 12 && CommandCounter(1) < 400; ++i) {
    test_.Step();
    EXPECT_GE(CommandCounter(1), last);
    last = CommandCounter(1);
  }
  EXPECT_FLOAT_EQ(CommandCounter(1), 400);
  test_.Step(8);
  EXPECT_EQ(MotionWord(1), 0xFFFF);
}

TEST_F(Buffers, PositionTableRunsRelativeToItsStartOrAbsolute) {
  // Starting from 1000 tells the two modes apart: relative targets end at 1020, absolute ones at
  // 20.
  ASSERT_EQ(Post(0x1026, {0, HostPort::FloatWords(1000.0f)[0], HostPort::FloatWords(1000.0f)[1]}), 0);
  ASSERT_EQ(Initial(5, 0, 16), 0);
  Load(5, 0, {Bits(10.0f), Bits(20.0f)});
  ASSERT_EQ(Start(5, 0, 0, 0, 1, 0), 0);  // relative to the start point
  test_.Step(2);
  EXPECT_FLOAT_EQ(CommandCounter(0), 1020);
  // Lets the finished run end, so that the group is free for the second start.
  test_.Step();
  ASSERT_EQ(MotionWord(0), 0xFFFF);
  ASSERT_EQ(Start(5, 0, 0, 0, 1, 1), 0);  // absolute targets in the command frame
  test_.Step();
  EXPECT_FLOAT_EQ(CommandCounter(0), 10);
  test_.Step();
  EXPECT_FLOAT_EQ(CommandCounter(0), 20);
  EXPECT_EQ(host_.Dword(addr::AxisDword(0, 1)), 20u);  // the target of the running value
}

TEST_F(Buffers, LoopRepeatsUntilStoppedAndPauseResumesWhereItStopped) {
  ASSERT_EQ(Initial(3, 0, 8), 0);
  Load(3, 0, {10, 20});
  ASSERT_EQ(Start(3, 0, 0, 1, 1, 0), 0);
  test_.Step(5);
  EXPECT_FLOAT_EQ(CommandCounter(0), 70);  // 10 20 10 20 10
  // The pause falls after the first value of the third round, so the value due next is 20, which
  // takes 70 to 90.
  ASSERT_EQ(Post(0x10C5, {3, 0}), 0);
  EXPECT_EQ(MotionWord(0), 0xFFFF);
  test_.Step(3);
  EXPECT_FLOAT_EQ(CommandCounter(0), 70);
  ASSERT_EQ(Start(3, 0, 0, 1, 0, 0), 0);  // restart 0: goes on with the value after the last one run
  test_.Step();
  EXPECT_FLOAT_EQ(CommandCounter(0), 90);
  ASSERT_EQ(Post(0x10E5, {1}), 0);  // a stop ends it
  EXPECT_EQ(MotionWord(0), 0xFFFF);
  test_.Step(2);
  EXPECT_FLOAT_EQ(CommandCounter(0), 90);
}

TEST_F(Buffers, RunAllStartsTheAxesInOneTick) {
  for (int a : {0, 2}) {
    // Each axis gets its own step, 5 * (0 + 1) = 5 and 5 * (2 + 1) = 15, so a mix-up of axes would
    // show.
    ASSERT_EQ(Initial(3, a, 8), 0);
    Load(3, a, {static_cast<std::uint32_t>(5 * (a + 1))});
  }
  // Mask 0x5 has bits 0 and 2 set, one bit per axis.
  ASSERT_EQ(Post(0x10C7, {3, 0x5}), 0);
  EXPECT_EQ(MotionWord(0), 8);
  EXPECT_EQ(MotionWord(2), 8);
  test_.Step();
  EXPECT_FLOAT_EQ(CommandCounter(0), 5);
  EXPECT_FLOAT_EQ(CommandCounter(2), 15);
}

TEST_F(Buffers, AStreamIsRefusedForAMovingGroupAndEndsAtAnEmergencyStop) {
  ASSERT_EQ(Initial(3, 0, 8), 0);
  Load(3, 0, {10, 10});
  test_.SetEmergencyStop(true);
  EXPECT_EQ(Start(3, 0, 0, 1, 1, 0), FlagOf(result::kInhibitEmg));
  // Without the NOP the refused slot would block the ring, and the second start would never be
  // read.
  Recover();
  test_.SetEmergencyStop(false);
  ASSERT_EQ(Start(3, 0, 0, 1, 1, 0), 0);
  test_.Step(2);
  test_.SetEmergencyStop(true);
  test_.Step();
  EXPECT_EQ(MotionWord(0), 0xFFFF);
  // Taken after the stop has acted; the looped stream would otherwise add 10 on each further step.
  const float stood = CommandCounter(0);
  test_.Step(3);
  EXPECT_FLOAT_EQ(CommandCounter(0), stood);
}

TEST_F(Buffers, LatchReportsTheStreamValueRunningAtTheNewestEdge) {
  ASSERT_EQ(Post(0x10A7, {0, 1, 0}), 0);
  ASSERT_EQ(Initial(3, 0, 20), 0);
  Load(3, 0, {1, 1, 1, 1, 1});
  ASSERT_EQ(Start(3, 0, 0, 0, 1, 0), 0);
  test_.Step(3);  // values 0, 1, 2 have run; value 2 is running
  test_.LatchEdge(0);
  const int slot = host_.PostNext(0x10A8, {0});
  ASSERT_EQ(host_.Flag(slot), 0);
  EXPECT_EQ(host_.Word(SlotWordAddr(slot, 1)), 1);
  // This is the zero-based index of the running value, not its content, which is 1 throughout, nor
  // the counter, which has reached 3.
  EXPECT_EQ(host_.Dword(SlotWordAddr(slot, 2)), 2u);
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

TEST(BufferStreams, ARegroupingStopsAStreamOfItsAxesAndReportsIt) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  testing::HostPort host(*card);
  ASSERT_EQ(host.Flag(host.PostNext(0x10C1, {3, 1, 8, 0})), 0);
  ASSERT_EQ(host.Flag(host.PostNext(0x10C2, {3, 1, 4, 1, 10, 0})), 0);
  // Loop 1 repeats the single value 10 without end, so if the counter stands still later, the
  // regrouping stopped it.
  ASSERT_EQ(host.Flag(host.PostNext(0x10C6, {3, 1, 0, 1, 1, 0})), 0);
  test.Step(3);
  ASSERT_EQ(host.Flag(host.PostNext(0x1031, {0, 2, 0, 1})), 0);
  EXPECT_EQ(host.Word(addr::kIntDetail), 0xF7C8);  // -2104: the regrouping stopped a moving group
  const float stood = host.Float(addr::AxisDword(1, 20));
  test.Step(3);
  EXPECT_FLOAT_EQ(host.Float(addr::AxisDword(1, 20)), stood);
}

TEST(BufferStreams, TestInputsSurviveADspReset) {
  auto card = MakeCard(CardConfig{});
  CardTestInterface test(*card);
  testing::HostPort host(*card);
  // Set before the reset, as the input belongs to the outside world and the reboot must read it
  // again.
  test.SetAxisAlarm(2, true);
  host.SetReg(reg::kDspReset, 0x80);
  test.Step(25);
  // Bit 4 reads 0 while the alarm is active, so a cleared bit is the expected result.
  EXPECT_EQ(host.Word(addr::AxisWord(2, 10)) & (1 << 4), 0);  // alarm still active after the boot
}

}  // namespace
}  // namespace ro730::card

namespace ro730::card {
namespace {

TEST(BufferStreams, AStreamingGroupRefusesAMove) {
  auto card = MakeCard(CardConfig{});
  testing::HostPort host(*card);
  ASSERT_EQ(host.Flag(host.PostNext(0x10C1, {3, 0, 8, 0})), 0);
  ASSERT_EQ(host.Flag(host.PostNext(0x10C2, {3, 0, 4, 1, 10, 0})), 0);
  // The stream loops so that it is still running when the move arrives; a single pass could end
  // first and the move would then be accepted.
  ASSERT_EQ(host.Flag(host.PostNext(0x10C6, {3, 0, 0, 1, 1, 0})), 0);
  const auto p1 = testing::HostPort::MoveWords(0, 0x6565, {0.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 100.0f});
  // The move takes two commands in a row, and the refusal is read from the slot PostPair returns.
  const int s = host.PostPair(0x1095, p1, 0x1096, {});
  EXPECT_EQ(host.Flag(s), 0xFC11);  // -1007
}

}  // namespace
}  // namespace ro730::card
