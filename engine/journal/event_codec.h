// How each event is kept in a journal: one table row per kind of event (its
// tag and name) and one description of its fields, which both the writer and
// the reader are driven from. A new kind of event is one row here, and one
// Fields overload naming its fields in order.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "core/events.h"
#include "journal/journal.h"

namespace torvane::journal {

// One kind of event in the journal: its tag, and the first format that has it.
struct EventKind {
  Tag Tagged;
  uint32_t Since;
};

// In the order of Event's alternatives.
inline constexpr std::array<EventKind, std::variant_size_v<Event>> kEventKinds{{
    {Tag::Created, 1},
    {Tag::Paint, 1},
    {Tag::Close, 1},
    {Tag::MouseDown, 1},
    {Tag::Wheel, 1},
    {Tag::KeyPressed, 1},
    {Tag::PadChanged, 1},
    {Tag::MenuOpening, 1},
    {Tag::SlotListOpening, 1},
    {Tag::MenuPicked, 1},
    {Tag::SlotPicked, 1},
    {Tag::TimerFired, 1},
    {Tag::SettingChanged, 2},
    {Tag::DebugAction, 2},
    {Tag::DataFilesChanged, 1},
}};

// ---- each event's fields, in the order they are written
template <typename F>
void Fields(F& f, events::Created& e) {
  f(e.Window, "window");
}
template <typename F>
void Fields(F& f, events::Paint& e) {
  f(e.Window, "window");
}
template <typename F>
void Fields(F&, events::Close&) {}
template <typename F>
void Fields(F& f, events::MouseDown& e) {
  f(e.Window, "window");
  f(e.Button, "button");
  f(e.At, "point");
}
template <typename F>
void Fields(F& f, events::Wheel& e) {
  f(e.Window, "window");
  f(e.Delta, "wheel delta");
}
template <typename F>
void Fields(F& f, events::KeyPressed& e) {
  f(e.Window, "window");
  f(e.Key, "key");
}
template <typename F>
void Fields(F& f, events::PadChanged& e) {
  f(e.Button, "pad button");
  f(e.Down, "pad state");
}
template <typename F>
void Fields(F& f, events::MenuOpening& e) {
  f(e.Menu, "menu");
}
template <typename F>
void Fields(F& f, events::SlotListOpening& e) {
  f(e.List, "slot list");
}
template <typename F>
void Fields(F& f, events::MenuPicked& e) {
  f(e.Item, "menu item");
}
template <typename F>
void Fields(F& f, events::SlotPicked& e) {
  f(e.List, "slot list");
  f.Bounded(e.Slot, 1, kSlotItemCount, "slot");
}
template <typename F>
void Fields(F& f, events::TimerFired& e) {
  f(e.Timer, "timer");
}
template <typename F>
void Fields(F& f, events::SettingChanged& e) {
  f(e.Control, "setting");
  f.Bounded(e.Value, 0, 100, "setting value");
}
template <typename F>
void Fields(F& f, events::DebugAction& e) {
  f(e.Button, "debug button");
  f(e.Number, "variable number");
  f(e.Value, "variable value");
}
template <typename F>
void Fields(F&, events::DataFilesChanged&) {}

// The longest text a field may hold.
constexpr size_t kMaxFieldText = 256;

// Writes fields.
class FieldWriter {
 public:
  explicit FieldWriter(Writer& out) : out_(out) {}
  template <typename E>
  requires std::is_enum_v<E>
  void operator()(E& v, const char*) { out_.Unsigned(static_cast<uint64_t>(v)); }
  void operator()(bool& v, const char*) { out_.Unsigned(v ? 1 : 0); }
  void operator()(int& v, const char*) { out_.Signed(v); }
  void operator()(Point& v, const char*) {
    out_.Signed(v.X);
    out_.Signed(v.Y);
  }
  void operator()(std::string& v, const char*) { out_.Text(v.substr(0, kMaxFieldText)); }
  // A field that cannot be negative is written without a sign.
  void Bounded(int& v, int lo, int, const char*) {
    if (lo >= 0) {
      out_.Unsigned(static_cast<uint64_t>(v));
    } else {
      out_.Signed(v);
    }
  }

 private:
  Writer& out_;
};

// Reads fields, each checked against its bounds.
class FieldReader {
 public:
  explicit FieldReader(Reader& in) : in_(in) {}
  template <typename E>
  requires std::is_enum_v<E>
  void operator()(E& v, const char* what) {
    v = static_cast<E>(in_.Bounded(0, static_cast<int64_t>(kLastOf<E>), what));
  }
  void operator()(bool& v, const char* what) { v = in_.Bounded(0, 1, what) != 0; }
  void operator()(int& v, const char* what) { Bounded(v, INT32_MIN, INT32_MAX, what); }
  void operator()(Point& v, const char* what) {
    (*this)(v.X, what);
    (*this)(v.Y, what);
  }
  void operator()(std::string& v, const char*) { v = in_.Text(kMaxFieldText); }
  void Bounded(int& v, int lo, int hi, const char* what) {
    if (lo >= 0) {
      v = static_cast<int>(in_.Bounded(lo, hi, what));
      return;
    }
    const int64_t n = in_.Signed();
    if (n < lo || n > hi) in_.Fail(std::string(what) + " " + std::to_string(n) + " out of range");
    v = static_cast<int>(n);
  }

 private:
  Reader& in_;
};

// The row of an event.
inline const EventKind& KindOf(const Event& event) {
  return kEventKinds[event.index()];
}

// The alternative of Event a door-call tag names; false for a tag that is
// no event (CloseRequested) or unknown.
bool EventIndex(Tag tag, size_t& index);

// Writes an event's fields (the tag and depth are the caller's).
void WriteFields(Writer& out, const Event& event);
// Reads the fields of the event `tag` names.
Event ReadEvent(Reader& in, Tag tag);

}  // namespace torvane::journal
