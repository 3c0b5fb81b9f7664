/*
 * Drives the load and save configuration flows without a screen: a scripted service answers the
 * file dialogs, a recording service answers the message boxes, and a fake motion library logs the
 * calls it gets. Each test queues its answers before it starts a flow, because the flow asks while
 * it runs. It then checks the return value, the questions asked, the calls logged and the files
 * left in a scratch directory.
 */
#include "operator/config_flows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "gui_app.h"
#include "platform/os/message_box.h"
#include "platform/os/windows_directory.h"
#include "platform/ui/message_service.h"
#include "tests/operator/core/fake_motion.h"
#include "tests/operator/core/scratch.h"

namespace ro730::op {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::FakeMotion;

class ConfigFlowsTest : public testing::ScratchTest {
 protected:
  static void SetUpTestSuite() { testing::EnsureApp(); }
  void SetUp() override {
    ScratchTest::SetUp();
    fake_.cards = {1};
    std::uint8_t present[16] = {};
    present[1] = 1;
    store_.InitCards(1, present);
    // InitCards may talk to the library, so the log is emptied here and the tests count only the
    // calls a flow makes.
    fake_.calls.clear();
    // The default file is written to this directory, and is_empty in a later test would throw if
    // it did not exist.
    std::filesystem::create_directories(windows_ / "system32");
  }
  std::filesystem::path System32() const { return windows_ / "system32"; }

  FakeMotion fake_;
  // Members are built in the order they are declared, so fake_ has to stay above store_, and
  // boxes_ above scope_.
  SettingsStore store_{fake_.api};
  ui::ScriptedMessages files_;
  os::RecordingMessageBoxService boxes_;
  os::ScopedMessageBoxService scope_{boxes_};
};

TEST_F(ConfigFlowsTest, LoadAsksForAnIniFileAndLoadsIt) {
  // No file answer is queued yet, and the dialog then counts as cancelled.
  EXPECT_EQ(RunLoadConfigFlow(nullptr, &store_), LoadResult::kNothing) << "cancelled";
  ASSERT_EQ(files_.FileRequests().size(), 1u);
  const ui::FileDialogRequest& request = files_.FileRequests()[0];
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.title, "Open RIZU-RO730 ConfigurationFile");
  EXPECT_EQ(request.filter, "RIZU-RO730 Configuration File (*.ini)");
  EXPECT_EQ(std::filesystem::path(request.directory.toStdString()), System32());
  EXPECT_THAT(fake_.calls, IsEmpty());

  store_.Card(1).io[0].pulseMode = 7;
  const std::filesystem::path file = scratch_ / "mine.ini";
  ASSERT_TRUE(SaveConfig(store_, file.string()));
  // The value is put back to 0 after saving, so the 7 found below can only have come from the
  // file.
  store_.Card(1).io[0].pulseMode = 0;
  files_.AnswerNextFile(QString::fromStdString(file.string()));
  EXPECT_EQ(RunLoadConfigFlow(nullptr, &store_), LoadResult::kLoaded);
  EXPECT_EQ(store_.Card(1).io[0].pulseMode, 7);
  // One card with six axes and 15 calls for each axis gives 90 calls; the cancelled run before
  // added none.
  EXPECT_EQ(fake_.calls.size(), 6u * 15);

  os::ScopedNoWindowsDirectory no_windows;
  RunLoadConfigFlow(nullptr, &store_);
  // The dialog is still requested when there is no Windows directory, but with an empty title;
  // back() picks the request of this last run.
  EXPECT_EQ(files_.FileRequests().back().title, "");
}

TEST_F(ConfigFlowsTest, SaveAsTheDefaultFileStoresThePagesRecordFirst) {
  AxisIoConfig record;
  ASSERT_TRUE(store_.GetAxisConfig(1, 2, &record));
  // Only the local record gets the 1, not the store, so finding it in the file shows that the flow
  // stored the record before it wrote.
  record.in3Enable = 1;
  boxes_.QueueAnswer(os::kIdYes);
  EXPECT_TRUE(RunSaveConfigFlow(nullptr, &store_, 1, 2, record));
  ASSERT_EQ(boxes_.Requests().size(), 1u);
  EXPECT_EQ(boxes_.Requests()[0].caption, "Save Configuration Type");
  EXPECT_EQ(boxes_.Requests()[0].text,
            "Save the current settings as the default RO730_Config.ini file for Virud?\n\n Y : Save for Auto-load\n N : "
            "Type a New Name for Manual-load");
  EXPECT_EQ(boxes_.Requests()[0].style, os::kMbYesNo | os::kMbIconQuestion);
  // 15 calls are one axis, where a whole card would take 90: only the record passed in is pushed.
  EXPECT_EQ(fake_.calls.size(), 15u) << "the record was pushed on the way";
  // Axis mask 2 is bit 1, which is why the key starts with "1-".
  EXPECT_THAT(ReadAll(System32() / "RO730_Config.ini"), HasSubstr("1-IN3_EN=1\r\n"));
}

