// The firmware update dialog: shows the versions of the cards in the computer, loads an image file and
// programs it into the flash memory of the selected card, and resets the card.
//
// Threads: all handlers and both timers run on the dialog's thread. A programming run sends its pieces from
// a LoaderThread; the loader changes the status texts only under the status lock (which the status timer
// takes too) and hands everything else (progress, the end of sending, the start of programming) to the
// dialog's thread through queued calls. Closing the dialog stops and joins a running loader before anything
// else is released.
//
// Card access goes through the library bound by ordinal (library/import/ro730_import.h). The card list, the
// card and the image in use are fixed for the whole run from Flash to the release of the buffer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "library/import/ro730_import.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "utilities/fwupdate/app/loader_thread.h"
#include "utilities/fwupdate/firmware_settings.h"
#include "utilities/fwupdate/image_file.h"

namespace ro730::fwupdate {

enum FirmwareDlgId : int {
  kIdcLoadFile = 1000,
  kIdcFlash = 1003,
  kIdcResetCard = 1004,
  kIdcProgress = 1005,
  kIdcCardList = 1007,
  kIdcPcbVersion = 1008,
  kIdcPldVersion = 1009,
  kIdcDspVersion = 1011,
  kIdcFirmwareVersion = 1012,
};

inline constexpr int kProgrammingTimer = 1;
inline constexpr int kStatusTimer = 2;
inline constexpr int kProgrammingTicks = 60;  // ticks of the programming timer before the run times out
inline constexpr std::int16_t kDonePending = -32753;

// Periods of the two timers. Tests shorten them; the tick counts stay the same.
struct FirmwareDlgTiming {
  int programming_ms = 500;
  int status_ms = 100;
};

ui::DialogTemplate FirmwareDlgTemplate();

class FirmwareDlg : public ui::Dialog {
 public:
  FirmwareDlg(const Imports& api, ContainerSettings settings, FirmwareDlgTiming timing = {},
              QWidget* parent = nullptr);
  ~FirmwareDlg() override;

  // The two status texts as the timer will show them.
  std::string Status1() const;
  std::string Status2() const;
  int CardInUse() const { return card_; }
  ImageType LoadedType() const { return image_type_; }
  const std::vector<std::uint32_t>& LoadedWords() const { return words_; }
  bool BufferInitialised() const { return buffer_initialised_; }
  bool LoaderRunning() const { return loader_.Running(); }
  // True from Flash until the buffer is released (a failed start keeps it until the dialog closes).
  bool RunInProgress() const { return buffer_initialised_; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;

 private:
  struct CardEntry {
    std::uint8_t card;
    std::uint16_t scan_index;
  };

  void OnLoadFile();
  void OnFlash();
  void OnResetCard();
  void OnCardSelected();
  void OnLoaderDone(std::int16_t result);
  void StartProgramming();
  void FinishProgramming();
  void ReleaseBuffer();
  void ShowVersions();
  void Shutdown();

  void SetStatus(const std::string& first, const std::string& second);
  void SetError(const std::string& text);
  void ShowStatusNow();
  void SetButtons(bool load, bool flash, bool reset);
  const CardEntry* SelectedEntry() const;

  const Imports& api_;
  const ContainerSettings settings_;
  const FirmwareDlgTiming timing_;

  mutable std::mutex status_lock_;
  std::string status1_;
  std::string status2_;

  std::vector<CardEntry> entries_;
  int card_ = 255;
  ImageType image_type_ = ImageType::kDsp;
  std::vector<std::uint32_t> words_;
  std::uint8_t run_card_ = 255;
  ImageType run_type_ = ImageType::kDsp;
  bool buffer_initialised_ = false;
  bool image_sent_ = false;
  bool closing_ = false;
  int tick_ = 0;
  int progress_ = 0;
  LoaderThread loader_;
};

}  // namespace ro730::fwupdate
