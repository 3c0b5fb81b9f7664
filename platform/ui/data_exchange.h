// Data exchange between a dialog's controls and its members. A page's DoDataExchange calls these in
// order; Dialog::UpdateData runs it. When saving, the first field that does not parse keeps the old
// value, a range check that fails keeps the new value; either shows a message through the message
// service, puts the focus on the control, and makes every later call of the same pass do nothing.
#pragma once

#include <QString>

namespace ro730::ui {

class Dialog;

class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
  Dialog& Owner() const { return dialog_; }
  bool Saving() const { return save_; }
  bool Failed() const { return failed_; }
  int FailedId() const { return failed_id_; }
  // Id of the control of the latest exchange (the one a range check refers to).
  int LastId() const { return last_id_; }
  void SetLastId(int id) { last_id_ = id; }
  // Shows `message`, focuses control `id`, and stops the pass.
  void Fail(int id, const QString& message);

 private:
  Dialog& dialog_;
  bool save_;
  bool failed_ = false;
  int failed_id_ = 0;
  int last_id_ = 0;
};

void DdxText(DataExchange& dx, int id, QString& value);
void DdxText(DataExchange& dx, int id, int& value);
void DdxText(DataExchange& dx, int id, unsigned& value);
void DdxText(DataExchange& dx, int id, double& value);
void DdxCheck(DataExchange& dx, int id, int& value);      // 0, 1 or 2
void DdxRadio(DataExchange& dx, int first_id, int& index); // index within the group, -1 = none
void DdxCurSel(DataExchange& dx, int id, int& index);      // combo or list box selection

void DdvMinMax(DataExchange& dx, double value, double min, double max);
void DdvMinMax(DataExchange& dx, int value, int min, int max);
void DdvMaxChars(DataExchange& dx, const QString& value, int max_chars);

// Parsers the exchange uses, for quiet reads outside a pass. Leading and trailing blanks are allowed;
// anything else that is not part of the number fails.
bool ParseInt(const QString& text, int* value);
bool ParseUnsigned(const QString& text, unsigned* value);
bool ParseDouble(const QString& text, double* value);
// The text a double is shown with (up to 15 significant digits).
QString FormatDouble(double value);

}  // namespace ro730::ui