TEST_F(ConfigFlowsTest, SaveUnderANewNameAsksBeforeReplacingAFile) {
  AxisIoConfig record;
  store_.GetAxisConfig(1, 1, &record);
  // No, then cancel: nothing is written.
  boxes_.QueueAnswer(os::kIdNo);
  EXPECT_FALSE(RunSaveConfigFlow(nullptr, &store_, 1, 1, record));
  ASSERT_EQ(files_.FileRequests().size(), 1u);
  EXPECT_TRUE(files_.FileRequests()[0].save);
  EXPECT_EQ(files_.FileRequests()[0].default_name, "RO730_Config_V");
  EXPECT_TRUE(std::filesystem::is_empty(System32()));
  EXPECT_THAT(fake_.calls, IsEmpty());

  // A name without extension gets ".ini".
  boxes_.QueueAnswer(os::kIdNo);
  files_.AnswerNextFile(QString::fromStdString((scratch_ / "first").string()));
  EXPECT_TRUE(RunSaveConfigFlow(nullptr, &store_, 1, 1, record));
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "first.ini"));

  // An existing file: the operator says no, it stays; yes, it is replaced.
  const std::filesystem::path existing = scratch_ / "kept.ini";
  WriteAll(existing, "old");
  // Answers are used up in order: the first No declines the default file, the second No declines
  // to replace the file chosen.
  boxes_.QueueAnswer(os::kIdNo);
  boxes_.QueueAnswer(os::kIdNo);
  files_.AnswerNextFile(QString::fromStdString(existing.string()));
  EXPECT_FALSE(RunSaveConfigFlow(nullptr, &store_, 1, 1, record));
  EXPECT_EQ(ReadAll(existing), "old");
  EXPECT_THAT(boxes_.Requests().back().text, HasSubstr("already exists"));
  boxes_.QueueAnswer(os::kIdNo);
  boxes_.QueueAnswer(os::kIdYes);
  files_.AnswerNextFile(QString::fromStdString(existing.string()));
  EXPECT_TRUE(RunSaveConfigFlow(nullptr, &store_, 1, 1, record));
  EXPECT_THAT(ReadAll(existing), HasSubstr("[CardNo:1]"));
}

TEST_F(ConfigFlowsTest, SaveWithoutAWindowsDirectoryOrWithAFailingWrite) {
  AxisIoConfig record;
  store_.GetAxisConfig(1, 1, &record);
  {
    // The directory is missing only until the end of this block, so the failing write below is
    // tested with it present again.
    os::ScopedNoWindowsDirectory no_windows;
    EXPECT_FALSE(RunSaveConfigFlow(nullptr, &store_, 1, 1, record));
    // The single box is the error itself: the flow gives up before it asks which kind of save is
    // wanted.
    ASSERT_EQ(boxes_.Requests().size(), 1u);
    EXPECT_EQ(boxes_.Requests()[0].text, "Cannot recognize the SystemRoot");
  }
  // A regular file stands where the path below needs a directory, so the write fails whatever
  // rights the test runs with.
  WriteAll(scratch_ / "file", "x");
  boxes_.QueueAnswer(os::kIdNo);
  files_.AnswerNextFile(QString::fromStdString((scratch_ / "file" / "x.ini").string()));
  EXPECT_FALSE(RunSaveConfigFlow(nullptr, &store_, 1, 1, record));
  EXPECT_THAT(boxes_.Requests().back().text, HasSubstr("could not be saved"));
  EXPECT_EQ(boxes_.Requests().back().style, os::kMbOk | os::kMbIconError);
}

}  // namespace
}  // namespace ro730::op
