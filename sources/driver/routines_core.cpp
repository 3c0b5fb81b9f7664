// The requests the dispatcher carries out itself: card information, reset, groups, completion checks,
// motion-done and input states, the shared buffer, the status snapshot and the finish notice.
#include <algorithm>
#include <mutex>

#include "sources/driver/axis_checks.h"
#include "sources/driver/dispatch_table.h"
#include "sources/driver/finish_notice.h"
#include "sources/driver/reservation.h"
#include "sources/driver/snapshot.h"

namespace ro730::driver {
namespace {

std::uint16_t GetCardInfo(Request& r, Answer* a) {
  const CardInfo& info = r.card.info;
  a->values[0] = info.card_id;
  a->values[1] = info.pcb_major;
  a->values[2] = info.pcb_minor;
  a->values[3] = info.pld_major;
  a->values[4] = info.pld_minor;
  // The two versions are read from the card on each request, while the five values before them
  // come from the copy kept in the context. Together they fill the 7 values the row declares.
  a->values[5] = r.card.dpram.SyncReadWord(addr::kDspVersion);
  a->values[6] = r.card.dpram.SyncReadWord(addr::kFpgaVersion);
  return word::kSuccess;
}

// Resets the DSP first, then drops the staged and queued moves on the host side, then restores the
// default interrupt factor. The result is that of the last step, so a refusal there still leaves
// the moves discarded.
std::uint16_t Reset(Request& r, Answer*) {
  r.card.dpram.WriteRegister(reg::kDspReset, 0x80);
  {
    // GetContiInterpBuffer reads the queue's count under this same lock. The inner scope releases
    // it before DefaultIntFactor runs.
    std::lock_guard<SharedStateLock> lock(r.card.shared_state_lock);
    r.card.staging.Clear();
    r.card.queue.FreeAll();
  }
  // RESET answers with a word only, so the answer of the posted command is dropped here.
  // INT_FACTOR_DEFAULT calls the same function and passes it on.
  Answer unused;
  return DefaultIntFactor(r.card, &unused);
}

std::uint16_t GroupSetup(Request& r, Answer* a) {
  r.card.last_interrupt.code = 0;
  const std::uint16_t group = r.words.params[0];
  const std::uint16_t count = r.words.params[1];
  // Checked before the copy below, because count bounds the writes into params. Both values are
  // unsigned, so the upper limits are enough. A count of 3 posts 5 words: group, count and three
  // members.
  if (count > kAxes || group >= kGroups) return word::kInvalidAxis;
  std::uint16_t params[2 + kAxes] = {group, count};
  for (int j = 0; j < count; ++j) params[2 + j] = r.words.params[2 + j];
  return PostSingleCommand(r.card, dsp::kGroupSetup, count + 2, params, a);
}

std::uint16_t GroupRelease(Request& r, Answer* a) {
  return PostSingleCommand(r.card, dsp::kGroupRelease, 1, &r.words.params[0], a);
}

std::uint16_t IntFactorDefault(Request& r, Answer* a) { return DefaultIntFactor(r.card, a); }

std::uint16_t GetGroupInformation(Request& r, Answer* a) {
  int group = 0;
  GroupRecord record;
  const std::uint16_t w = GetGroupInfo(r.card, r.words.params[0], &group, &record);
  if (w != word::kSuccess) return w;
  // The clamp bounds the copy loop only; values[1] still reports the count as the record holds it.
  // Three members give an answer of 6 values.
  const int members = std::clamp<std::int32_t>(record.count, 0, kAxes);
  a->values[0] = record.word898;
  a->values[1] = record.count;
  a->values[2] = record.word900;
  for (int j = 0; j < members; ++j) a->values[3 + j] = record.members[j];
  a->count = 3 + members;
  return word::kSuccess;
}

std::uint16_t GetErrorStatus(Request& r, Answer* a) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(r.words.params[0], &axis);
  if (w != word::kSuccess) return w;
  // These flags come from the host's own axis record, without a read of the card. The parameter is
  // a mask, so it must become an index first.
  a->values[0] = r.card.axes[axis].error_flags;
  return word::kSuccess;
}

std::uint16_t DoneCheck(Request& r, Answer* a) {
  // Both values are stored whatever the check's word is, so a result other than success carries
  // them too.
  const CheckAnswer check = r.card.mailbox.CheckPosted(r.words.selector, r.words.value, r.words.extra);
  a->values[0] = check.value0;
  a->values[1] = check.value1;
  return check.word;
}

// Serves SET_ALARM, SET_LIMIT, SET_INP and IGNORED_638, which succeed without a command being
// posted.
std::uint16_t AcceptWithoutAction(Request&, Answer*) { return word::kSuccess; }

std::uint16_t MotionDoneRequest(Request& r, Answer* a) {
  return MotionDone(r.card, r.words.params[0], &a->values[0], &a->values[1]);
}

std::uint16_t GetMdiStatusRequest(Request& r, Answer* a) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(r.words.params[0], &axis);
  if (w != word::kSuccess) return w;
  const std::uint16_t status = r.card.dpram.SyncReadWord(addr::AxisWord(axis, addr::kAxisInputStatus));
  // Keeps bit 15 alone; the other global status bits never reach GetMdiStatus.
  const std::uint16_t global = r.card.dpram.SyncReadWord(addr::kGlobalStatus) & 0x8000;
  int group = 0;
  GroupRecord record;
  const std::uint16_t g = GetGroupInfo(r.card, r.words.params[0], &group, &record);
  // 0xFFFF is passed on for an axis that belongs to no group. That case is no error here, while
  // any other refusal of the group lookup ends the request.
  std::uint16_t motion = 0xFFFF;
  if (g == word::kSuccess) {
    motion = static_cast<std::uint16_t>(record.word900);
  } else if (g != word::kAxisNotAssigned) {
    return g;
  }
  std::array<std::int32_t, 10> values{};
  const std::uint16_t m = GetMdiStatus(r.card, r.words.params[0], status, global, motion, &values);
  // Copied before the result is returned, so the ten values are filled in even when m is not
  // success.
  std::copy(values.begin(), values.end(), a->values.begin());
  return m;
}

