// The events a host has for the engine, held until the engine can take them.
// The window system hands events over whenever its loop runs; the engine
// takes them only at its pump points (core/events.h): at once while it is
// idle (Top), inside a modal loop it opened (Modal), and at the pump a busy
// engine names (Pump). Anything that arrives while the engine is busy
// elsewhere waits here, in order.
#pragma once

#include <deque>

#include "core/window_events.h"

namespace torvane {

class EventQueue : public EventTarget {
 public:
  // The engine events go to; none yet, and they wait.
  void SetEngine(WindowEvents* engine) { engine_ = engine; }

  // Takes an event, and hands it over at once where the engine may take it.
  void Deliver(const Event& event) override;
  // Hands the engine every event that waits and may be taken at `where`.
  void Pump(PumpPoint where);
  // An event that may not wait: a termination signal's close, at any moment.
  void DeliverNow(const Event& event);
  // The close box's question, asked as the window system asks it.
  bool CloseRequested();

  // True while a call into the engine runs.
  bool EngineBusy() const { return depth_ > 0; }
  size_t Waiting() const { return waiting_.size(); }

  // A modal loop (a menu, a dialog, a window being switched or moved): while
  // it runs, events go in as they come. What waited goes in first.
  class Modal {
   public:
    explicit Modal(EventQueue& queue) : queue_(queue) {
      ++queue_.modal_;
      if (queue_.EngineBusy()) queue_.Pump(PumpPoint::Modal);
    }
    ~Modal() { --queue_.modal_; }
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

   private:
    EventQueue& queue_;
  };

 private:
  void Hand(const Event& event);

  WindowEvents* engine_ = nullptr;
  std::deque<Event> waiting_;
  int depth_ = 0;
  int modal_ = 0;
};

}  // namespace torvane
