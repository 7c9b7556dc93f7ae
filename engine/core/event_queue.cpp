#include "core/event_queue.h"

#include <utility>

#include "core/scoped_count.h"

namespace torvane {

void EventQueue::Hand(const Event& event) {
  const ScopedCount inside(depth_);
  engine_->Deliver(event);
}

void EventQueue::Deliver(const Event& event) {
  waiting_.push_back(event);
  if (!engine_) return;
  if (!EngineBusy()) {
    Pump(PumpPoint::Top);
  } else if (modal_ > 0) {
    Pump(PumpPoint::Modal);
  }
}

void EventQueue::Pump(PumpPoint where) {
  if (!engine_) return;
  // Events that must come between two ticks wait for the top, and not
  // under a menu or a dialog; the others go in order around them.
  const bool topOnes = where == PumpPoint::Top && modal_ == 0;
  for (size_t i = 0; i < waiting_.size();) {
    if (TopOnly(waiting_[i]) && !topOnes) {
      ++i;
      continue;
    }
    const Event event = std::move(waiting_[i]);
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    // What arrives meanwhile lands behind it and is taken in this loop
    // unless a pump inside the handler took it first.
    Hand(event);
  }
}

void EventQueue::DeliverNow(const Event& event) {
  if (engine_) Hand(event);
}

bool EventQueue::CloseRequested() {
  if (!engine_) return true;
  const ScopedCount inside(depth_);
  return engine_->CloseRequested();
}

}  // namespace torvane