std::uint16_t GetOutStatus(Request& r, Answer* a) {
  int axis = 0;
  const std::uint16_t w = AxisMaskToIndex(r.words.params[0], &axis);
  if (w != word::kSuccess) return w;
  const std::uint16_t status = r.card.dpram.SyncReadWord(addr::AxisWord(axis, addr::kAxisInputStatus));
  // Bits 12, 13 and 14 become three separate values: a status of 0x5000 answers 1, 0, 1.
  a->values[0] = (status >> 12) & 1;
  a->values[1] = (status >> 13) & 1;
  a->values[2] = (status >> 14) & 1;
  return word::kSuccess;
}

std::uint16_t MapSharedBuffer(Request& r, Answer* a) {
  // Without views the request still succeeds and the answer is left as it came.
  if (r.views != nullptr) r.views->Map(a);
  return word::kSuccess;
}

std::uint16_t UnmapSharedBuffer(Request& r, Answer*) {
  if (r.views != nullptr) r.views->Unmap();
  return word::kSuccess;
}

std::uint16_t GetInitFlag(Request& r, Answer* a) {
  a->values[0] = r.card.mailbox.buffer_start_done() ? 1 : 0;
  return word::kSuccess;
}

std::uint16_t GetDspSlot(Request& r, Answer* a) {
  a->values[0] = r.card.dpram.SyncReadWord(addr::kCurrentSlot);
  return word::kSuccess;
}

std::uint16_t GetContiInterpBuffer(Request& r, Answer* a) {
  std::lock_guard<SharedStateLock> lock(r.card.shared_state_lock);
  a->values[0] = r.card.queue.count;
  return word::kSuccess;
}

std::uint16_t ReadSnapshot(Request& r, Answer*) { return ReadStatusSnapshot(r.card); }

std::uint16_t RtcFinish(Request& r, Answer*) {
  HandleRtcFinish(r.card, r.words.params[0], r.words.params[1]);
  return word::kSuccess;
}

std::uint16_t GetEventFlag(Request& r, Answer* a) {
  a->values[0] = r.card.event_flag ? 1 : 0;
  // Reading consumes the flag, so an event is reported once and the next request answers 0 until
  // it is set again.
  r.card.event_flag = false;
  return word::kSuccess;
}

std::uint16_t PostNopRequest(Request& r, Answer*) { return r.card.mailbox.PostNopToSlot(r.words.params[0]); }

// The fourth field is the number of values for kMany rows and must change together with what the
// handler writes. For kCounted rows it stays 0, as GetGroupInformation shows by setting a->count
// itself.
constexpr RequestRow kCoreRows[] = {
    {0x601, "GET_CARD_INFO", AnswerRule::kMany, 7, GetCardInfo},
    {0x602, "RESET", AnswerRule::kWordOnly, 0, Reset},
    {0x603, "GROUP_SETUP", AnswerRule::kSlot, 0, GroupSetup},
    {0x604, "GROUP_RELEASE", AnswerRule::kSlot, 0, GroupRelease},
    {0x605, "GET_GROUP_INFO", AnswerRule::kCounted, 0, GetGroupInformation},
    {0x62C, "GET_ERROR_STATUS", AnswerRule::kValue, 0, GetErrorStatus},
    {0x62D, "DONE_CHECK", AnswerRule::kCheck, 0, DoneCheck},
    {0x62E, "SET_ALARM", AnswerRule::kWordOnly, 0, AcceptWithoutAction},
    {0x633, "INT_FACTOR_DEFAULT", AnswerRule::kSlot, 0, IntFactorDefault},
    {0x635, "SET_LIMIT", AnswerRule::kWordOnly, 0, AcceptWithoutAction},
    {0x636, "SET_INP", AnswerRule::kWordOnly, 0, AcceptWithoutAction},
    {0x638, "IGNORED_638", AnswerRule::kWordOnly, 0, AcceptWithoutAction},
    {0x644, "MOTION_DONE", AnswerRule::kMany, 2, MotionDoneRequest},
    {0x647, "GET_MDI_STATUS", AnswerRule::kMany, 10, GetMdiStatusRequest},
    {0x648, "GET_OUT_STATUS", AnswerRule::kMany, 3, GetOutStatus},
    {0x64D, "MAP_SHARED_BUFFER", AnswerRule::kCounted, 0, MapSharedBuffer},
    {0x64E, "UNMAP_SHARED_BUFFER", AnswerRule::kWordOnly, 0, UnmapSharedBuffer},
    {0x64F, "GET_INIT_FLAG", AnswerRule::kValue, 0, GetInitFlag},
    {0x650, "GET_DSP_SLOT", AnswerRule::kWord, 0, GetDspSlot},
    {0x664, "GET_CONTI_INTERP_BUFFER", AnswerRule::kValue, 0, GetContiInterpBuffer},
    {0x669, "READ_STATUS_SNAPSHOT", AnswerRule::kWordOnly, 0, ReadSnapshot},
    {0x66C, "RTC_FINISH", AnswerRule::kWordOnly, 0, RtcFinish},
    {0x66D, "GET_EVENT_FLAG", AnswerRule::kValue, 0, GetEventFlag},
    {0x67A, "POST_NOP", AnswerRule::kWordOnly, 0, PostNopRequest},
};

}  // namespace

std::span<const RequestRow> CoreRequestRows() { return kCoreRows; }

}  // namespace ro730::driver
