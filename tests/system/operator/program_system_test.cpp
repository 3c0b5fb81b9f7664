// The RO730_Virud executable run as a process, headless: it always ends by itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using ::testing::HasSubstr;

// Runs the program that lies beside this test as a child process and judges it by its exit code
// and printed text. Each test gets an emptied folder of its own, which the child learns of through
// environment variables. The exit code stays -1 when the pipe cannot be opened or the command was
// ended by a signal.
struct Outcome {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

std::filesystem::path ProgramFolder() { return std::filesystem::canonical("/proc/self/exe").parent_path(); }

// Runs the program with `arguments` under a time bound; exit code 124 means it did not end by itself.
Outcome RunProgram(const std::string& arguments, const std::filesystem::path& shots) {
  // The offscreen platform lets Qt start without a display. timeout ends a hanging program after
  // 60 seconds and then answers 124 itself.
  const std::string command = "cd '" + ProgramFolder().string() + "' && QT_QPA_PLATFORM=offscreen RO730_SCREENSHOTS='" +
                              shots.string() + "' timeout 60 ./RO730_Virud " + arguments + " 2>&1";
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) outcome.output += buffer.data();
  // pclose waits for the command and returns a wait status, not the exit code: an exit with 1
  // arrives as 256 and has to be unpacked.
  const int status = pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class ProgramSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("RO730_TEST_TMP");
    scratch_ = std::filesystem::path(base != nullptr ? base : "/tmp/ro730_program_test") /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A picture left by an earlier run would satisfy the screenshot test's file check, so the
    // folder is emptied first.
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    setenv("RO730_WINDIR", (scratch_ / "windows").c_str(), 1);
  }
  std::filesystem::path scratch_;
};

TEST_F(ProgramSystemTest, EmbeddingAndRegistrationStartsEndAtOnce) {
  for (const char* arguments : {"/Embedding", "-Automation", "/RegServer", "-UnregServer"}) {
    const Outcome outcome = RunProgram(arguments, scratch_);
    EXPECT_EQ(outcome.exit_code, 0) << arguments << ": " << outcome.output;
    EXPECT_THAT(outcome.output, ::testing::Not(HasSubstr("card"))) << arguments;
  }
}

TEST_F(ProgramSystemTest, AScreenshotRunEndsWithAPictureOrItsReason) {
  const Outcome outcome = RunProgram("/Screenshot", scratch_);
  // Checked first, so that a hang is not reported as a wrong exit code below. After that both ends
  // are accepted: 0 needs the picture, 1 needs a message.
  ASSERT_NE(outcome.exit_code, 124) << "the program did not end by itself";
  if (outcome.exit_code == 0) {
    EXPECT_TRUE(std::filesystem::exists(scratch_ / "RO730_Virud_main.png")) << outcome.output;
  } else {
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_THAT(outcome.output, HasSubstr("RO730_Virud: ")) << "a failed start says why";
  }
}

}  // namespace
