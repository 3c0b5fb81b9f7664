// The firmware update dialog against a scripted card: its texts, loads, runs, time-out and refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/message_service.h"
#include "platform/ui/status_bar.h"
#include "tests/utilities/fwupdate/app/dialog_support.h"
#include "tests/utilities/fwupdate/app/fake_card_api.h"
#include "utilities/fwupdate/app/firmware_dlg.h"

namespace ro730::fwupdate::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Short timer values, against {20, 20} in the system test. The time-out test sits through
// kProgrammingTicks done checks, so larger values lengthen it directly.
constexpr FirmwareDlgTiming kFast{2, 2};

// Each test opens its own dialog on the fake imports, drives it by clicks as a user would, and
// compares the texts, the enabled controls and the calls the card recorded.
class FirmwareDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog is built from Qt widgets, which need an application object before the first one
    // is created.
    EnsureApp();
    Fake().Clear();
  }

  bool Enabled(int id) const { return dialog_->GetDlgItem(id)->isEnabled(); }
  QString Text(int id) const { return dialog_->GetDlgItemText(id); }

  // A second Open() in one test replaces the dialog: the new one is constructed first, then the
  // assignment destroys the old one, then Create() fills the new one from the card. Whatever the
  // card should report must therefore be set before this call.
  void Open() {
    dialog_ = std::make_unique<FirmwareDlg>(api_, ContainerSettings{}, kFast);
    dialog_->Create(nullptr);
  }

  // Loads `path` through the file dialog.
  void Load(const std::string& path) {
    // The answer is queued before the click, because the click itself asks for the file.
    messages_.AnswerNextFile(QString::fromStdString(path));
    dialog_->Item<ui::Button>(kIdcLoadFile)->Click();
  }

  // An error text ends the wait as well, even if the run still counts as in progress. Status1()
  // must not already read "Error Message" when the run starts, or the wait returns at once. The
  // result is false when PumpUntil gives up, so callers assert it.
  bool WaitForRunEnd() {
    return PumpUntil([&] { return !dialog_->RunInProgress() || dialog_->Status1() == "Error Message"; });
  }

  Imports api_ = FakeImports();
  ui::ScriptedMessages messages_;
  // Declared last and so destroyed first, while the scripted messages and the imports still exist.
  std::unique_ptr<FirmwareDlg> dialog_;
};

TEST_F(FirmwareDlgTest, OpensWithTheCardsVersionsAndItsTexts) {
  // Set before Open(), which reads the card while it builds the list.
  Fake().card_number = 3;
  Open();
  EXPECT_EQ(dialog_->windowTitle(), "DSP firmware update utility");
  EXPECT_EQ(dialog_->CardInUse(), 3);
  EXPECT_EQ(dialog_->Item<ui::ComboBox>(kIdcCardList)->GetLBText(0), "3");
  // The version word is split into bytes: 0x0102 reads 1.2 and 0x0203 reads 2.3. The DSP and FPGA
  // versions below are printed in hexadecimal without leading zeros, so 0x0210 reads 0x210.
  EXPECT_EQ(Text(kIdcPcbVersion), " 1.2");
  EXPECT_EQ(Text(kIdcPldVersion), " 2.3");
  EXPECT_EQ(Text(kIdcDspVersion), " 0x1130");
  EXPECT_EQ(Text(kIdcFirmwareVersion), " 0x210");
  EXPECT_EQ(Text(kIdcLoadFile), "Load File");
  EXPECT_EQ(Text(kIdcFlash), "Flash");
  EXPECT_EQ(Text(kIdcResetCard), "Reset Card");
  EXPECT_TRUE(Enabled(kIdcLoadFile));
  EXPECT_FALSE(Enabled(kIdcFlash));
  EXPECT_TRUE(Enabled(kIdcResetCard));
  EXPECT_EQ(dialog_->GetStatusBar()->PaneCount(), 2);
  EXPECT_TRUE(dialog_->HasTimer(kStatusTimer));
  // Clear() does not touch the card number, and later tests expect card 0.
  Fake().card_number = 0;
}

