/*
 * Runs one thread per started chain, which requests segment after segment and waits on each, then
 * starts and releases the axis group. StartFeeder stores the axis mask and the thread in per-card
 * state; the thread rereads that mask in every cycle, so a stop only has to clear it. A finishing
 * thread sets its ended flag and signals, and Reap or Stop joins it afterwards. One non-recursive
 * mutex guards this state, so helpers that lock must be called without holding it.
 */
#include "library/conti_feeder.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "library/card_table.h"
#include "library/conti_requests.h"
#include "library/frame.h"
#include "library/result_codes.h"

namespace ro730::library {
namespace {

// The thread keeps a raw pointer to this object, so it may be freed only after the join. The flag
// is read and written under the lock.
struct Feeder {
  std::thread thread;
  bool ended = false;
};

struct CardFeeders {
  std::uint16_t mask = 0;
  std::vector<std::unique_ptr<Feeder>> feeders;
};

// The feeders of every card, under one lock; at the end of the process every feeder is stopped and joined.
class Feeders {
 public:
  ~Feeders() {
    for (int card = 0; card < kCardRecordCount; ++card) Stop(static_cast<std::uint8_t>(card));
  }

  std::mutex lock;
  std::condition_variable changed;
  std::array<CardFeeders, kCardRecordCount> cards;
  FeederConsole console = nullptr;
  FeederStartFault fault = FeederStartFault::kNone;

  // Clears the mask and joins every feeder of the card.
  void Stop(std::uint8_t card) {
    // The list is taken under the lock but joined after its release: a finishing feeder needs the
    // same lock to read the mask and set its flag, so joining inside the hold would deadlock.
    std::vector<std::unique_ptr<Feeder>> taken;
    {
      std::lock_guard<std::mutex> hold(lock);
      cards[card].mask = 0;
      taken.swap(cards[card].feeders);
    }
    for (auto& f : taken) {
      if (f->thread.joinable()) f->thread.join();
    }
  }

