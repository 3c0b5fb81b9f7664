/*
 * Looks up a request function in a table indexed by number, runs its handler and copies the answer
 * into the request block as the row's rule says. The table is built from the row families at first
 * use and then only read; faulty rows are left out and recorded as text. RunRequest presets the
 * result word, so a plain success needs no second write.
 */
#include "sources/driver/dispatch_table.h"

#include <array>
#include <cstdio>
#include <initializer_list>

namespace ro730::driver {
namespace {

constexpr std::uint32_t kFirstFunction = 0x601;
constexpr std::uint32_t kLastFunction = 0x680;

// A null slot means no row; slot 0 is function 0x601 and slot 127 is 0x680.
struct Table {
  std::array<const RequestRow*, kLastFunction - kFirstFunction + 1> rows{};
  std::vector<std::string> problems;
};

void AddRows(Table* table, std::span<const RequestRow> rows) {
  for (const RequestRow& row : rows) {
    if (row.function < kFirstFunction || row.function > kLastFunction) {
      table->problems.push_back(std::string("function out of range: ") + row.name);
      continue;
    }
    const RequestRow*& slot = table->rows[row.function - kFirstFunction];
    // The first row keeps the slot; a later duplicate is only reported.
    if (slot != nullptr) {
      char text[96];
      std::snprintf(text, sizeof text, "function 0x%X has two rows: %s and %s", row.function, slot->name, row.name);
      table->problems.push_back(text);
      continue;
    }
    // The table keeps the row's address, so the families' rows must outlive it.
    slot = &row;
  }
}

const Table& TheTable() {
  static const Table table = [] {
    Table t;
    for (auto family : {CoreRequestRows(), ConfigurationRequestRows(), GetterRequestRows(), MoveRequestRows(),
                        ContiInterpRequestRows(), BufferRequestRows()}) {
      AddRows(&t, family);
    }
    return t;
  }();
  return table;
}

void CopyAnswers(std::uint8_t* block, const Answer& answer, int count) {
  // The second bound keeps a large count from going beyond the block's answers.
  for (int i = 0; i < count && i < kRequestAnswers; ++i) WriteAnswer(block, i, answer.values[i]);
}

}  // namespace

std::vector<std::string> DispatchTableProblems() { return TheTable().problems; }

const RequestRow* FindRequestRow(std::uint32_t function) {
  if (function < kFirstFunction || function > kLastFunction) return nullptr;
  return TheTable().rows[function - kFirstFunction];
}

std::uint16_t NotSupported(Request&, Answer*) { return word::kNotSupported; }

bool RunRequest(CardContext& card, SharedBufferViews* views, std::uint32_t code, std::uint8_t* block) {
  WriteResult(block, word::kSuccess);
  const RequestRow* row = FindRequestRow(RequestFunction(code));
  if (row == nullptr) return false;
  const RequestWords words = RequestWords::From(block);
  // The request refers to this frame's words, so a handler must not keep it after returning.
  Request request{card, views, words};
  Answer answer;
  const std::uint16_t w = row->handler(request, &answer);
  const bool ok = w == word::kSuccess;
  switch (row->rule) {
    case AnswerRule::kSlot: if (ok) CopyAnswers(block, answer, 2); break;
    case AnswerRule::kRange: if (ok) CopyAnswers(block, answer, 3); break;
    case AnswerRule::kValue: if (ok) CopyAnswers(block, answer, 1); break;
    case AnswerRule::kWord:
      // Clears the upper half: a handler's -1 is answered as 65535.
      answer.values[0] &= 0xFFFF;
      if (ok) CopyAnswers(block, answer, 1);
      break;
    case AnswerRule::kDirect:
      // These two words also reach the result, through the write after the switch.
      if (ok || w == 0x8062 || w == 0x8063) CopyAnswers(block, answer, 2);
      break;
    case AnswerRule::kWordOnly: break;
    case AnswerRule::kMany: if (ok) CopyAnswers(block, answer, row->many); break;
    case AnswerRule::kAlways:
      CopyAnswers(block, answer, row->many);
      // Returning here skips that final write, so a failing word does not reach the block.
      return true;
    case AnswerRule::kCounted: if (ok) CopyAnswers(block, answer, answer.count); break;
    case AnswerRule::kCheck:
      CopyAnswers(block, answer, 2);
      WriteResult(block, w);
      return true;
  }
  if (!ok) WriteResult(block, w);
  return true;
}

}  // namespace ro730::driver
