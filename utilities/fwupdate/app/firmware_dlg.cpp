/*
 * Runs the firmware update dialog: it lists the cards found, shows their versions, loads an image
 * file and programs it into the selected card. OnLoadFile fills words_, OnFlash prepares the
 * driver buffer and starts loader_ in the background, and OnLoaderDone passes control to
 * StartProgramming back on the dialog's thread. From there a timer follows the programming until
 * FinishProgramming or an error releases the buffer. buffer_initialised_ records whether a buffer
 * is held and so decides whether ReleaseBuffer has work to do. Status text is stored under a lock
 * and reaches the status bar through a second timer.
 */
#include "utilities/fwupdate/app/firmware_dlg.h"

#include <cstdio>

#include <QMetaObject>

#include "platform/ui/message_service.h"
#include "platform/ui/status_bar.h"
#include "utilities/fwupdate/app/image_words.h"
#include "utilities/fwupdate/firmware_result.h"

namespace ro730::fwupdate {
namespace {

constexpr char kErrorMessage[] = "Error Message";
constexpr char kFileFilter[] = "RO730 DSP file(*.bin)";

template <class... A>
std::string Format(const char* format, A... args) {
  char text[160];
  // Longer text is cut to 159 characters and still terminated. The arguments pass through C
  // varargs, so they must match the format.
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// High byte, dot, low byte, both in decimal: 0x0102 reads " 1.2" and 0x0110 reads " 1.16".
std::string BoardVersion(std::uint16_t v) { return Format(" %d.%01d", v >> 8, v & 0xFF); }
std::string WordVersion(std::uint16_t v) { return Format(" 0x%x", v & 0xFFFF); }

}  // namespace

ui::DialogTemplate FirmwareDlgTemplate() {
  using ui::ControlClass;
  ui::DialogTemplate t;
  t.caption = QStringLiteral("DSP firmware update utility");
  t.width = 243;
  t.height = 190;
  // Load File and Flash start disabled: the first waits for a card that answers, the second for a
  // good image. The card list is sorted, so its rows need not follow the scan order.
  t.controls = {
      {ui::kIdStatic, ControlClass::kPicture, "134", 7, 5, 229, 42, ui::kBitmapImage | ui::kCentreImage},
      {ui::kIdStatic, ControlClass::kGroupBox, "Card Status", 7, 52, 229, 84},
      {ui::kIdStatic, ControlClass::kLabel, "RIZU-RO730 Card ID:", 16, 66, 86, 8},
      {kIdcCardList, ControlClass::kComboBox, "", 110, 64, 60, 60, ui::kDropDownList | ui::kSort},
      {ui::kIdStatic, ControlClass::kLabel, "PCB Version :", 16, 81, 86, 8},
      {kIdcPcbVersion, ControlClass::kLabel, "", 110, 81, 80, 8},
      {ui::kIdStatic, ControlClass::kLabel, "PLD Version :", 16, 93, 86, 8},
      {kIdcPldVersion, ControlClass::kLabel, "", 110, 93, 80, 8},
      {ui::kIdStatic, ControlClass::kLabel, "Dsp Kernel Version :", 16, 105, 86, 8},
      {kIdcDspVersion, ControlClass::kLabel, "", 110, 105, 80, 8},
      {ui::kIdStatic, ControlClass::kLabel, "Firmware Version :", 16, 117, 86, 8},
      {kIdcFirmwareVersion, ControlClass::kLabel, "", 110, 117, 80, 8},
      {kIdcProgress, ControlClass::kProgress, "", 7, 144, 229, 12},
      {kIdcLoadFile, ControlClass::kPushButton, "Load File", 7, 164, 70, 18, ui::kDisabled},
      {kIdcFlash, ControlClass::kPushButton, "Flash", 86, 164, 70, 18, ui::kDisabled},
      {kIdcResetCard, ControlClass::kPushButton, "Reset Card", 166, 164, 70, 18},
  };
  return t;
}

FirmwareDlg::FirmwareDlg(const Imports& api, ContainerSettings settings, FirmwareDlgTiming timing, QWidget* parent)
    : Dialog(FirmwareDlgTemplate(), parent), api_(api), settings_(std::move(settings)), timing_(timing) {
  // The handlers run on the dialog's thread; only the loader's callbacks come from elsewhere.
  Bind(kIdcLoadFile, ui::Notify::kClicked, [this] { OnLoadFile(); });
  Bind(kIdcFlash, ui::Notify::kClicked, [this] { OnFlash(); });
  Bind(kIdcResetCard, ui::Notify::kClicked, [this] { OnResetCard(); });
  Bind(kIdcCardList, ui::Notify::kSelChange, [this] { OnCardSelected(); });
}

// Covers a dialog destroyed without OK or Cancel; after an earlier Shutdown this does nothing.
FirmwareDlg::~FirmwareDlg() { Shutdown(); }

std::string FirmwareDlg::Status1() const {
  std::lock_guard<std::mutex> hold(status_lock_);
  return status1_;
}

std::string FirmwareDlg::Status2() const {
  std::lock_guard<std::mutex> hold(status_lock_);
  return status2_;
}

// Replaces both texts under one lock, so a reader can't see a new first part beside an old second
// one. It touches no widget, which is why the loader's callback may call it; the text appears at
// the next status tick.
void FirmwareDlg::SetStatus(const std::string& first, const std::string& second) {
  std::lock_guard<std::mutex> hold(status_lock_);
  status1_ = first;
  status2_ = second;
}

void FirmwareDlg::SetError(const std::string& text) { SetStatus(kErrorMessage, text); }

// Touches the status bar, so it belongs on the dialog's thread.
void FirmwareDlg::ShowStatusNow() {
  ui::StatusBar* bar = GetStatusBar();
  if (bar == nullptr) return;
  std::lock_guard<std::mutex> hold(status_lock_);
  bar->SetText(0, QString::fromStdString(status1_));
  bar->SetText(1, QString::fromStdString(status2_));
}

void FirmwareDlg::SetButtons(bool load, bool flash, bool reset) {
  EnableItem(kIdcLoadFile, load);
  EnableItem(kIdcFlash, flash);
  EnableItem(kIdcResetCard, reset);
  // The card list follows buffer_initialised_ rather than an argument, so callers must update that
  // flag first. The user can't switch cards while a buffer is held.
  EnableItem(kIdcCardList, !buffer_initialised_);
}

// Finds the entry through the card number in the row's text, because row numbers in the sorted
// list don't match indexes in entries_. Returns null when nothing is selected or the number is
// unknown.
const FirmwareDlg::CardEntry* FirmwareDlg::SelectedEntry() const {
  auto* list = Item<ui::ComboBox>(kIdcCardList);
  const int selected = list != nullptr ? list->GetCurSel() : -1;
  if (selected < 0) return nullptr;
  const int card = list->GetLBText(selected).toInt();
  for (const CardEntry& entry : entries_) {
    if (entry.card == card) return &entry;
  }
  return nullptr;
}

bool FirmwareDlg::OnInitDialog() {
  SetIcon(128);
  // The timer is started ahead of the scan so that an error from any step below still gets
  // displayed.
  SetTimer(kStatusTimer, timing_.status_ms);
  ui::StatusBar* bar = CreateStatusBar({90, -1});
  bar->SetText(0, " ");
  bar->SetText(1, " ");
  Item<ui::ProgressBar>(kIdcProgress)->SetRange(0, 100);
  Item<ui::ProgressBar>(kIdcProgress)->SetPos(0);
  auto* list = Item<ui::ComboBox>(kIdcCardList);

  std::uint16_t count = 0;
  std::uint8_t present[16] = {};
  std::int16_t r = api_.ro730_scan(&count, present);
  if (r != SUCCESS_NO_ERROR) {
    SetError(Format(" %d", r));
    return true;
  }
  for (std::uint16_t index = 0; index < count; ++index) {
    std::uint8_t card = 0;
    // A card that gives no information is left out and the scan goes on, whereas a failure to open
    // one or to read its DSP version ends the set-up.
    if (api_.ro730_get_cardinfo(index, &card, nullptr, nullptr) != SUCCESS_NO_ERROR) continue;
    list->AddString(QString::number(card));
    // Keeps the scan index beside the card number: ro730_get_cardinfo takes the index, the other
    // calls take the number.
    entries_.push_back({card, index});
    r = api_.ro730_open(card);
    if (r != SUCCESS_NO_ERROR) {
      SetError(Format(" %d", r));
      return true;
    }
    std::uint16_t version = 0;
    r = api_.ro730_get_dsp_version(card, &version);
    if (r != SUCCESS_NO_ERROR) {
      SetError(Format(" %d", r));
      return true;
    }
    // Each card overwrites these two labels; ShowVersions at the end sets them for the selected
    // one.
    SetDlgItemText(kIdcDspVersion, QString::fromStdString(WordVersion(version)));
    version = 0;
    api_.ro730_get_firmware_version(card, &version);
    SetDlgItemText(kIdcFirmwareVersion, QString::fromStdString(WordVersion(version)));
    EnableItem(kIdcLoadFile, true);
  }
  std::uint8_t card = 0;
  std::uint16_t pcb = 0, pld = 0;
  r = api_.ro730_get_cardinfo(0, &card, &pcb, &pld);
  if (r != SUCCESS_NO_ERROR) {
    SetError(Format(" %d", r));
    return true;
  }
  // The entry of the first scanned card (the list is sorted by its text, so it need not be entry 0).
  list->SetCurSel(std::max(0, list->FindStringExact(QString::number(card))));
  SetDlgItemText(kIdcPcbVersion, QString::fromStdString(BoardVersion(pcb)));
  SetDlgItemText(kIdcPldVersion, QString::fromStdString(BoardVersion(pld)));
  // Must be set before ShowVersions, which asks for the DSP and firmware versions of card_.
  card_ = card;
  ShowVersions();
  return true;
}

void FirmwareDlg::OnTimer(int id) {
  if (id == kStatusTimer) {
    ShowStatusNow();
    return;
  }
  if (id != kProgrammingTimer) return;
  progress_ += 4;
  // The bar only shows that time is passing and says nothing about how much has been programmed.
  Item<ui::ProgressBar>(kIdcProgress)->SetPos(std::min(progress_, 100));
  if (run_type_ == ImageType::kFpga) {
    // The FPGA start waited for the programming itself; there is no pending slot to poll.
    progress_ += 4;
    // Progress grows by 8 per tick here, so it passes 99 on the 13th tick and starts again. tick_
    // reaches 2 on the 26th, which ends the wait.
    if (progress_ > 99) {
      ++tick_;
      progress_ = 0;
    }
    if (tick_ <= 1) return;
    FinishProgramming();
    return;
  }
  const std::int16_t done = api_.ro730_dpram_cmd_done_check(run_card_);
  if (done == kDonePending) {
    SetStatus("", "Please wait during programming...");
    // Steps of 4 land on 100 exactly, every 25 ticks. A step that doesn't divide 100 would miss
    // this test and leave the bar full.
    if (progress_ == 100) progress_ = 0;
    // In this branch tick_ counts polls, so the timeout is kProgrammingTicks times the timer
    // interval.
    if (++tick_ >= kProgrammingTicks) {
      // The release comes before SetError because it writes the status itself and would replace
      // the message. The failure branch below keeps the same order.
      ReleaseBuffer();
      KillTimer(kProgrammingTimer);
      tick_ = 0;
      progress_ = 0;
      SetError("Flash programming timeout!");
    }
    return;
  }
  if (done != SUCCESS_NO_ERROR) {
    ReleaseBuffer();
    KillTimer(kProgrammingTimer);
    tick_ = 0;
    progress_ = 0;
    SetError(Format("ro730_dpram_cmd_done_check() failed with error code :%d", done));
    return;
  }
  FinishProgramming();
}

void FirmwareDlg::FinishProgramming() {
  Item<ui::ProgressBar>(kIdcProgress)->SetPos(100);
  progress_ = 0;
  tick_ = 0;
  KillTimer(kProgrammingTimer);
  ReleaseBuffer();
  // Flash stays off until another file has been loaded successfully.
  SetButtons(true, false, true);
  // Set after the release, which clears the status text.
  SetStatus("", "Flash programming successfully!");
}

void FirmwareDlg::OnLoadFile() {
  ui::FileDialogRequest request;
  request.filter = kFileFilter;
  const std::optional<QString> chosen = ui::Messages().FileDialog(this, request);
  // Cancelling leaves the current image and the Flash button as they were.
  if (!chosen) return;
  const std::string path = chosen->toStdString();
  // A new load replaces the image in use whatever its outcome: Flash waits for a good one.
  EnableItem(kIdcFlash, false);
  words_.clear();

  FirmwareImage image;
  std::string why;
  // A file that can't be opened or has a bad tag line is reported in a message box; the other
  // failures go to the status bar.
  const int rc = LoadImageFile(path, settings_, &image, &why);
  if (rc == kFwInputOpen) {
    ui::MessageBox(this, QString::fromStdString("Open " + path + " Failed!!"));
    return;
  }
  if (rc == kFwBadTagLine) {
    ui::MessageBox(this, QStringLiteral("Read Output File Failed"));
    return;
  }
  if (rc == kFwTooLarge) {
    SetError("Error occures in FileRead");
    return;
  }
  if (rc != kFwDone) {
    SetError("Error occures in OpenFile");
    return;
  }
  // The conversion fills a local vector, so a failure leaves words_ empty and OnFlash has nothing
  // to send.
  std::vector<std::uint32_t> words;
  if (!ImageWords(image, &words)) {
    SetError("Error occures in FileRead");
    return;
  }
  // Type and words are replaced together, since OnFlash picks the driver call by type and sends
  // these words.
  image_type_ = image.type;
  words_ = std::move(words);
  EnableItem(kIdcFlash, true);
  Item<ui::ProgressBar>(kIdcProgress)->SetPos(0);
  SetStatus("", "");
}

void FirmwareDlg::OnFlash() {
  // The card number must fit the driver's 8-bit argument, and a second run must not start while
  // the loader is busy.
  if (words_.empty() || card_ < 0 || card_ > 255 || loader_.Running()) return;
  const auto card = static_cast<std::uint8_t>(card_);
  // A DSP image sets up the buffer with its word count; other types use the reinit call, which
  // takes no size.
  const std::int16_t r = image_type_ == ImageType::kDsp
                             ? api_.ro730_buffer_initial(card, kLoaderBuffer, 2, static_cast<std::uint32_t>(words_.size()))
                             : api_.ro730_buffer_reinit(card, kLoaderBuffer, 1);
  if (r != SUCCESS_NO_ERROR) {
    SetError(Format("ro730_buffer_initial() failed with error code :%d", r));
    return;
  }
  SetStatus("", "");
  // Card and type are fixed for this run, so starting, polling and releasing address the same
  // buffer even if the selection or the loaded image changes later.
  run_card_ = card;
  run_type_ = image_type_;
  // Set before SetButtons so that the card list is disabled as well.
  buffer_initialised_ = true;
  image_sent_ = false;
  tick_ = 0;
  progress_ = 0;
  SetButtons(false, false, false);
  SetStatus("", "Please wait during the buffer loading...");
  LoaderJob job{card, image_type_, words_};
  const ImageType type = image_type_;
  loader_.Start(
      api_, std::move(job),
      [this](int percent) {
        // Widgets may be used only on their own thread, so the update is queued there. With the
        // dialog as context object, Qt drops the call if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, percent] { Item<ui::ProgressBar>(kIdcProgress)->SetPos(percent); }, Qt::QueuedConnection);
      },
      [this, type](std::int16_t result) {
        // The text is stored directly, as the lock permits, and before OnLoaderDone is queued, so
        // that method can read the report back.
        if (result != SUCCESS_NO_ERROR) {
          SetError(Format(type == ImageType::kDsp ? "ro730_buffer_continue() failed with error code :%d"
                                                  : "ro730_buffer_continue() failed with code:%d",
                          result));
        } else {
          SetStatus(" ", " ");
        }
        QMetaObject::invokeMethod(this, [this, result] { OnLoaderDone(result); }, Qt::QueuedConnection);
      });
}

void FirmwareDlg::OnLoaderDone(std::int16_t result) {
  // A queued call can still arrive after Shutdown, which has already stopped the loader and dealt
  // with the buffer.
  if (closing_) return;
  loader_.Stop();  // the thread has ended; join it
  if (result != SUCCESS_NO_ERROR) {
    // The report is saved before the release and put back only if the release worked. If it
    // failed, the flag is still set and the release error stays on display.
    const std::string first = Status1(), second = Status2();
    ReleaseBuffer();
    image_sent_ = false;
    if (!buffer_initialised_) SetStatus(first, second);  // the release must not wipe the loader's report
    return;
  }
  image_sent_ = true;
  StartProgramming();
}

void FirmwareDlg::StartProgramming() {
  // Needs both a prepared buffer and a completely sent image.
  if (!buffer_initialised_ || !image_sent_) return;
  const std::int16_t r =
      api_.ro730_buffer_start(run_card_, kLoaderBuffer, static_cast<std::uint16_t>(run_type_), 0, 0, 1, 0);
  if (r != SUCCESS_NO_ERROR) {
    SetError(Format("ro730_buffer_start() failed with error code :%d", r));
    return;
  }
  // OnTimer counts from these values, so they are reset before the timer starts.
  tick_ = 0;
  progress_ = 0;
  SetTimer(kProgrammingTimer, timing_.programming_ms);
  SetStatus("", "Please wait during programming...");
}

// Does nothing when no buffer is held, so each path that ends a run may call it. If the driver
// refuses, the flag stays set, the card list stays disabled and a later call, such as the one in
// Shutdown, tries again.
void FirmwareDlg::ReleaseBuffer() {
  if (!buffer_initialised_) return;
  const std::int16_t r = api_.ro730_buffer_release(run_card_, kLoaderBuffer, static_cast<std::uint16_t>(run_type_));
  if (r != SUCCESS_NO_ERROR) {
    SetError(Format("ro730_buffer_release() failed with error code :%d", r));
    return;
  }
  SetStatus("", " ");
  // Cleared before SetButtons, which reads it to enable the card list again.
  buffer_initialised_ = false;
  image_sent_ = false;
  SetButtons(true, false, true);
}

void FirmwareDlg::OnResetCard() {
  SetStatus("", "Please wait the reset card...!");
  // Shows the text at once: the status timer can't fire until this handler returns, and the reset
  // runs inside it.
  ShowStatusNow();
  const std::int16_t r = api_.ro730_reset(static_cast<std::uint8_t>(card_));
  if (r != SUCCESS_NO_ERROR) {
    SetError(Format("ro730_reset() failed with error code :%d", r));
    return;
  }
  SetStatus("", "");
  // The versions are read again from the card after the reset.
  ShowVersions();
}

void FirmwareDlg::OnCardSelected() {
  SetStatus("", "");
  auto* list = Item<ui::ComboBox>(kIdcCardList);
  const int selected = list->GetCurSel();
  if (selected < 0) return;
  // The number comes from the row's text, not from its place in the list.
  card_ = list->GetLBText(selected).toInt();
  ShowVersions();
}

// Board versions are looked up by scan index, the DSP and firmware versions by card number. If the
// board query fails, its labels keep their old text and the other two are still read.
void FirmwareDlg::ShowVersions() {
  const CardEntry* entry = SelectedEntry();
  if (entry != nullptr) {
    std::uint8_t card = 0;
    std::uint16_t pcb = 0, pld = 0;
    if (api_.ro730_get_cardinfo(entry->scan_index, &card, &pcb, &pld) == SUCCESS_NO_ERROR) {
      SetDlgItemText(kIdcPcbVersion, QString::fromStdString(BoardVersion(pcb)));
      SetDlgItemText(kIdcPldVersion, QString::fromStdString(BoardVersion(pld)));
    }
  }
  const auto card = static_cast<std::uint8_t>(card_);
  std::uint16_t version = 0;
  std::int16_t r = api_.ro730_get_dsp_version(card, &version);
  if (r != SUCCESS_NO_ERROR) {
    SetError(Format("ro730_get_dsp_version() failed with error code :%d", r));
    return;
  }
  SetDlgItemText(kIdcDspVersion, QString::fromStdString(WordVersion(version)));
  // Reset so that the second query doesn't start with the DSP version in its output variable.
  version = 0;
  r = api_.ro730_get_firmware_version(card, &version);
  if (r != SUCCESS_NO_ERROR) {
    SetError(Format("ro730_get_firmware_version() failed with error code :%d", r));
    return;
  }
  SetDlgItemText(kIdcFirmwareVersion, QString::fromStdString(WordVersion(version)));
}

void FirmwareDlg::Shutdown() {
  if (closing_) return;
  // Set first, so an OnLoaderDone call still in the queue returns at once and repeated calls end
  // here.
  closing_ = true;
  // The loader has to stop before the buffer is released, or it could still be sending into it.
  // status_lock_ must not be held at this point, because the loader's last callback may be waiting
  // for it.
  loader_.Stop();
  KillTimer(kProgrammingTimer);
  KillTimer(kStatusTimer);
  ReleaseBuffer();
}

void FirmwareDlg::OnOK() {
  // The loader, timers and buffer are dealt with before the base class closes the dialog; OnCancel
  // does the same.
  Shutdown();
  Dialog::OnOK();
}

// Handles a window that goes away without either button; Shutdown acts only on its first call.
void FirmwareDlg::OnDestroy() { Shutdown(); }

void FirmwareDlg::OnCancel() {
  Shutdown();
  Dialog::OnCancel();
}

}  // namespace ro730::fwupdate
