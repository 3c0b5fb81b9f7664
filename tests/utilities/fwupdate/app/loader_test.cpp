// The image words and the loader's pieces, against a scripted card.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "tests/utilities/fwupdate/app/dialog_support.h"
#include "tests/utilities/fwupdate/app/fake_card_api.h"
#include "utilities/fwupdate/app/image_words.h"
#include "utilities/fwupdate/app/loader_thread.h"

namespace ro730::fwupdate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Takes the characters as raw bytes; an FPGA image is given as text in the cases below.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A refused case has an empty `words`, because a refusal must also clear the output.
struct WordsCase {
  const char* name;
  ImageType type;
  // Filled from a literal, which ends at its first zero byte, so the byte values in an FPGA case
  // start at 1.
  std::string text;
  bool ok;
  std::vector<std::uint32_t> words;
};

// A DSP record has eight hexadecimal digits in either case and ends with carriage return and line
// feed, which only the last record may omit. FPGA bytes are packed lowest first with zeros filling
// the last word: 09 0A becomes 0x00000A09. An image without data is refused for both types.
TEST(ImageWordsTest, RecordsAndBytesBecomeWordsOrTheImageIsRefused) {
  const WordsCase cases[] = {
      {"two records", ImageType::kDsp, " 0x0000000A\r\n 0xDEADbeef\r\n", true, {10, 0xDEADBEEF}},
      {"last record without line end", ImageType::kDsp, " 0x00000001\r\n 0x7F800001", true, {1, 0x7F800001}},
      {"line feed only", ImageType::kDsp, " 0x00000001\n 0x00000002\n", false, {}},
      {"not hexadecimal", ImageType::kDsp, " 0x0000000G\r\n", false, {}},
      {"short record", ImageType::kDsp, " 0x1234\r\n", false, {}},
      {"empty DSP image", ImageType::kDsp, "", false, {}},
      {"FPGA ten bytes", ImageType::kFpga, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", true,
       {0x04030201, 0x08070605, 0x00000A09}},
      {"empty FPGA image", ImageType::kFpga, "", false, {}},
  };
  for (const WordsCase& c : cases) {
    FirmwareImage image;
    image.type = c.type;
    image.bytes = Bytes(c.text);
    // A leftover value: success has to replace it and a refusal has to remove it.
    std::vector<std::uint32_t> words = {99};
    EXPECT_EQ(ImageWords(image, &words), c.ok) << c.name;
    EXPECT_EQ(words, c.words) << c.name;
  }
}

// Both limits are inclusive. The image that just fits is accepted first, then the smallest
// possible addition, one byte or one record, tips it over.
TEST(ImageWordsTest, ImagesLargerThanTheirBufferAreRefused) {
  FirmwareImage fpga;
  fpga.type = ImageType::kFpga;
  fpga.bytes.assign(kMaxFpgaBytes, 1);
  std::vector<std::uint32_t> words;
  EXPECT_TRUE(ImageWords(fpga, &words));
  EXPECT_EQ(words.size(), kMaxFpgaBytes / 4);
  fpga.bytes.push_back(1);
  EXPECT_FALSE(ImageWords(fpga, &words));

  FirmwareImage dsp;
  dsp.type = ImageType::kDsp;
  dsp.bytes = FormatDspImage(std::vector<std::uint32_t>(kMaxDspWords, 7));
  EXPECT_TRUE(ImageWords(dsp, &words));
  EXPECT_EQ(words.size(), kMaxDspWords);
  const std::vector<std::uint8_t> more = FormatDspImage(std::vector<std::uint32_t>(1, 7));
  dsp.bytes.insert(dsp.bytes.end(), more.begin(), more.end());
  EXPECT_FALSE(ImageWords(dsp, &words));
  // The vector held kMaxDspWords words from the accepted image; the refusal must not leave them
  // behind.
  EXPECT_TRUE(words.empty());
}

// Except in the thread tests, the pieces are sent on the test's own thread, so progress_ needs no
// lock.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { Fake().Clear(); }

  // Runs one job to its end for card 0. `stop` stays false, so the result comes from the card's
  // answers and the retry limit alone.
  std::int16_t Send(const std::vector<std::uint32_t>& words, ImageType type = ImageType::kDsp, int retries = 20) {
    LoaderJob job{0, type, words, retries};
    std::atomic<bool> stop{false};
    return SendImagePieces(api_, job, stop, [this](int p) { progress_.push_back(p); });
  }

  // Every word the card received, in order.
  static std::vector<std::uint32_t> Received() {
    std::vector<std::uint32_t> all;
    for (const Piece& piece : Fake().Posted()) all.insert(all.end(), piece.words.begin(), piece.words.end());
    return all;
  }

  Imports api_ = FakeImports();
  std::vector<int> progress_;
};

// A piece holds at most five words, and only the final one carries the last mark. Progress is the
// share sent, rounded down: 5/12 gives 41, 10/12 gives 83, 12/12 gives 100. A DSP image uses
// buffer type 2 with kind 1.
TEST_F(LoaderTest, TwelveWordsGoAsFiveFiveAndTwoWithTheLastMarked) {
  const std::vector<std::uint32_t> words = CountingWords(12);
  ASSERT_EQ(Send(words), SUCCESS_NO_ERROR);
  const std::vector<Piece> posted = Fake().Posted();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].count, 5);
  EXPECT_EQ(posted[0].last, 0);
  EXPECT_EQ(posted[1].count, 5);
  EXPECT_EQ(posted[1].last, 0);
  EXPECT_EQ(posted[2].count, 2);
  EXPECT_EQ(posted[2].last, 1);
  for (const Piece& piece : posted) {
    EXPECT_EQ(piece.type, 2);
    EXPECT_EQ(piece.kind, 1);
  }
  EXPECT_EQ(Received(), words);
  EXPECT_THAT(progress_, ElementsAre(41, 83, 100));
}

