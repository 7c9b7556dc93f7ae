// Modal dialogs: the program's error box and its forms.
#pragma once

#include <string>

#include "core/comment_form.h"
#include "core/config_form.h"
#include "core/query_form.h"

namespace torvane {

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // The error box: the text and an OK button, modal. `detail` (which file,
  // and why; may be empty) goes only to the log line written beside it.
  virtual void ShowError(const std::string& text, const std::string& detail) = 0;
  // Runs the form modally until one of its buttons closes it or the window
  // system ends the dialog; the form holds the answer.
  virtual void ShowModal(TQueryForm& form) = 0;
  virtual void ShowModal(TCommentForm& form) = 0;
  // The settings dialog runs its show event as it opens; the frame loop and
  // the sound timer keep running while it is up.
  virtual void ShowModal(TConfigForm& form) = 0;
};

}  // namespace torvane