// The list position differs from the scan index here, so a dialog that used one for the other
// would show the wrong card. Card 10 sits at list position 0 but has scan index 1.
TEST_F(FirmwareDlgTest, EveryEntryShowsTheVersionsOfItsOwnCard) {
  Fake().cards = {2, 10};  // the sorted list reads "10", "2": not the scan order
  Open();
  auto* list = dialog_->Item<ui::ComboBox>(kIdcCardList);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetLBText(list->GetCurSel()), "2") << "the first scanned card is selected";
  EXPECT_EQ(dialog_->CardInUse(), 2);
  EXPECT_EQ(Text(kIdcPcbVersion), " 1.2");
  // Card 2 gives 0x1130 + 2 = 0x1132; versions left over from opening card 10 would read 0x113a.
  EXPECT_EQ(Text(kIdcDspVersion), " 0x1132") << "the selected card's, not the last opened one's";
  struct Row {
    const char* entry;
    int card;
    const char* pcb;
    const char* pld;
    const char* dsp;
    const char* fpga;
  };
  // "10" is picked first so that the selection really changes; going back to "2" then shows that
  // the versions follow in both directions.
  for (const Row& row : {Row{"10", 10, " 1.10", " 2.10", " 0x113a", " 0x21a"},
                         Row{"2", 2, " 1.2", " 2.2", " 0x1132", " 0x212"}}) {
    list->setCurrentIndex(list->FindStringExact(row.entry));  // as the user picks it
    EXPECT_EQ(dialog_->CardInUse(), row.card) << row.entry;
    EXPECT_EQ(Text(kIdcPcbVersion), row.pcb) << row.entry;
    EXPECT_EQ(Text(kIdcPldVersion), row.pld) << row.entry;
    EXPECT_EQ(Text(kIdcDspVersion), row.dsp) << row.entry;
    EXPECT_EQ(Text(kIdcFirmwareVersion), row.fpga) << row.entry;
  }
}

TEST_F(FirmwareDlgTest, WithoutACardTheDialogSaysSoAndLoadsNothing) {
  Fake().card_count = 0;
  Open();
  EXPECT_EQ(dialog_->Status1(), "Error Message");
  EXPECT_EQ(dialog_->Status2(), " " + std::to_string(ERROR_INVALID_CARD_ID));
  EXPECT_FALSE(Enabled(kIdcLoadFile));
  // 255 stands for no card in use.
  EXPECT_EQ(dialog_->CardInUse(), 255);
  // Status1() holds the text at once, but the bar gets it only when the status timer fires, so
  // this needs pumping.
  ASSERT_TRUE(PumpUntil([&] { return dialog_->GetStatusBar()->Text(0) == "Error Message"; }, 2000))
      << "the status timer shows the texts";
}

TEST_F(FirmwareDlgTest, ADspImageIsSentStartedPolledAndReleased) {
  const std::vector<std::uint32_t> words = CountingWords(12);
  Open();
  Load(WriteImage("dsp.bin", ImageType::kDsp, FormatDspImage(words)));
  ASSERT_EQ(dialog_->LoadedWords(), words);
  EXPECT_TRUE(Enabled(kIdcFlash));
  // Two pending answers are followed by done_default, which is 0: the third check reports the end,
  // hence the count of 3 below.
  Fake().done_answers = {kDonePending, kDonePending};
  dialog_->Item<ui::Button>(kIdcFlash)->Click();
  // Checked straight after the click, before the test pumps any events, so the controls have to be
  // locked by the click handler itself and not by a later timer tick.
  EXPECT_FALSE(Enabled(kIdcFlash));
  EXPECT_FALSE(Enabled(kIdcLoadFile));
  EXPECT_FALSE(Enabled(kIdcResetCard));
  EXPECT_FALSE(Enabled(kIdcCardList)) << "the card stays the same through the run";
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(dialog_->Status2(), "Flash programming successfully!");
  EXPECT_EQ(dialog_->Item<ui::ProgressBar>(kIdcProgress)->GetPos(), 100);
  // "initial 1 2 12" is axis 1, buffer type 2 and a size of 12 words. The release has to follow
  // the last done check, because the card still works on the buffer while it answers pending.
  EXPECT_THAT(Fake().Calls(), ElementsAre("initial 1 2 12", "start 1 2 0 0 1 0", "release 1 2"));
  EXPECT_EQ(Fake().done_checks, 3);
  EXPECT_TRUE(Enabled(kIdcLoadFile));
  EXPECT_FALSE(Enabled(kIdcFlash)) << "every run starts with a new load";
  EXPECT_TRUE(Enabled(kIdcResetCard));
  EXPECT_TRUE(Enabled(kIdcCardList));
}

// An FPGA run takes its end from elsewhere than the done check. If it polled, the pending default
// set below would drive it into the time-out instead of success.
TEST_F(FirmwareDlgTest, AnFpgaRunNeverPollsAStalePendingSlot) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Open();
  Load(WriteImage("fpga.bin", ImageType::kFpga, bytes));
  EXPECT_EQ(dialog_->LoadedType(), ImageType::kFpga);
  // Bytes are packed lowest first, and the last word is filled up with zeros: 9 and 10 become
  // 0x00000A09.
  EXPECT_THAT(dialog_->LoadedWords(), ElementsAre(0x04030201u, 0x08070605u, 0x00000A09u));
  Fake().done_default = kDonePending;  // what an old DSP start would have left behind
  dialog_->Item<ui::Button>(kIdcFlash)->Click();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(dialog_->Status2(), "Flash programming successfully!");
  EXPECT_EQ(Fake().done_checks, 0);
  EXPECT_THAT(Fake().Calls(), ElementsAre("reinit 1 1", "start 1 1 0 0 1 0", "release 1 1"));
  const std::vector<Piece> posted = Fake().Posted();
  // Three words fit into one piece, which is then the first and the last at once.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].kind, 2);
  EXPECT_EQ(posted[0].last, 1);
}

