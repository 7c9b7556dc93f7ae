/*
 * Turns events into journal fields and back through the shared Fields overloads. ReadEvent finds
 * the tag's row in kEventKinds, checks the journal's format, then fills a new event. The row
 * number doubles as the variant index, so table and variant must keep one order.
 */
#include "journal/event_codec.h"

#include <utility>

namespace torvane::journal {

namespace {

template <size_t... I>
Event ReadAlternative(Reader& in, size_t index, std::index_sequence<I...>) {
  Event event;
  // The alternative `index` names, default-made and then filled in.
  ((I == index ? (event.emplace<I>(), true) : false) || ...);
  std::visit(
      [&](auto& e) {
        FieldReader read(in);
        Fields(read, e);
      },
      event);
  return event;
}

}  // namespace

bool EventIndex(Tag tag, size_t& index) {
  for (size_t i = 0; i < kEventKinds.size(); ++i) {
    if (kEventKinds[i].Tagged == tag) {
      index = i;
      return true;
    }
  }
  return false;
}

void WriteFields(Writer& out, const Event& event) {
  // Fields takes its event by non-const reference, since reading uses it too, so writing works on
  // a copy.
  Event copy = event;
  std::visit(
      [&](auto& e) {
        FieldWriter write(out);
        Fields(write, e);
      },
      copy);
}

Event ReadEvent(Reader& in, Tag tag) {
  size_t index = 0;
  if (!EventIndex(tag, index)) {
    in.Fail(std::string("a record of unknown kind ") + std::to_string(static_cast<int>(tag)));
  }
  // A SettingChanged record, for example, is refused in format 1.
  if (in.Head().Format < kEventKinds[index].Since) {
    in.Fail(std::string(TagName(tag)) + " in a journal of format " +
            std::to_string(in.Head().Format) + ", which has no such record");
  }
  return ReadAlternative(in, index, std::make_index_sequence<std::variant_size_v<Event>>{});
}

}  // namespace torvane::journal
