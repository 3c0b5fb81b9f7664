/*
 * Launches the program's pages and chains them. A button click ends in RunPage, which hands the
 * page a copy of the remembered context, waits for its result, keeps the parts that this kind of
 * page may change and may set a follow-on flag. A later timer tick turns that flag into a click of
 * the matching button, so a requested page takes the same path as one the operator opens, and it
 * starts only after the previous page's call has returned.
 */
#include "operator/main_dlg.h"

#include "operator/config_file.h"
#include "operator/widgets/textured_button.h"
#include "platform/os/windows_directory.h"

namespace ro730::op {
namespace {

CMainDlg* g_main_window = nullptr;

ui::DialogTemplate MainTemplate() {
  ui::DialogTemplate t;
  t.caption = "RO730 Virud";
  t.width = 310;
  t.height = 217;
  t.controls = {
      {kIdcMainPicture, ui::ControlClass::kPicture, "148", 7, 7, 295, 165, ui::kBitmapImage},
      {kIdcConfiguration, ui::ControlClass::kPushButton, "Configuration", 7, 180, 70, 30},
      {kIdcBasicOperation, ui::ControlClass::kPushButton, "Basic Operation", 82, 180, 70, 30},
      {kIdcInterpolation, ui::ControlClass::kPushButton, "Interpolation", 157, 180, 70, 30},
      {kIdcDivod, ui::ControlClass::kPushButton, "Divod", 232, 180, 70, 30},
  };
  return t;
}

// The page buttons in the order their looks are built (the textures draw on one random sequence), with
// their icons.
struct ButtonLook {
  int id;
  int icon;
};
constexpr ButtonLook kButtonLooks[] = {
    {kIdcInterpolation, 160}, {kIdcDivod, 161}, {kIdcBasicOperation, 156}, {kIdcConfiguration, 150}};

constexpr ui::HandlerEntry<CMainDlg> kHandlers[] = {
    {kIdcConfiguration, ui::Notify::kClicked, &CMainDlg::OnConfiguration},
    {kIdcBasicOperation, ui::Notify::kClicked, &CMainDlg::OnBasicOperation},
    {kIdcInterpolation, ui::Notify::kClicked, &CMainDlg::OnInterpolation},
    {kIdcDivod, ui::Notify::kClicked, &CMainDlg::OnDivod},
};

}  // namespace

CMainDlg* MainWindow() { return g_main_window; }
void SetMainWindow(CMainDlg* dialog) { g_main_window = dialog; }

CMainDlg::CMainDlg(MotionApi& api, int card_count, const std::uint8_t present[kCardSlots], PageRunner& pages,
                   QWidget* parent)
    : Dialog(MainTemplate(), parent), store_(api), pages_(pages), card_count_(card_count) {
  // A modal frame with caption, system menu and close box; no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  BindHandlers(kHandlers);
  // The defaults must be in the store before OnInitDialog loads the configuration file over them.
  store_.InitCards(card_count, present);
}

CMainDlg::~CMainDlg() {
  // The comparison keeps a dying dialog from clearing a pointer that already names another one.
  if (g_main_window == this) g_main_window = nullptr;
}

bool CMainDlg::OnInitDialog() {
  SetIcon(128);
  for (const ButtonLook& look : kButtonLooks) {
    auto* button = new widgets::CTexturedButton;
    if (!SubclassControl(look.id, button)) continue;
    button->SetFocusInFlatLook(true, true);
    button->BuildShadeTextures(4, 8, 20, 5, 0xFF3737);
    button->SetIconIds(look.icon, 0);
  }
  const std::string path = DefaultConfigPath();
  // Without a default path nothing is loaded and the store keeps its defaults; a path whose file
  // is missing is passed on as an empty string.
  if (!path.empty()) LoadConfig(store_, os::FileExists(path.c_str()) ? path : std::string());
  // The id is kept only if the timer started, so -1 tells OnDestroy that there is nothing to kill.
  if (SetTimer(kMainTimer, kMainTimerPeriodMs)) timer_ = kMainTimer;
  return true;
}

void CMainDlg::OnDestroy() {
  if (timer_ != -1) {
    KillTimer(timer_);
    timer_ = -1;
  }
}

void CMainDlg::OnTimer(int /*id*/) { OpenFollowOnPage(); }

bool CMainDlg::OpenFollowOnPage() {
  int button = 0;
  // One call serves one flag; others that are set wait for later ticks. The flag is not cleared
  // here but in RunPage, which the click reaches.
  if (open_basic_next_) {
    button = kIdcBasicOperation;
  } else if (open_interpolation_next_) {
    button = kIdcInterpolation;
  } else if (open_configuration_next_) {
    button = kIdcConfiguration;
  } else {
    return false;
  }
  Dispatch(button, ui::Notify::kClicked);
  return true;
}

void CMainDlg::OnConfiguration() { RunPage(PageKind::kAxisConfiguration); }
void CMainDlg::OnBasicOperation() { RunPage(PageKind::kBasicOperation); }
void CMainDlg::OnInterpolation() { RunPage(PageKind::kInterpolation); }
void CMainDlg::OnDivod() { RunPage(PageKind::kDivodIo); }

void CMainDlg::RunPage(PageKind kind) {
  // The page works on a copy, so a field it changes is lost unless the second switch takes it
  // over: a new axis from the interpolation page, for example, is dropped.
  PageContext context = active_;
  switch (kind) {
    // Cleared before the page runs, since a timer tick during the page would otherwise find the
    // flag still set and click the button again.
    case PageKind::kAxisConfiguration: open_configuration_next_ = false; break;
    case PageKind::kBasicOperation: open_basic_next_ = false; break;
    case PageKind::kInterpolation: open_interpolation_next_ = false; break;
    case PageKind::kDivodIo: break;
  }
  const int result = pages_.RunPage(kind, context);

  // What each page hands back, and which page its result asks for next.
  active_.card = context.card;
  switch (kind) {
    case PageKind::kAxisConfiguration:
      active_.axis = context.axis;
      if (result == ui::kIdOk) open_basic_next_ = true;
      if (result == kPageResultToInterpolation) open_interpolation_next_ = true;
      break;
    case PageKind::kBasicOperation:
      active_.axis = context.axis;
      if (result == ui::kIdOk) open_configuration_next_ = true;
      break;
    case PageKind::kInterpolation:
      if (result == ui::kIdOk) open_configuration_next_ = true;
      break;
    case PageKind::kDivodIo:
      active_.inputModule = context.inputModule;
      active_.outputGroup = context.outputGroup;
      break;
  }
}

}  // namespace ro730::op