// When the length is a multiple of five, the second full piece itself carries the last mark and no
// empty piece follows. An FPGA image swaps the numbers: buffer type 1 with kind 2.
TEST_F(LoaderTest, TenWordsEndWithAFullLastPiece) {
  ASSERT_EQ(Send(CountingWords(10), ImageType::kFpga), SUCCESS_NO_ERROR);
  const std::vector<Piece> posted = Fake().Posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].count, 5);
  EXPECT_EQ(posted[1].last, 1);
  EXPECT_EQ(posted[0].type, 1);
  EXPECT_EQ(posted[0].kind, 2);
  EXPECT_THAT(progress_, ElementsAre(50, 100));
}

// ERROR_RTC_TIMEOUT means the piece is already in the buffer, so the loader has to go on to the
// next one; sending it again would double five words. For 17 words the progress is 5/17 = 29,
// 10/17 = 58, 15/17 = 88, then 100.
TEST_F(LoaderTest, APieceTheCardHasNotTakenYetIsNotSentTwice) {
  Fake().continue_answers = {0, ERROR_RTC_TIMEOUT, ERROR_RTC_TIMEOUT};
  const std::vector<std::uint32_t> words = CountingWords(17);
  ASSERT_EQ(Send(words), SUCCESS_NO_ERROR);
  EXPECT_EQ(Received(), words) << "every word once, in order";
  EXPECT_THAT(progress_, ElementsAre(29, 58, 88, 100));
}

// Here nothing was posted, so the same piece must be offered again. The second piece goes through
// at its third try, and progress is reported only for accepted pieces.
TEST_F(LoaderTest, APieceRefusedByAFullMailboxIsSentAgain) {
  Fake().continue_answers = {0, ERROR_DPRAM_MAILBOX_FULL, ERROR_DPRAM_MAILBOX_FULL, 0};
  const std::vector<std::uint32_t> words = CountingWords(12);
  ASSERT_EQ(Send(words), SUCCESS_NO_ERROR);
  EXPECT_EQ(Received(), words);
  EXPECT_THAT(progress_, ElementsAre(41, 83, 100)) << "the bar does not move while the piece waits";
}

TEST_F(LoaderTest, AMailboxThatStaysFullEndsTheRun) {
  // The count is exact in both directions: with fewer tries answers would be left over, and with
  // one more the empty queue would answer success and the piece would be posted.
  Fake().continue_answers.assign(21, ERROR_DPRAM_MAILBOX_FULL);
  EXPECT_EQ(Send(CountingWords(3)), ERROR_DPRAM_MAILBOX_FULL);
  EXPECT_TRUE(Fake().Posted().empty());
  EXPECT_EQ(Fake().continue_answers.size(), 0u) << "one try and twenty retries";
}

// A code other than the time-out and the full mailbox is not retried: the loader returns it
// unchanged, and the third piece is never offered.
TEST_F(LoaderTest, AnotherFailureEndsTheRunWithItsCode) {
  Fake().continue_answers = {0, -31301};
  EXPECT_EQ(Send(CountingWords(12)), -31301);
  EXPECT_EQ(Fake().Posted().size(), 1u);
  EXPECT_THAT(progress_, ElementsAre(41));
}

TEST_F(LoaderTest, TheThreadReportsItsResultAndRunsOneJobAtATime) {
  LoaderThread loader;
  std::mutex lock;
  std::vector<std::int16_t> results;
  // 400 words make 80 pieces. The result callback runs on the loader's thread, which is why it
  // takes the lock.
  ASSERT_TRUE(loader.Start(api_, LoaderJob{0, ImageType::kDsp, CountingWords(400)}, nullptr,
                           [&](std::int16_t r) {
                             std::lock_guard<std::mutex> hold(lock);
                             results.push_back(r);
                           }));
  EXPECT_FALSE(loader.Start(api_, LoaderJob{0, ImageType::kDsp, CountingWords(3)}, nullptr, nullptr))
      << "a second run while the first sends";
  ASSERT_TRUE(PumpUntil([&] { return !loader.Running(); }));
  // Stop() comes before the results are read, as that read takes no lock.
  loader.Stop();
  EXPECT_THAT(results, ElementsAre(SUCCESS_NO_ERROR));
  EXPECT_EQ(Received().size(), 400u);
}

TEST_F(LoaderTest, StoppingEndsTheRunBeforeItsEnd) {
  // These refusals cannot use up the retry limit, which allows one more try. A loader that was not
  // stopped would drain the queue, meet success and post the piece.
  Fake().continue_answers.assign(kMaxMailboxRetries, ERROR_DPRAM_MAILBOX_FULL);
  // Starts at 1, which is neither success nor the expected code, so an unchanged value shows that
  // the callback never ran. It is declared outside the block to outlive the thread that writes it.
  std::atomic<int> result{1};
  {
    LoaderThread loader;
    ASSERT_TRUE(loader.Start(api_, LoaderJob{0, ImageType::kDsp, CountingWords(12)}, nullptr,
                             [&](std::int16_t r) { result = r; }));
  }  // destroyed while the mailbox is full
  // A stopped run reports this code, and it does so before the destructor returns.
  EXPECT_EQ(result.load(), ERROR_GENERIC_FAILURE);
  EXPECT_TRUE(Fake().Posted().empty());
}

}  // namespace
}  // namespace ro730::fwupdate::testing
