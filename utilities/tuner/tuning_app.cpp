/*
 * Runs the program from the start-up check to the closed card. The check comes first; when it
 * passes, the pictures are registered, the dialog is built on the settings the application owns,
 * and its modal loop runs. The pictures are drawn in code, and one is registered only where its
 * number is still free.
 */
#include "utilities/tuner/tuning_app.h"

#include <QPainter>
#include <QTimer>

#include "platform/ui/message_service.h"
#include "platform/ui/resources.h"
#include "resources/project_resources.h"
#include "utilities/tuner/socket_startup.h"
#include "utilities/tuner/tuning_dlg.h"

namespace ro730::tuner {
namespace {

QImage Channel(QColor fill) {
  QImage image(180, 12, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  p.fillRect(0, 3, 180, 6, QColor(90, 90, 90));
  p.fillRect(1, 4, 178, 4, fill);
  return image;
}

QImage Thumb(QColor fill) {
  QImage image(11, 12, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  p.fillRect(1, 0, 9, 12, fill);
  return image;
}

QImage ProgramIcon(int size) {
  // A size of zero or less becomes 32; the white line then runs from (8, 24) up to (16, 8) and
  // down to (24, 16).
  const int s = size > 0 ? size : 32;
  QImage image(s, s, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(21, 101, 192));
  p.setPen(Qt::NoPen);
  p.drawEllipse(1, 1, s - 2, s - 2);
  p.setPen(QPen(Qt::white, s / 10.0 + 1));
  p.drawLine(s / 4, s * 3 / 4, s / 2, s / 4);
  p.drawLine(s / 2, s / 4, s * 3 / 4, s / 2);
  return image;
}

}  // namespace

void RegisterTunerResources() {
  // The project's resources go first, so that the drawings below only fill numbers they left
  // empty.
  resources::RegisterProjectResources();
  struct Row {
    int id;
    QImage (*make)(QColor);
    QColor colour;
  };
  static const Row kRows[] = {{136, Channel, QColor(200, 200, 200)},
                              {137, Channel, QColor(60, 140, 230)},
                              {138, Thumb, QColor(30, 60, 160)},
                              {139, Thumb, QColor(230, 120, 30)}};
  for (const Row& row : kRows)
    if (!ui::HasBitmap(row.id)) {
      const Row copy = row;
      ui::RegisterBitmap(row.id, [copy](int) { return copy.make(copy.colour); });
    }
  if (!ui::HasIcon(kProgramIcon)) ui::RegisterIcon(kProgramIcon, ProgramIcon);
}

bool CTuningApp::InitInstance() {
  if (!StartSockets()) {
    ui::MessageBox(nullptr, "Windows sockets initialization failed.", "Dozode", ui::kMbOk);
    return false;
  }
  RegisterTunerResources();
  return true;
}

int CTuningApp::Run(std::function<void(CTuningDlg&)> on_shown) {
  if (!InitInstance()) return kExitFailed;
  CTuningDlg dialog(api_, settings_);
  // The zero timer needs a running event loop, so the callback fires inside DoModal; tying it to
  // the dialog drops the call if the dialog is gone.
  if (on_shown) QTimer::singleShot(0, &dialog, [&dialog, on_shown] { on_shown(dialog); });
  dialog.DoModal();
  dialog.Close();
  return kExitOk;
}

}  // namespace ro730::tuner