TEST_F(FirmwareDlgTest, ACardThatNeverFinishesTimesOutAndTheBufferIsReleased) {
  Open();
  Load(WriteImage("dsp.bin", ImageType::kDsp, FormatDspImage(CountingWords(3))));
  Fake().done_default = kDonePending;
  dialog_->Item<ui::Button>(kIdcFlash)->Click();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(dialog_->Status1(), "Error Message");
  EXPECT_EQ(dialog_->Status2(), "Flash programming timeout!");
  // The number of polls, not a clock, bounds the wait: the run gives up after exactly
  // kProgrammingTicks pending answers.
  EXPECT_EQ(Fake().done_checks, kProgrammingTicks);
  EXPECT_THAT(Fake().Calls(), Contains("release 1 2"));
  EXPECT_FALSE(dialog_->BufferInitialised());
  // A timer still running would go on polling for a buffer that has been released.
  EXPECT_FALSE(dialog_->HasTimer(kProgrammingTimer));
}

TEST_F(FirmwareDlgTest, ARefusalOfTheProgrammingIsNoSuccess) {
  Open();
  Load(WriteImage("dsp.bin", ImageType::kDsp, FormatDspImage(CountingWords(3))));
  // The refusal comes after one pending answer, so "no longer pending" must not be taken for
  // "done": only 0 is success.
  Fake().done_answers = {kDonePending, -2302};
  dialog_->Item<ui::Button>(kIdcFlash)->Click();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(dialog_->Status1(), "Error Message");
  EXPECT_EQ(dialog_->Status2(), "ro730_dpram_cmd_done_check() failed with error code :-2302");
  EXPECT_FALSE(dialog_->BufferInitialised());
}

TEST_F(FirmwareDlgTest, AFailedPieceIsReportedAndTheBufferReleased) {
  struct Case {
    ImageType type;
    const char* text;
    const char* release;
  };
  // The two image types report the same failure with differently worded texts and release
  // different buffer types, so both are spelled out.
  for (const Case& c : {Case{ImageType::kDsp, "ro730_buffer_continue() failed with error code :-31301", "release 1 2"},
                        Case{ImageType::kFpga, "ro730_buffer_continue() failed with code:-31301", "release 1 1"}}) {
    // The recorded calls and pieces of the first case would otherwise satisfy the checks of the
    // second.
    Fake().Clear();
    Open();
    Load(WriteImage("image.bin", c.type, std::vector<std::uint8_t>(FormatDspImage(CountingWords(12)))));
    // The first piece is accepted and the second fails, so the failure falls in the middle of the
    // sending. Both images are longer than five words and so need a second piece.
    Fake().continue_answers = {0, -31301};
    dialog_->Item<ui::Button>(kIdcFlash)->Click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog_->RunInProgress(); }));
    EXPECT_EQ(dialog_->Status1(), "Error Message");
    EXPECT_EQ(dialog_->Status2(), c.text);
    EXPECT_THAT(Fake().Calls(), Contains(c.release));
    // A buffer that holds only part of an image must not be started.
    EXPECT_THAT(Fake().Calls(), ::testing::Not(Contains(::testing::StartsWith("start"))));
    EXPECT_TRUE(Enabled(kIdcLoadFile));
    EXPECT_FALSE(Enabled(kIdcFlash));
  }
}

// Unlike a failed piece, a failed start leaves the buffer initialised and loading locked, so no
// second run can begin over it. The release comes only when the dialog is destroyed.
TEST_F(FirmwareDlgTest, AFailedStartKeepsTheBufferUntilTheDialogCloses) {
  Open();
  Load(WriteImage("dsp.bin", ImageType::kDsp, FormatDspImage(CountingWords(3))));
  Fake().start_answer = ERROR_RTC_TIMEOUT;
  dialog_->Item<ui::Button>(kIdcFlash)->Click();
  ASSERT_TRUE(PumpUntil([&] { return dialog_->Status1() == "Error Message"; }));
  EXPECT_EQ(dialog_->Status2(), "ro730_buffer_start() failed with error code :-6364");
  EXPECT_TRUE(dialog_->BufferInitialised());
  EXPECT_FALSE(Enabled(kIdcLoadFile));
  dialog_.reset();
  EXPECT_EQ(Fake().Calls().back(), "release 1 2");
}