  // Joins the feeders of the card that have ended (never the caller's own thread).
  void Reap(std::uint8_t card) {
    std::vector<std::unique_ptr<Feeder>> ended;
    {
      std::lock_guard<std::mutex> hold(lock);
      auto& list = cards[card].feeders;
      for (auto it = list.begin(); it != list.end();) {
        if ((*it)->ended) {
          ended.push_back(std::move(*it));
          it = list.erase(it);
        } else {
          ++it;
        }
      }
    }
    // A set flag means the thread is near its end, not necessarily past it, so the join can still
    // wait briefly.
    for (auto& f : ended) {
      if (f->thread.joinable()) f->thread.join();
    }
  }
};

Feeders& TheFeeders() {
  static Feeders feeders;
  return feeders;
}

std::uint16_t MaskOf(std::uint8_t card) {
  Feeders& f = TheFeeders();
  std::lock_guard<std::mutex> hold(f.lock);
  return f.cards[card].mask;
}

void Console(const char* format, int value) {
  char line[128];
  std::snprintf(line, sizeof line, format, value);
  FeederConsole sink;
  {
    Feeders& f = TheFeeders();
    std::lock_guard<std::mutex> hold(f.lock);
    // The sink is copied under the lock and called outside it, so it may call functions here that
    // lock. It runs on the feeder's thread and must not call StopFeeders for that card, which
    // would make the thread join itself.
    sink = f.console;
  }
  if (sink != nullptr) {
    sink(line);
  } else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
}

// Ends the chain: releases the group, clears the card's mask and marks this feeder ended.
void EndChain(const ContiFeederArgs& args, Feeder* self) {
  // The group is released before the flag is set, so whoever sees the chain as ended finds the
  // release already requested.
  ContiInterpConfig(args.card, 0, args.mask, 0, 0);
  Feeders& f = TheFeeders();
  std::lock_guard<std::mutex> hold(f.lock);
  f.cards[args.card].mask = 0;
  self->ended = true;
  f.changed.notify_all();
}

void MarkEnded(std::uint8_t card, Feeder* self) {
  Feeders& f = TheFeeders();
  std::lock_guard<std::mutex> hold(f.lock);
  f.cards[card].mask = 0;
  self->ended = true;
  f.changed.notify_all();
}

// The feeder thread. The words printed with %d are the driver's 16-bit words as unsigned numbers.
void FeedContiSegments(std::unique_ptr<ContiFeederArgs> record, Feeder* self) {
  const ContiFeederArgs args = *record;
  record.reset();
  if (CheckCardAndAxes(args.card) != SUCCESS_NO_ERROR) {
    MarkEnded(args.card, self);
    return;
  }
  int cycles = 0;
  int calls = 0;
  for (;;) {
    // A stop that came after the last cycle's check ends the chain before another segment is posted.
    if (MaskOf(args.card) == 0) {
      DriveStart(args.card, args.mask);
      EndChain(args, self);
      return;
    }
    ++calls;
    Console("call RO730_IOCTL_CONTINUE_START_NEXT times = %d\n", calls);
    RequestBlock block{};
    const os::Handle handle = HandleOf(args.card);
    if (!SendRequest(handle, RO730_IOCTL_CONTINUE_START_NEXT, block)) {
      EndChain(args, self);
      return;
    }
    const std::uint16_t word = block.result;
    if (word == RO730KE_ContiInterpListEmpty) {
      Console("call RO730_IOCTL_CONTINUE_START_NEXT error return = RO730KE_ContiInterpListEmpty(%d)\n", word);
      EndChain(args, self);
      // The group is still held if count is 0 or not yet reached: with count 3 and an empty list
      // on the second request, cycles is 1, so it is started here. After three cycles it has
      // already been started below.
      if (args.count == 0 || cycles < args.count) DriveStart(args.card, args.mask);
      return;
    }
    if (word == RO730KE_Success) {
      const std::uint16_t wait = RTCDoneCheck(handle, static_cast<std::uint16_t>(block.answers[0].value()),
                                              static_cast<std::uint16_t>(block.answers[1].value()),
                                              static_cast<std::uint16_t>(block.answers[2].value()));
      // A success word alone does not continue the chain; the wait must also report the command
      // done. Otherwise the loop ends without counting this cycle.
      if (wait != RO730KE_CommandDone) {
        Console("call RO730_IOCTL_CONTINUE_START_NEXT RTCDoneCheck = %d \n", wait);
        // With count 0 the group is held until the chain ends, so it is started here as well.
        if (args.count == 0 || cycles < args.count) DriveStart(args.card, args.mask);
        EndChain(args, self);
        return;
      }
    } else {
      Console("call RO730_IOCTL_CONTINUE_START_NEXT error return = %d\n", word);
      if (cycles < args.count) DriveStart(args.card, args.mask);
    }
    ++cycles;
    // The increment comes first, so count 3 starts the group after the third cycle and later
    // cycles do not match again. Count 0 never matches, which leaves the start to the end of the
    // chain.
    if (cycles == args.count || word != RO730KE_Success) DriveStart(args.card, args.mask);
    if (MaskOf(args.card) == 0) {
      DriveStart(args.card, args.mask);
      EndChain(args, self);
      return;
    }
    if (word != RO730KE_Success) {
      EndChain(args, self);
      return;
    }
  }
}

}  // namespace

std::int16_t StartFeeder(const ContiFeederArgs& args) {
  if (args.card >= kCardRecordCount) return ERROR_CONTI_INTERP_START;
  Feeders& f = TheFeeders();
  f.Reap(args.card);
  FeederStartFault fault;
  {
    // The injected fault is read and reset in one hold, so it affects a single start, whichever
    // valid card that is for.
    std::lock_guard<std::mutex> hold(f.lock);
    fault = f.fault;
    f.fault = FeederStartFault::kNone;
  }
  // This takes the lock itself, so it must run outside any hold; that is why the handlers further
  // down fall through to the final return.
  auto fail = [&] {
    {
      std::lock_guard<std::mutex> hold(f.lock);
      f.cards[args.card].mask = 0;
    }
    DriveStart(args.card, args.mask);
    ContiInterpConfig(args.card, 0, args.mask, 0, 0);
    return ERROR_CONTI_INTERP_START;
  };
  std::unique_ptr<ContiFeederArgs> record;
  std::unique_ptr<Feeder> feeder;
  try {
    if (fault == FeederStartFault::kNoMemory) throw std::bad_alloc();
    record = std::make_unique<ContiFeederArgs>(args);
    feeder = std::make_unique<Feeder>();
  } catch (const std::bad_alloc&) {
    return fail();
  }
  {
    // The thread is registered before it can reach its end, so its handle is never left behind.
    std::lock_guard<std::mutex> hold(f.lock);
    f.cards[args.card].mask = args.mask;
    try {
      if (fault == FeederStartFault::kNoThread) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      // The address is taken before the pointer moves into the list. Moving a unique_ptr leaves
      // the object in place, so the thread's pointer stays valid.
      Feeder* self = feeder.get();
      feeder->thread = std::thread(FeedContiSegments, std::move(record), self);
      f.cards[args.card].feeders.push_back(std::move(feeder));
      return SUCCESS_NO_ERROR;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  return fail();
}

void StopFeederOnAxis(std::uint8_t card, std::uint16_t axis) {
  if (card >= kCardRecordCount) return;
  Feeders& f = TheFeeders();
  std::lock_guard<std::mutex> hold(f.lock);
  std::uint16_t& mask = f.cards[card].mask;
  // Both arguments are bit masks limited to six axes. With mask 0x03, axis 0x02 clears the whole
  // mask and axis 0x04 changes nothing. The thread is not joined here.
  if (mask != 0 && (mask & axis & 0x3F) != 0) mask = 0;
}

void StopFeeders(std::uint8_t card) {
  if (card >= kCardRecordCount) return;
  TheFeeders().Stop(card);
}

// Zero can also mean that a stop was requested while the thread is still finishing its cycle;
// WaitFeedersEnded tells when it has ended.
std::uint16_t FeederAxisMask(std::uint8_t card) { return card < kCardRecordCount ? MaskOf(card) : 0; }

bool WaitFeedersEnded(std::uint8_t card, std::chrono::milliseconds bound) {
  if (card >= kCardRecordCount) return true;
  Feeders& f = TheFeeders();
  {
    std::unique_lock<std::mutex> hold(f.lock);
    // The condition is tested before any waiting, so a card without feeders passes at once.
    // Waiting releases the lock, which lets a feeder set its flag.
    const bool ended = f.changed.wait_for(hold, bound, [&] {
      for (const auto& feeder : f.cards[card].feeders) {
        if (!feeder->ended) return false;
      }
      return true;
    });
    if (!ended) return false;
  }
  // Reap locks again, so the hold above must be closed first.
  f.Reap(card);
  return true;
}

void SetFeederConsole(FeederConsole sink) {
  Feeders& f = TheFeeders();
  std::lock_guard<std::mutex> hold(f.lock);
  // A line whose sink was already copied can still reach the old one, so that function must remain
  // callable.
  f.console = sink;
}

void FailNextFeederStart(FeederStartFault fault) {
  Feeders& f = TheFeeders();
  std::lock_guard<std::mutex> hold(f.lock);
  f.fault = fault;
}

}  // namespace ro730::library