TEST_F(FirmwareDlgTest, ClosingDuringTheSendingStopsTheLoaderAndReleasesTheBuffer) {
  Open();
  Load(WriteImage("dsp.bin", ImageType::kDsp, FormatDspImage(CountingWords(20))));
  // With this many refusals queued the loader is still retrying its first piece when the dialog is
  // closed.
  Fake().continue_answers.assign(kMaxMailboxRetries, ERROR_DPRAM_MAILBOX_FULL);
  dialog_->Item<ui::Button>(kIdcFlash)->Click();
  EXPECT_TRUE(dialog_->LoaderRunning());
  dialog_->Dispatch(ui::kIdCancel, ui::Notify::kClicked);
  EXPECT_FALSE(dialog_->LoaderRunning());
  // Dispatch returns with the loader already stopped and the buffer released. In the other order a
  // retry could still reach a buffer that no longer exists.
  EXPECT_EQ(Fake().Calls().back(), "release 1 2");
  EXPECT_TRUE(Fake().Posted().empty());
}

TEST_F(FirmwareDlgTest, BadFilesAreRefusedAndLeaveNoImage) {
  Open();
  // A good image is loaded first, so the refusals below also have to drop the image already held.
  Load(WriteImage("good.bin", ImageType::kDsp, FormatDspImage(CountingWords(4))));
  ASSERT_TRUE(Enabled(kIdcFlash));
  const std::filesystem::path folder = Scratch();

  // A tag line of another kind: refused, not read as the type in use.
  std::ifstream good(folder / "good.bin", std::ios::binary);
  std::string container((std::istreambuf_iterator<char>(good)), {});
  // Only the first three characters change, so the tag line keeps its length. The temporary stream
  // closes at the end of the statement, which puts the file on disk before it is loaded.
  std::ofstream(folder / "xyz.bin", std::ios::binary) << "xyz" << container.substr(3);
  Load((folder / "xyz.bin").string());
  ASSERT_EQ(messages_.Boxes().size(), 1u);
  EXPECT_EQ(messages_.Boxes()[0].text, "Read Output File Failed");
  EXPECT_FALSE(Enabled(kIdcFlash));
  EXPECT_TRUE(dialog_->LoadedWords().empty());

  Load((folder / "missing.bin").string());
  ASSERT_EQ(messages_.Boxes().size(), 2u);
  EXPECT_EQ(messages_.Boxes()[1].text, QString::fromStdString("Open " + (folder / "missing.bin").string() + " Failed!!"));

  ContainerSettings other;
  other.keyString = "another_key";
  // The dialog keeps the default settings, so this container is well formed but does not decrypt:
  // the failure belongs to OpenFile.
  Load(WriteImage("other_key.bin", ImageType::kDsp, FormatDspImage(CountingWords(4)), other));
  EXPECT_EQ(dialog_->Status1(), "Error Message");
  EXPECT_EQ(dialog_->Status2(), "Error occures in OpenFile");
  EXPECT_FALSE(Enabled(kIdcFlash));

  // This one decrypts, but its record is short and ends in a bare line feed. The failure moves on
  // to FileRead, which tells the two stages apart.
  Load(WriteImage("lf_only.bin", ImageType::kDsp, {' ', '0', 'x', '1', '\n'}));
  EXPECT_EQ(dialog_->Status2(), "Error occures in FileRead");
  EXPECT_FALSE(Enabled(kIdcFlash));

  // Nothing plain is left beside the file.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().extension(), ".bin") << entry.path();
  }
  // No file chosen. The request is recorded all the same, and its filter can be read.
  messages_.AnswerNextFile(std::nullopt);
  dialog_->Item<ui::Button>(kIdcLoadFile)->Click();
  EXPECT_EQ(messages_.FileRequests().back().filter, "RO730 DSP file(*.bin)");
}

TEST_F(FirmwareDlgTest, ResetShowsItsTextAndTheVersionsAfterwards) {
  Open();
  // The fake reset changes no versions itself; the new values show up only if the dialog reads
  // them again after the reset.
  Fake().dsp_version = 0x1131;
  Fake().fpga_version = 0x0211;
  dialog_->Item<ui::Button>(kIdcResetCard)->Click();
  EXPECT_THAT(Fake().Calls(), ElementsAre("reset"));
  EXPECT_EQ(Text(kIdcDspVersion), " 0x1131");
  EXPECT_EQ(Text(kIdcFirmwareVersion), " 0x211");
  Fake().reset_answer = ERROR_RTC_TIMEOUT;
  dialog_->Item<ui::Button>(kIdcResetCard)->Click();
  EXPECT_EQ(dialog_->Status1(), "Error Message");
  EXPECT_EQ(dialog_->Status2(), "ro730_reset() failed with error code :-6364");
  // Put back because Clear() leaves the versions alone.
  Fake().dsp_version = 0x1130;
  Fake().fpga_version = 0x0210;
}

}  // namespace
}  // namespace ro730::fwupdate::testing
